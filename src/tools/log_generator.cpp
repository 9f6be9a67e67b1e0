/*
 * Produces synthetic KISS logs of VORNEL beacons, and a server frame CSV of the same frames.
 * GenerateLog goes through the beacons in passes and works out each beacon's reception time. It
 * then simulates sunlight, battery charge and temperature along the orbit, packs the values
 * through MakeBeaconData, and appends KISS frames (an optional stamp, the beacon, and now and then
 * a foreign frame) to a buffer that goes to the sink about once per megabyte. All randomness comes
 * from one seeded splitmix64 generator, so equal options give equal bytes. GenerateServerCsv feeds
 * that log back through a KissDecoder and turns the decoded frames into CSV lines.
 */
#include "tools/log_generator.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "common/date_time.hpp"
#include "common/hex.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/kiss_framing.hpp"

namespace vornel {
namespace {

// Flush threshold. The buffer reserves 256 bytes beyond it because one beacon step can append
// several frames before the size is checked.
constexpr std::size_t kChunkSize = 1U << 20U;
constexpr std::uint8_t kDataCommand = 0x00;
constexpr std::uint8_t kTextStampCommand = 0x00;
constexpr std::uint8_t kUiControl = 0x03;
constexpr std::uint8_t kNoLayer3 = 0xF0;
constexpr double kPi = 3.14159265358979323846;
// The on-board clock counts from 2000-01-01; it runs a little behind.
constexpr std::int64_t kObcLagSeconds = 37;

// splitmix64: the same numbers on every platform and library.
class Random {
 public:
  // The state moves by a fixed step on each call, so any seed, 0 included, gives a full sequence.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11U) * 0x1.0p-53; }
  // Works by modulo, so `limit` must be positive; Below(4), for example, yields 0 to 3.
  int Below(int limit) { return static_cast<int>(Next() % static_cast<std::uint64_t>(limit)); }

