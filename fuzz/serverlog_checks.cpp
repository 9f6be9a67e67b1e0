// What must hold for any text read as a telemetry server's frame CSV or
// telemetry JSON: the same frames whole or in pieces, in time order, and
// the same records as the same frames in a KISS log with binary stamps,
// and as the other format of the same frames.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"
#include "common/hex.hpp"
#include "fuzz_checks.hpp"
#include "kiss/kiss_decoder.hpp"
#include "serverlog/server_log.hpp"
#include "serverlog/server_log_file.hpp"

namespace vornel::fuzzing {
namespace {

constexpr std::int64_t kMillisPerSecond = 1000;

// A record as both paths give it: bytes, time and (server logs) observer.
struct Heard {
  std::string bytes;
  // -1 when the stamp in force carries no time.
  std::int64_t millis;
  // Left empty on the KISS path, so it is cleared before records of both paths are compared.
  std::string observer;
  friend bool operator==(const Heard&, const Heard&) = default;
};

// Collects every beacon the decoder hands out, tagging each with the observer set last.
class HeardList final : public RecordSink {
 public:
  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override {
    heard.push_back({std::string(reinterpret_cast<const char*>(data), kBeaconDataLength),
                     stamp.Stamp().Millis().value_or(-1), observer});
  }
  std::string observer;
  std::vector<Heard> heard;
};

// FeedServerLog's callback sets the observer before that observer's frames reach the decoder, so
// each record carries the observer of its own frame.
std::vector<Heard> Records(const ServerLog& log) {
  HeardList list;
  KissDecoder decoder(&list);
  FeedServerLog(log, decoder,
                [&list](std::uint32_t /*number*/, const std::string& observer) { list.observer = observer; });
  return list.heard;
}

// The same frames as a KISS log: a binary stamp before each.
std::vector<Heard> KissRecords(const ServerLog& log) {
  // Each frame becomes a binary stamp with its time, then a KISS frame: byte 0 of KissFrame is the
  // command byte and the rest is its data.
  std::string bytes;
  for (const ServerFrame& frame : log.frames()) {
    AppendBinaryStampFrame(bytes, frame.millis);
    const std::span<const std::uint8_t> kiss = log.KissFrame(frame);
    AppendKissFrame(bytes, kiss[0], {reinterpret_cast<const char*>(kiss.data() + 1), kiss.size() - 1});
  }
  HeardList list;
  KissDecoder decoder(&list);
  decoder.DecodeKissBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return list.heard;
}

// Hex of the frame's data without the command byte; both formats are written from this and frames
// are compared by it.
std::string FrameHex(const ServerLog& log, const ServerFrame& frame) {
  const std::span<const std::uint8_t> kiss = log.KissFrame(frame);
  std::string hex;
  AppendHex(hex, kiss.data() + 1, kiss.size() - 1);
  return hex;
}

// Cuts the time to whole seconds and replaces the character after YYYY-MM-DD (index 10), giving
// 'T' for JSON and ' ' for the CSV. A time outside the date range gives an empty text.
std::string IsoTime(std::int64_t millis, char separator) {
  const auto date = DateOfUnixSeconds(millis / kMillisPerSecond);
  std::string text = date ? FormatIsoDateTime(*date) : std::string();
  if (!text.empty()) {
    text[10] = separator;
  }
  return text;
}

// Holds for every log read: frames in time order, each a KISS data frame,
// every observer used, skipped lines named after the log.
std::string CheckShape(const ServerLog& log) {
  const auto& frames = log.frames();
  if (!std::is_sorted(frames.begin(), frames.end(),
                      [](const ServerFrame& a, const ServerFrame& b) { return a.millis < b.millis; })) {
    return "frames out of time order";
  }
  for (const ServerFrame& frame : frames) {
    // The length test comes first, so byte 0 is read only from a frame that has it; at least two
    // bytes means a command byte and some data.
    if (frame.length < 2 || log.KissFrame(frame)[0] != 0 || frame.observer >= log.observers().size()) {
      return "a frame without bytes, command byte or observer";
    }
  }
  for (const std::string& observer : log.observers()) {
    if (observer.empty() || observer.find_first_of(";,\r\n") != std::string::npos) {
      return "an observer that is no station name: " + observer;
    }
  }
  // Only up to SkippedEntries::kNamed skipped lines are named, so the names can number neither
  // more than the count nor more than that cap.
  if (log.skipped().named.size() > std::min<std::uint64_t>(log.skipped().count, SkippedEntries::kNamed)) {
    return "more skipped lines named than counted";
  }
  for (const std::string& named : log.skipped().named) {
    if (!named.starts_with(log.name())) {
      return "a skipped line not named after its log: " + named;
    }
  }
  return {};
}

// Observers are compared by name, not index: two reads may number the same stations differently.
std::string Compare(const ServerLog& a, const ServerLog& b, std::string_view what) {
  if (Records(a) != Records(b)) {
    return "the records differ: " + std::string(what);
  }
  if (a.frames().size() != b.frames().size()) {
    return "the frames differ: " + std::string(what);
  }
  for (std::size_t i = 0; i < a.frames().size(); ++i) {
    if (FrameHex(a, a.frames()[i]) != FrameHex(b, b.frames()[i]) ||
        a.observers()[a.frames()[i].observer] != b.observers()[b.frames()[i].observer]) {
      return "frame " + std::to_string(i) + " differs: " + std::string(what);
    }
  }
  return {};
}

}  // namespace

std::string CheckServerCsv(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ServerLog whole("f.csv");
  ServerCsvReader wholeReader(whole);
  wholeReader.Push(text);
  wholeReader.Finish();
  // Sorted before CheckShape, which asks for time order.
  whole.Sort();
  if (std::string failure = CheckShape(whole); !failure.empty()) {
    return failure;
  }

  // In pieces whose size the first byte chooses.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 17;
  ServerLog pieces("f.csv");
  ServerCsvReader piecesReader(pieces);
  for (std::size_t at = 0; at < size; at += piece) {
    piecesReader.Push(text.substr(at, piece));
  }
  piecesReader.Finish();
  pieces.Sort();
  if (std::string failure = Compare(whole, pieces, "whole and in pieces"); !failure.empty()) {
    return failure;
  }
  // The skipped lines must match as well: their count and the lines named.
  if (whole.skipped().count != pieces.skipped().count || whole.skipped().named != pieces.skipped().named) {
    return "the skipped lines differ whole and in pieces";
  }

  std::vector<Heard> records = Records(whole);
  std::vector<Heard> kiss = KissRecords(whole);
  // Only the server-log path knows observers, so they are dropped before comparing.
  for (Heard& heard : records) {
    heard.observer.clear();
  }
  if (records != kiss) {
    return "the records differ from those of the same frames in a KISS log";
  }

  // The same frames as JSON, in the order read (observers in ASCII: JSON
  // takes UTF-8 only).
  for (const std::string& observer : whole.observers()) {
    // A byte of 0x80 or above may not be valid UTF-8, so such a log ends the check here as passed.
    if (std::any_of(observer.begin(), observer.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      return {};
    }
  }
  std::string json = "[";
  for (const ServerFrame& frame : whole.frames()) {
    // A comma before every element but the first: the text is longer than "[" once one is written.
    json += json.size() > 1 ? "," : "";
    json += R"({"frame":")" + FrameHex(whole, frame) + R"(","timestamp":")" + IsoTime(frame.millis, 'T') +
            R"(Z","observer":")";
    for (const char c : whole.observers()[frame.observer]) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\' || byte < 0x20) {
        json += "\\u00";
        json += "0123456789abcdef"[byte >> 4U];
        json += "0123456789abcdef"[byte & 0x0FU];
      } else {
        json += c;
      }
    }
    json += "\"}";
  }
  json += "]";
  ServerLog fromJson("f.json");
  std::string error;
  if (!ReadServerJson(json, fromJson, error)) {
    return "the same frames as JSON do not read: " + error;
  }
  fromJson.Sort();
  return Compare(whole, fromJson, "CSV and the same frames as JSON");
}