 private:
  std::uint64_t state_;
};

// Rounds to the nearest whole number, then clamps to 0..255: 255.6 gives 255 and -3.2 gives 0.
std::uint8_t ClampToByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

std::string ForeignFrame(Random& random) {
  static constexpr std::string_view kTexts[] = {
      "=4807.38N/01131.00E-Portable station",
      ">Listening on 145.825 MHz",
      "!5130.12N/00007.45W#Digipeater test",
      "DE QR1ABC QSL via bureau 73",
  };
  // Uses the same two address fields as a beacon but carries text of varying length, so these
  // frames differ in length from beacons.
  std::string data = EncodeAddress("APRS", 0xE0);
  data += EncodeAddress("QR1ABC", 0x61);
  data += static_cast<char>(kUiControl);
  data += static_cast<char>(kNoLayer3);
  // The bound 4 must match the number of texts above; adding a text means changing it.
  data += kTexts[random.Below(4)];
  return data;
}

}  // namespace

// Call signs longer than kCallSignLength are cut to that length, and shorter ones are padded with
// spaces before shifting. "CQ", for example, becomes the shifted 'C', the shifted 'Q' and shifted
// spaces for the rest.
std::string EncodeAddress(std::string_view callSign, std::uint8_t ssidByte) {
  std::string field;
  for (std::size_t i = 0; i < beacon::kCallSignLength; ++i) {
    const auto c = static_cast<std::uint8_t>(i < callSign.size() ? callSign[i] : ' ');
    field += static_cast<char>(static_cast<std::uint8_t>(c << 1U));
  }
  field += static_cast<char>(ssidByte);
  return field;
}

// The two address fields are copied from the start of the array. The OBC seconds are stored low
// byte first: 0x01020304 writes 04 03 02 01 from kObcOffset.
BeaconData MakeBeaconData(const BeaconFields& fields) {
  const std::string header = EncodeAddress(fields.destination, 0xE0) + EncodeAddress(fields.source, 0x61);
  BeaconData data{};
  std::copy(header.begin(), header.end(), data.begin());
  data[beacon::kControlOffset] = kUiControl;
  data[beacon::kProtocolOffset] = kNoLayer3;
  for (std::size_t k = 0; k < beacon::kObcLength; ++k) {
    data[beacon::kObcOffset + k] = static_cast<std::uint8_t>(fields.obcSeconds >> (8U * k));
  }
  for (int channel = 0; channel < kChannelCount; ++channel) {
    data[ChannelOffset(channel)] = fields.channels[static_cast<std::size_t>(channel)];
  }
  return data;
}

void GenerateLog(const LogGeneratorOptions& options, const std::function<void(std::string_view)>& sink) {
  Random random(options.seed);
  std::string out;
  out.reserve(kChunkSize + 256);
  // A beaconsPerPass below 1 is treated as 1, so the division and modulo below never divide by
  // zero.
  const int perPass = std::max(1, options.beaconsPerPass);
  double batteryCharge = 0.7;  // 0 empty .. 1 full
  double batteryTemperature = 12.0;
  for (std::uint64_t n = 0; n < options.beacons; ++n) {
    const auto pass = static_cast<std::int64_t>(n / static_cast<std::uint64_t>(perPass));
    const auto inPass = static_cast<std::int64_t>(n % static_cast<std::uint64_t>(perPass));
    // Example with the defaults: beacon 125 is in pass 1 at index 5, so it is received at start +
    // 5400 + 25 seconds.
    const std::int64_t rxSeconds = options.startUnixSeconds + pass * options.secondsBetweenPasses +
                                   inPass * options.beaconIntervalSeconds;
    // Drawn for every beacon, even without binary stamps, so the random sequence and every later
    // value do not depend on the stamp style.
    const std::int64_t jitterMs = random.Below(900);

    // Sunlight over one 95-minute orbit: charging in the sun, draining in eclipse.
    const double orbitPhase = std::fmod(static_cast<double>(rxSeconds) / 5700.0, 1.0);
    // The first 62% of each 5700-second orbit is sunlit. Charge rises by 0.004 per beacon in
    // sunlight and falls by 0.006 in shade, and is held between 0.05 and 1.
    const bool sunlit = orbitPhase < 0.62;
    batteryCharge = std::clamp(batteryCharge + (sunlit ? 0.004 : -0.006), 0.05, 1.0);
    // Temperature moves 3% of the way toward 22 in sunlight, or toward 2 in shade, on each beacon.
    batteryTemperature += ((sunlit ? 22.0 : 2.0) - batteryTemperature) * 0.03;
    // Three load cycles per orbit, each ranging from 0 to 1.
    const double busLoad = 0.5 + 0.5 * std::sin(2 * kPi * orbitPhase * 3);

    BeaconFields fields;
    // The reception time minus the OBC epoch and kObcLagSeconds, converted to 32 bits.
    fields.obcSeconds = static_cast<std::uint32_t>(rxSeconds - kObcEpochUnixSeconds - kObcLagSeconds);
    // Below(10) is drawn only in sunlight because && short-circuits, so the number of random draws
    // per beacon depends on the orbit phase.
    const bool scienceOn = sunlit && random.Below(10) != 0;
    // Channel 0 is the science flag and channel 6 is always 0; each value is clamped into one
    // byte.
    fields.channels = {
        static_cast<std::uint8_t>(scienceOn ? 1 : 0),
        ClampToByte(20 * (6.9 + 1.3 * batteryCharge + 0.05 * random.Unit()) - 60),
        ClampToByte(127 + 127 * ((sunlit ? 0.45 : -0.35) + 0.05 * (random.Unit() - 0.5))),
        ClampToByte((120 + 60 * busLoad + (scienceOn ? 80 : 0)) / 25 + random.Unit()),
        ClampToByte((60 + 40 * busLoad) / 25 + random.Unit()),
        ClampToByte(4 * (batteryTemperature + 6 + 3 * random.Unit()) + 60),
        0,
        ClampToByte(4 * (batteryTemperature + random.Unit()) + 60),
    };
    const BeaconData data = MakeBeaconData(fields);

    // A beacon is stamped when n is a multiple of beaconsPerStamp (taken as at least 1), so beacon
    // 0 always gets a stamp.
    const bool stamped = n % static_cast<std::uint64_t>(std::max(1, options.beaconsPerStamp)) == 0;
    if (stamped && options.stamps == StampStyle::Text) {
      const auto date = DateOfUnixSeconds(rxSeconds);
      // Times that DateOfUnixSeconds cannot convert fall back to the fixed 1970 text.
      AppendKissFrame(out, kTextStampCommand,
                      date ? FormatIsoDateTime(*date) : std::string("1970-01-01 00:00:00"));
    } else if (stamped && options.stamps == StampStyle::Binary) {
      // Binary stamps carry milliseconds with this beacon's jitter: 1000 seconds with a jitter of
      // 250 give 1000250.
      AppendBinaryStampFrame(out, rxSeconds * 1000 + jitterMs);
    }
    AppendKissFrame(out, kDataCommand,
                    std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // Below is called only when foreign frames are enabled, so the value 0 avoids both a modulo by
    // zero and an extra random draw.
    if (options.beaconsPerForeignFrame > 0 && random.Below(options.beaconsPerForeignFrame) == 0) {
      AppendKissFrame(out, kDataCommand, ForeignFrame(random));
    }
    // Hands over about a megabyte at a time; the last partial chunk goes out after the loop.
    if (out.size() >= kChunkSize) {
      sink(out);
      out.clear();
    }
  }
  if (!out.empty()) {
    sink(out);
  }
}

// Gathers every piece into one string, so the whole log is held in memory.
std::string GenerateLog(const LogGeneratorOptions& options) {
  std::string log;
  GenerateLog(options, [&log](std::string_view piece) { log += piece; });
  return log;
}

void GenerateServerCsv(LogGeneratorOptions options, const std::function<void(std::string_view)>& sink) {
  // Forces a binary stamp before every beacon, so every decoded frame gets its time from the stamp
  // in force.
  options.stamps = StampStyle::Binary;
  options.beaconsPerStamp = 1;
  // Every frame of the log, with the stamp in force, as a line.
  class Lines final : public DataFrameSink {
   public:
    void OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t /*length*/,
                     const StampInForce& stamp) override {
      // Observers take turns by line count: line k gets observer k mod 3, counted before the list
      // is reversed.
      static constexpr std::string_view kObservers[] = {"OK1ABC-JO70fd", "Station_22: KO04hr",
                                                        "DL0XYZ-JO62qm"};
      const std::optional<std::int64_t> millis = stamp.Stamp().Millis();
      // A frame with no stamp time reads as millisecond 0.
      const auto date = DateOfUnixSeconds(millis.value_or(0) / 1000);
      std::string line = date ? FormatIsoDateTime(*date) : std::string("1970-01-01 00:00:00");
      line += '|';
      // Writes `kept` − 1 bytes as hex, starting from the frame's second byte.
      AppendHex(line, frame + 1, kept - 1);
      line += "||";
      line += kObservers[lines.size() % std::size(kObservers)];
      line += "\r\n";
      lines.push_back(std::move(line));
    }
    std::vector<std::string> lines;
  } lines;
  KissDecoder decoder;
  decoder.SetDataFrameSink(&lines);
  GenerateLog(options, [&decoder](std::string_view piece) {
    decoder.Push({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
  });
  decoder.Finish();
  std::string out;
  // Lines were collected oldest first, so reading them backwards gives newest first. All lines
  // stay in memory until this point.
  for (auto line = lines.lines.rbegin(); line != lines.lines.rend(); ++line) {
    out += *line;
    if (out.size() >= kChunkSize) {
      sink(out);
      out.clear();
    }
  }
  if (!out.empty()) {
    sink(out);
  }
}

}  // namespace vornel