std::string CheckServerJson(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ServerLog log("f.json");
  std::string error;
  if (!ReadServerJson(text, log, error)) {
    // A refusal passes only with a reason; an empty error is the failure.
    return error.empty() ? "refused without a reason" : std::string();
  }
  log.Sort();
  if (std::string failure = CheckShape(log); !failure.empty()) {
    return failure;
  }

  // The same frames as CSV, whole seconds, those whose observer a CSV line
  // can carry (no "|").
  ServerLog kept("f.json");
  std::string csv;
  for (const ServerFrame& frame : log.frames()) {
    const std::string& observer = log.observers()[frame.observer];
    // "|" separates the fields of a CSV line, as the line below writes them, so such an observer
    // could not be read back as one field.
    if (observer.find('|') != std::string::npos) {
      continue;
    }
    const std::int64_t second = frame.millis / kMillisPerSecond * kMillisPerSecond;
    kept.Add(second, FrameHex(log, frame), observer, {});
    // Time, hex, an empty field and the observer, separated by "|", each line ending in CRLF.
    csv += IsoTime(frame.millis, ' ') + "|" + FrameHex(log, frame) + "||" + observer + "\r\n";
  }
  ServerLog fromCsv("f.json");
  ServerCsvReader reader(fromCsv);
  reader.Push(csv);
  reader.Finish();
  fromCsv.Sort();
  // Every line here was written from a frame already read, so any skipped line is reported with
  // the first line named.
  if (fromCsv.skipped().count != 0) {
    return "the same frames as CSV have bad lines: " + fromCsv.skipped().named.front();
  }
  return Compare(kept, fromCsv, "JSON and the same frames as CSV");
}

}  // namespace vornel::fuzzing
