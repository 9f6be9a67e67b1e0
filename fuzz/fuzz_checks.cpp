/*
 * Fuzz checks that feed one input to a part of the program and return the text of the first broken
 * expectation, or an empty string when all hold. For KISS logs a byte-by-byte model (SplitFrames,
 * Unescape, StampOf, ReadModel) gives the expected records, reception time and last frame; the
 * decoder's results are then compared in four readings: whole, in pieces, after a store reset, and
 * from a file behind junk. Settings text is applied whole, in pieces, byte by byte and from a
 * file, and must not depend on the starting values. Exports, limits text and the target dispatch
 * in CheckTarget follow.
 */
#include "fuzz_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "common/date_time.hpp"
#include "config/limits_file.hpp"
#include "config/settings_file.hpp"
#include "export/exports.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/last_frame.hpp"
#include "kiss/log_reader.hpp"
#include "store/frame_log.hpp"

namespace vornel::fuzzing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects the first failed expectation; later ones are ignored.
class Failures {
 public:
  // Streams all parts into one message through a fold expression, only for the first failure. It
  // returns `holds`, so callers can write `if (!failures.Expect(...)) return;` to skip checks that
  // rest on it.
  template <typename... Parts>
  bool Expect(bool holds, const Parts&... parts) {
    if (!holds && text_.empty()) {
      std::ostringstream out;
      (out << ... << parts);
      text_ = out.str();
    }
    return holds;
  }
  // Turns true at the first failure and stays true; loops over records test it to stop after one
  // mismatch.
  [[nodiscard]] bool any() const { return !text_.empty(); }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Two uppercase hex digits per byte, high nibble first: {0x0A, 0xFF} gives "0AFF". This is the
// form compared with record hex texts, frame hex and frame log lines.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4U];
    text += kDigits[bytes[i] & 0x0FU];
  }
  return text;
}

// ---------------------------------------------------------------------------
// A plain reading of the KISS log rules, one byte at a time: every FEND ends
// the frame in progress, bytes before the first FEND and empty frames are
// dropped, FESC TFEND and FESC TFESC stand for FEND and FESC and any other
// FESC stays, a frame cut off by the end of the log counts.

struct ModelFrame {
  Bytes kept;             // the un-escaped frame, at most kMaxKeptFrameLength bytes
  std::int64_t length{};  // its whole un-escaped length
};

// Each FESC followed by TFEND or TFESC becomes one FEND or FESC byte. A FESC followed by anything
// else, or at the very end, stays as it is. `length` counts every un-escaped byte even after
// `kept` stops growing, so a long frame keeps only its prefix but reports its true length, which
// StampOf uses to reject cut frames.
ModelFrame Unescape(const Bytes& raw) {
  ModelFrame frame;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::uint8_t byte = raw[i];
    // The i + 1 bound keeps a trailing FESC as a plain byte.
    if (byte == kFesc && i + 1 < raw.size() && (raw[i + 1] == kTfend || raw[i + 1] == kTfesc)) {
      byte = raw[i + 1] == kTfend ? kFend : kFesc;
      ++i;
    }
    if (frame.kept.size() < kMaxKeptFrameLength) {
      frame.kept.push_back(byte);
    }
    ++frame.length;
  }
  return frame;
}

// Bytes are dropped until the first FEND, which is consumed as the opening. After that, non-FEND
// bytes gather and each FEND closes a non-empty frame; runs of FENDs yield nothing. Example: x
// FEND a b FEND FEND c gives the frames "ab" and "c", the last one cut off by the end.
std::vector<ModelFrame> SplitFrames(const std::uint8_t* data, std::size_t size) {
  std::vector<ModelFrame> frames;
  bool started = false;
  Bytes raw;
  for (std::size_t i = 0; i < size; ++i) {
    if (!started) {
      started = data[i] == kFend;
    } else if (data[i] != kFend) {
      raw.push_back(data[i]);
    } else if (!raw.empty()) {
      frames.push_back(Unescape(raw));
      raw.clear();
    }
  }
  // A frame still open at the end of the input counts as a frame.
  if (!raw.empty()) {
    frames.push_back(Unescape(raw));
  }
  return frames;
}

// The reception time a frame gives, if it is a time stamp: 8 bytes of
// milliseconds since 1970 after a command byte 0x?9, or printable text
// (trailing CR, LF and NUL aside) that holds a year 19xx or 20xx.
std::optional<std::string> StampOf(const ModelFrame& frame) {
  // A frame whose kept bytes fall short of its length was cut at the keep limit, so it is never a
  // stamp.
  const Bytes& f = frame.kept;
  if (static_cast<std::int64_t>(f.size()) != frame.length || f.empty()) {
    return std::nullopt;
  }
  // The binary form is exactly 9 bytes: a command byte with low nibble 9, then a big-endian count
  // of milliseconds. A count past the limit, or one AddSeconds cannot place, falls through to the
  // text test below.
  if (f.size() == 9 && (f[0] & 0x0FU) == 0x09) {
    std::uint64_t milliseconds = 0;
    for (std::size_t i = 1; i < 9; ++i) {
      milliseconds = milliseconds * 256 + f[i];
    }
    if (milliseconds < 253402300800000ULL) {  // 10000-01-01 00:00:00
      // Only whole seconds go into the date; the milliseconds remainder is dropped before
      // formatting.
      if (const auto date =
              AddSeconds({1970, 1, 1, 0, 0, 0}, static_cast<std::int64_t>(milliseconds / 1000))) {
        return FormatIsoDateTime(*date);
      }
    }
  }
  // Trailing CR, LF and NUL bytes are trimmed, but never the command byte at index 0.
  std::size_t end = f.size();
  while (end > 1 && (f[end - 1] == '\r' || f[end - 1] == '\n' || f[end - 1] == 0)) {
    --end;
  }
  // Nothing left after the command byte, or any non-printable byte (outside 0x20 to 0x7E) between
  // it and `end`, means this is no text stamp.
  if (end <= 1 || !std::all_of(f.begin() + 1, f.begin() + static_cast<std::ptrdiff_t>(end),
                               [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; })) {
    return std::nullopt;
  }
  bool year = false;
  // The year search runs over the whole kept frame from index 0, trimmed bytes included, and stops
  // at the first 19dd or 20dd it finds.
  for (std::size_t i = 0; i + 4 <= f.size() && !year; ++i) {
    const bool century = (f[i] == '1' && f[i + 1] == '9') || (f[i] == '2' && f[i + 1] == '0');
    year = century && std::isdigit(f[i + 2]) != 0 && std::isdigit(f[i + 3]) != 0;
  }
  if (!year) {
    return std::nullopt;
  }
  // The stamp text is the bytes after the command byte up to the trimmed end.
  return std::string(f.begin() + 1, f.begin() + static_cast<std::ptrdiff_t>(end));
}

// One expected record: the beacon bytes after the command byte and the reception time text it
// should carry.
struct ModelRecord {
  BeaconData data{};
  std::string rxTime;
};

// The frames of a log, the records they yield, and the reception time text in force after the last
// frame.
struct ModelLog {
  std::vector<ModelFrame> frames;
  std::vector<ModelRecord> records;
  std::string rxTimeText;
};

// `rxTimeText` starts at the carried-over value. Each stamp frame replaces it, and each other
// frame of exactly kBeaconFrameLength un-escaped bytes becomes a record stamped with the current
// text clipped to kRxTimeLength. The stamp test comes first, so a beacon-length frame that also
// reads as a stamp changes the time and adds no record. All other frames are ignored.
ModelLog ReadModel(const std::uint8_t* data, std::size_t size, std::string rxTimeText) {
  ModelLog log;
  log.frames = SplitFrames(data, size);
  log.rxTimeText = std::move(rxTimeText);
  for (const ModelFrame& frame : log.frames) {
    if (auto stamp = StampOf(frame)) {
      log.rxTimeText = std::move(*stamp);
    } else if (frame.length == kBeaconFrameLength) {
      ModelRecord record;
      // Index 0 is the command byte, so the beacon data start at index 1.
      std::copy_n(frame.kept.begin() + 1, kBeaconDataLength, record.data.begin());
      record.rxTime = log.rxTimeText.substr(0, kRxTimeLength);
      log.records.push_back(std::move(record));
    }
  }
  return log;
}

// A decoder with its store and frame log, as the window puts them together,
// and the state of the frame it read last.
struct Decoded {
  // The decoder writes its frame state into `last`. Members initialise in declaration order, so
  // `Records` exists before `frameLog` and `decoder` are built on it.
  Decoded() { decoder.SetLastFrame(&last); }

  RecordStore Records;
  FrameLog frameLog{Records};
  LastFrame last;
  KissDecoder decoder{&Records};
};

// Inclusive bounds a decoded channel value must lie within.
struct ChannelRange {
  double low;
  double high;
};
// Indexed by channel number; CheckRecords checks each record's value for that channel against its
// entry.
constexpr std::array<ChannelRange, kChannelCount> kRanges{{
    {0, 255},
    {3, 15.75},
    {-1000, 1007.8740157480315},
    {0, 6375},
    {0, 6375},
    {-15, 48.75},
    {0, 255},
    {-15, 48.75},
}};

// A number written with exactly `decimals` decimals and `separator`, read
// back; no value when the text has another form.
std::optional<double> ReadFixed(std::string_view text, int decimals, char separator) {
  // Accepts an optional minus, integer digits with no leading zero (a lone "0" is allowed), then
  // for decimals > 0 exactly the separator and `decimals` digits, and nothing after. With 2
  // decimals and ',': "12,50" gives 12.5, while "012,50", "12,5" and "12.50" give no value. The
  // text is rebuilt with a point before strtod.
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    ++i;
  }
  const std::size_t integerStart = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
    ++i;
  }
  // Rejects a missing integer part and leading zeros such as "05".
  if (i == integerStart || (i - integerStart > 1 && text[integerStart] == '0')) {
    return std::nullopt;
  }
  std::string plain(text.substr(0, i));
  if (decimals > 0) {
    if (i >= text.size() || text[i] != separator) {
      return std::nullopt;
    }
    ++i;
    const std::size_t fractionStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
      ++i;
    }
    if (i - fractionStart != static_cast<std::size_t>(decimals)) {
      return std::nullopt;
    }
    plain += '.';
    plain += text.substr(fractionStart, i - fractionStart);
  }
  if (i != text.size()) {
    return std::nullopt;
  }
  return std::strtod(plain.c_str(), nullptr);
}

// A value written with `decimals` decimals: the right form, no "-0", and
// within half a unit of the last decimal of the value.
void ExpectFixed(Failures& failures, std::string_view text, double value, int decimals, char separator,
                 std::string_view where) {
  // The form is checked first; the value checks only make sense on a number that read back.
  const std::optional<double> read = ReadFixed(text, decimals, separator);
  if (!failures.Expect(read.has_value(), where, ": \"", text, "\" is not a number with ", decimals,
                       " decimals")) {
    return;
  }
  // Half a unit of the last decimal, with a relative slack of 1e-9 for binary rounding: 2 decimals
  // allow 0.005.
  const double half = 0.5 * std::pow(10.0, -decimals);
  failures.Expect(std::fabs(*read - value) <= half * (1 + 1e-9), where, ": \"", text, "\" for the value ",
                  value);
  // "-0,00" fails because it reads back as zero, while "-0,01" passes because it reads back as a
  // non-zero value.
  failures.Expect(text.front() != '-' || *read != 0, where, ": \"", text, "\" is a negative zero");
}

// Reads every record back through the store and the record view's texts.
void CheckRecords(Failures& failures, const RecordStore& records, const std::vector<ModelRecord>& expected,
                  std::string_view pass) {
  // A count mismatch ends the check, since every later record would be paired with the wrong
  // model.
  if (!failures.Expect(records.RecordCount() == static_cast<std::int32_t>(expected.size()), pass, ": ",
                       records.RecordCount(), " records instead of ", expected.size())) {
    return;
  }
  // Store indices are 1-based: record i pairs with expected[i - 1]. The loop stops at the first
  // failure so one message describes it.
  for (std::int32_t i = 1; i <= records.RecordCount() && !failures.any(); ++i) {
    const ModelRecord& model = expected[static_cast<std::size_t>(i - 1)];
    const BeaconRecord record = records.Record(i);
    failures.Expect(records.Data(i) == model.data, pass, ": record ", i, " holds other bytes");
    failures.Expect(record.HexText == Hex(model.data.data(), model.data.size()), pass, ": record ", i,
                    " hex text ", record.HexText);
    failures.Expect(record.RxTime == model.rxTime, pass, ": record ", i, " reception time \"", record.RxTime,
                    "\" instead of \"", model.rxTime, "\"");
    // The route text is 16 characters with " -> " at offset 6.
    failures.Expect(record.Route.size() == 16 && record.Route.substr(6, 4) == " -> ", pass, ": record ", i,
                    " route \"", record.Route, "\"");
    // Every 32-bit clock count lies between 2000 and 2136: always a date.
    failures.Expect(record.ObcTime.size() == 10 || record.ObcTime.size() == 19, pass, ": record ", i,
                    " clock text \"", record.ObcTime, "\"");
    // For each channel: the value lies in its range, the record and Value() agree, and its field
    // text has the expected form.
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const double value = record.Values[static_cast<std::size_t>(channel)];
      const ChannelRange range = kRanges[static_cast<std::size_t>(channel)];
      failures.Expect(value >= range.low && value <= range.high, pass, ": record ", i, " channel ", channel,
                      " value ", value, " out of range");
      failures.Expect(value == records.Value(i, channel), pass, ": record ", i, " channel ", channel,
                      " differs between the record and the store");
      const std::string field = ValueFieldText(channel, value, ",");
      // Channel 0 values 0 and 1 are written as mode names, other channel 0 values with no
      // decimals, and every other channel with 2 decimals and a comma.
      if (channel == 0 && (value == 0 || value == 1)) {
        failures.Expect(field == (value == 0 ? "no science measurement" : "normal operation"), pass,
                        ": mode field \"", field, "\"");
      } else {
        ExpectFixed(failures, field, value, channel == 0 ? 0 : 2, ',', "value field");
      }
    }
  }
}

// Frame state after a log: the last frame's length, hex text and bytes.
void CheckFrameState(Failures& failures, const LastFrame& state, const ModelFrame& last) {
  // Compared against the model's last frame. FrameHex covers the kept bytes after the command
  // byte, so FrameHex and FrameBytes index the frame the same way.
  failures.Expect(state.FrameLength == last.length, "FrameLength ", state.FrameLength, " instead of ",
                  last.length);
  const std::size_t kept = last.kept.size();
  failures.Expect(state.FrameHex == Hex(last.kept.data() + 1, kept - 1), "FrameHex of the last frame");
  // FrameBytes is compared from index 1 up to 512 and no further, even for longer frames.
  for (std::size_t i = 1; i < kept && i <= 512; ++i) {
    failures.Expect(state.FrameBytes[i] == last.kept[i], "FrameBytes(", i, ") is ", state.FrameBytes[i]);
  }
  // The one or two slots just past the frame end, when they fall within 1 to 512, must read 0 so
  // nothing from an earlier, longer frame shows through. For example, a frame of length 3 needs
  // FrameBytes[3] and FrameBytes[4] to be 0.
  for (std::int64_t i = last.length; i <= last.length + 1; ++i) {
    if (i >= 1 && i <= 512) {
      failures.Expect(state.FrameBytes[static_cast<std::size_t>(i)] == 0, "FrameBytes(", i,
                      ") past the frame is not 0");
    }
  }
}

// ---------------------------------------------------------------------------

Settings ApplyWhole(std::string_view text, const Settings& start) {
  // Applies the text in one call to a copy of `start`; this is the baseline the piecewise readings
  // are compared with.
  Settings settings = start;
  ApplySettingsText(text, settings);
  return settings;
}

// Only these two fields are compared and described.
bool SameSettings(const Settings& a, const Settings& b) {
  return a.imagePath == b.imagePath && a.showCaptureButton == b.showCaptureButton;
}

std::string Describe(const Settings& settings) {
  return "{\"" + settings.imagePath + "\", " + (settings.showCaptureButton ? "shown" : "hidden") + "}";
}

// Reads the file in binary so CR LF pairs stay as written; a missing file gives an empty string.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every line must end in CR LF. Text after the last CR LF records a failure and is not returned as
// a line, and a lone CR or LF inside a line is flagged. Empty text yields no lines.
std::vector<std::string> SplitCrLfLines(Failures& failures, const std::string& text, std::string_view file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (!failures.Expect(end != std::string::npos, file, ": the last line has no CR LF")) {
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    failures.Expect(lines.back().find_first_of("\r\n") == std::string::npos, file, ": line ", lines.size(),
                    " holds a lone CR or LF");
    start = end + 2;
  }
  return lines;
}

// Sorted, so the result can be compared with a fixed list whatever order the directory gives. An
// unreadable folder gives an empty list.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The model starts with an empty reception time, as a fresh decoder does.
std::string CheckKissLog(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder) {
  Failures failures;
  const ModelLog model = ReadModel(data, size, "");

  Decoded whole;
  KissDecoder& decoder = whole.decoder;
  decoder.DecodeKissBytes(data, size);
  CheckRecords(failures, whole.Records, model.records, "first reading");
  failures.Expect(decoder.RxTimeText() == model.rxTimeText, "RxTimeText \"", decoder.RxTimeText(),
                  "\" instead of \"", model.rxTimeText, "\"");
  // A log without frames must leave the frame state unset.
  if (!model.frames.empty()) {
    CheckFrameState(failures, whole.last, model.frames.back());
  } else {
    failures.Expect(whole.last.FrameLength == 0 && whole.last.FrameHex.empty(),
                    "a log without frames set a frame");
  }
  // InByte must be the input's last byte, whether or not it belongs to a frame.
  if (size > 0) {
    failures.Expect(whole.last.InByte == data[size - 1], "InByte is not the last byte");
  }
  // The expected frame log holds one line per beacon record, "29 | " followed by the hex of its
  // data, ending in CR LF.
  std::string frameLog;
  for (const ModelRecord& record : model.records) {
    frameLog += "29 | " + Hex(record.data.data(), record.data.size()) + "\r\n";
  }
  failures.Expect(whole.frameLog.Text() == frameLog, "the frame log does not hold one line per beacon");

  // The same log pushed in pieces, as a socket delivers it: the split points
  // come from the log's own bytes (single bytes, pairs, and longer runs), so
  // they fall inside escapes, stamps and at FENDs alike.
  if (!failures.any()) {
    // Each piece length comes from the byte at (k * 7919) mod size. A byte below 96 gives 1 byte,
    // below 160 gives 2, and otherwise the byte's own value, from 160 to 255, clipped to what is
    // left; 200 gives a 200-byte piece. Every piece is at least one byte, so the loop ends. Finish
    // then closes a frame cut off by the end.
    Decoded pieces;
    std::size_t at = 0;
    for (std::size_t k = 0; at < size; ++k) {
      const std::uint8_t steer = data[(k * 7919U) % size];
      const std::size_t length = std::min<std::size_t>(size - at, steer < 96 ? 1U : steer < 160 ? 2U : steer);
      pieces.decoder.Push({data + at, length});
      at += length;
    }
    pieces.decoder.Finish();
    CheckRecords(failures, pieces.Records, model.records, "reading in pieces");
    failures.Expect(pieces.decoder.RxTimeText() == model.rxTimeText, "in pieces: RxTimeText \"",
                    pieces.decoder.RxTimeText(), "\"");
    if (!model.frames.empty()) {
      CheckFrameState(failures, pieces.last, model.frames.back());
    }
    // The same records must get the same reception milliseconds whether the log came whole or in
    // pieces.
    for (std::int32_t i = 1; i <= pieces.Records.RecordCount() && !failures.any(); ++i) {
      failures.Expect(pieces.Records.ReceptionMillis(i) == whole.Records.ReceptionMillis(i),
                      "in pieces: record ", i, " has another reception time");
    }
  }

  // After a reset the same log gives the same records; only the reception
  // time carries over from the first reading.
  whole.Records.Reset();
  // The store is emptied while the decoder keeps its reception time. The second model is therefore
  // seeded with the first reading's final time text.
  failures.Expect(whole.Records.RecordCount() == 0, "a reset left records");
  decoder.DecodeKissBytes(data, size);
  const ModelLog again = ReadModel(data, size, model.rxTimeText);
  CheckRecords(failures, whole.Records, again.records, "second reading");
  failures.Expect(decoder.RxTimeText() == again.rxTimeText, "second reading: RxTimeText \"",
                  decoder.RxTimeText(), "\"");

  // The file reader reads in pieces. Junk without a FEND in front (dropped
  // like any bytes before the first FEND) puts a piece boundary inside the
  // log, at an offset that is a multiple of every power of two up to 256 KiB.
  if (!failures.any()) {
    // 1 << 18 is 262144. `split` lies in [0, size], and the junk is kBoundary - split bytes long,
    // so log byte `split` lands at file offset 262144. Example: size 10, first byte 1, last byte 3
    // gives (131 + 3 + 10) % 11 = 1, so 262143 junk bytes and log byte 1 at the boundary.
    constexpr std::size_t kBoundary = std::size_t{1} << 18U;
    const std::size_t split = size == 0 ? 0 : (data[0] * 131U + data[size - 1] + size) % (size + 1);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path path = folder / "log.kss";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      const std::string junk(kBoundary - split, 'x');
      out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Decoded fromFile;
    // The file must open, be read to its end, and leave no message.
    const DecodeFileResult result = DecodeKissFile(fromFile.decoder, path);
    failures.Expect(result.opened() && result.complete() && result.message.empty(),
                    "reading the log from a file: ", result.message);
    CheckRecords(failures, fromFile.Records, model.records, "reading from a file");
    failures.Expect(fromFile.decoder.RxTimeText() == model.rxTimeText, "from a file: RxTimeText \"",
                    fromFile.decoder.RxTimeText(), "\"");
    if (!model.frames.empty()) {
      CheckFrameState(failures, fromFile.last, model.frames.back());
    }
    // An empty log leaves the last byte read as the junk byte 'x'.
    failures.Expect(fromFile.last.InByte == (size > 0 ? data[size - 1] : 'x'),
                    "from a file: InByte is not the last byte");
    failures.Expect(fromFile.frameLog.Text() == frameLog,
                    "from a file: the frame log does not hold one line per beacon");
  }
  return failures.text();
}

// The first byte is a control byte and the rest is the settings text; empty input checks nothing.
std::string CheckSettingsText(const std::uint8_t* data, std::size_t size,
                              const std::filesystem::path& folder) {
  if (size == 0) {
    return {};
  }
  Failures failures;
  const std::uint8_t control = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // With the control's top bit set, a run of the text's first byte is inserted, between limit − 8
  // and limit + 7 bytes long as the low nibble says: control 0x83 gives limit − 5. It goes at
  // text[1] modulo (size + 1), or at 0 when the text has one byte.
  if ((control & 0x80U) != 0 && !text.empty()) {
    // A line at the length limit, give or take a few bytes, made of the
    // text's first byte and put where the second byte says.
    const std::size_t length = kMaxSettingsLineLength - 8 + (control & 0x0FU);
    const std::size_t at = text.size() > 1 ? static_cast<std::uint8_t>(text[1]) % (text.size() + 1) : 0;
    text.insert(at, length, text[0]);
  }

  // The two starts differ in both fields, so comparing their results shows whether a text's
  // outcome depends on the prior values.
  const Settings startA{"/start/", true};
  const Settings startB{"", false};
  const Settings whole = ApplyWhole(text, startA);
  const Settings wholeB = ApplyWhole(text, startB);

  // Fed in pieces of a few bytes (empty pieces too), then byte by byte.
  Settings pieces = startA;
  {
    SettingsParser parser(pieces);
    // A pseudo-random sequence seeded from the control byte gives piece lengths 0 to 18, so the
    // same input always splits the same way and empty pieces occur.
    std::uint32_t state = control * 2654435761U + 1;
    std::size_t at = 0;
    while (at < text.size()) {
      state = state * 1664525U + 1013904223U;
      const std::size_t length = std::min<std::size_t>((state >> 24U) % 19, text.size() - at);
      parser.Feed(std::string_view(text).substr(at, length));
      at += length;
    }
    parser.Finish();
  }
  failures.Expect(SameSettings(pieces, whole), "fed in pieces ", Describe(pieces), " instead of ",
                  Describe(whole));
  Settings bytes = startA;
  {
    SettingsParser parser(bytes);
    for (const char c : text) {
      parser.Feed(std::string_view(&c, 1));
    }
    parser.Finish();
  }
  failures.Expect(SameSettings(bytes, whole), "fed byte by byte ", Describe(bytes), " instead of ",
                  Describe(whole));

  // Only a text longer than one line's limit is also read through the file reader.
  if (text.size() > kMaxSettingsLineLength) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path path = folder / "conf.ini";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    Settings fromFile = startA;
    ReadSettingsFile(path.string(), fromFile);
    failures.Expect(SameSettings(fromFile, whole), "read from a file ", Describe(fromFile), " instead of ",
                    Describe(whole));
  }

  // What a text sets does not depend on what stood there before.
  for (const auto& [result, start] : {std::pair{whole, startA}, std::pair{wholeB, startB}}) {
    // Where a text set the path it must end in '/', hold no CR or LF, and have no blank at either
    // end; a path equal to the start value is taken as not set.
    const std::string& path = result.imagePath;
    failures.Expect(path == start.imagePath || path.empty() || path.back() == '/', "image path \"", path,
                    "\" without a final separator");
    failures.Expect(path.find_first_of("\r\n") == std::string::npos, "image path spans lines");
    failures.Expect(path.empty() || (path.front() != ' ' && path.back() != ' '), "image path \"", path,
                    "\" keeps blanks at its ends");
  }
  // Either the text left the path alone in both runs, or it set the same path in both. The capture
  // button check below follows the same rule.
  failures.Expect((whole.imagePath == startA.imagePath && wholeB.imagePath == startB.imagePath) ||
                      whole.imagePath == wholeB.imagePath,
                  "the image path depends on the default: ", Describe(whole), " and ", Describe(wholeB));
  failures.Expect((whole.showCaptureButton == startA.showCaptureButton &&
                   wholeB.showCaptureButton == startB.showCaptureButton) ||
                      whole.showCaptureButton == wholeB.showCaptureButton,
                  "the capture button depends on the default: ", Describe(whole), " and ", Describe(wholeB));
  return failures.text();
}

// Control bit 0 picks ',' or '.' as the decimal separator and the higher bits pick the shown
// record; the remaining bytes are decoded as a KISS log.
std::string CheckExports(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder) {
  if (size == 0) {
    return {};
  }
  Failures failures;
  const std::uint8_t control = data[0];
  const char separator = (control & 1U) != 0 ? ',' : '.';
  Decoded decoded;
  const RecordStore& records = decoded.Records;
  decoded.decoder.DecodeKissBytes(data + 1, size - 1);
  const std::int32_t count = records.RecordCount();

  // The value fields of the record the window would show.
  ChannelTexts valueTexts;
  if (count > 0) {
    // Chooses a 1-based record within the count: control 0x07 with 2 records gives 1 + (3 % 2) =
    // 2.
    const std::int32_t shown = 1 + static_cast<std::int32_t>(control >> 1U) % count;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      valueTexts[static_cast<std::size_t>(channel)] =
          ValueFieldText(channel, records.Value(shown, channel), std::string(1, separator));
    }
  }

  // The folder is emptied and one unrelated file placed in it, so any stray write or deletion
  // shows up in the listing checks.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder, ignored);
  const std::string other = (folder / "other.csv").string();
  {
    std::ofstream out(other, std::ios::binary);
    out << "an earlier table\r\n";
  }
  const std::string log = (folder / "beacon.kss").string();
  const ChannelTexts names = DefaultChannelNames();
  const ChannelTexts units = DefaultChannelUnits();

  // With no records both exports must refuse with the same status, and the folder must still hold
  // only other.csv.
  if (count == 0) {  // nothing to write: no file, and the folder as it was
    failures.Expect(ExportCsv(log, records, names, ".").statusText == "no records to write" &&
                        ExportTlm(log, records, names, units, valueTexts).statusText == "no records to write",
                    "an export of no record");
    failures.Expect(FilesIn(folder) == std::vector<std::string>{"other.csv"}, "an export of no record wrote");
    return failures.text();
  }
  // The outputs take the log's name with a new extension in the same folder, so beacon.kss gives
  // beacon.csv and beacon.tlm.
  const ExportOutcome csv = ExportCsv(log, records, names, std::string(1, separator));
  const std::string csvPath = (folder / "beacon.csv").string();
  failures.Expect(csv.written && csv.path == csvPath && csv.statusText == csvPath + " has been written",
                  "CSV outcome: ", csv.statusText);
  const std::string csvText = ReadWholeFile(csvPath);
  const std::vector<std::string> csvLines = SplitCrLfLines(failures, csvText, "CSV");
  // A header plus one line per record; a wrong count skips the line checks, which index by record.
  if (failures.Expect(csvLines.size() == static_cast<std::size_t>(count) + 1, "CSV: ", csvLines.size(),
                      " lines for ", count, " records")) {
    failures.Expect(csvLines[0] + "\r\n" == CsvHeaderLine(names), "CSV header \"", csvLines[0], "\"");
    for (std::int32_t i = 1; i <= count && !failures.any(); ++i) {
      const std::string& line = csvLines[static_cast<std::size_t>(i)];
      const std::string rxTime(records.RxTime(i));
      // Each line starts with the record's reception time and ';' and ends with ';'.
      if (!failures.Expect(line.compare(0, rxTime.size() + 1, rxTime + ";") == 0 && line.back() == ';',
                           "CSV line ", i + 1, " \"", line, "\"")) {
        break;
      }
      std::size_t at = rxTime.size() + 1;
      // One field per channel, each with 1 decimal and the chosen separator. The final ';' means
      // `at` must land exactly on the line's end.
      for (int channel = 0; channel < kChannelCount; ++channel) {
        const std::size_t end = line.find(';', at);
        if (!failures.Expect(end != std::string::npos, "CSV line ", i + 1, " has too few fields")) {
          break;
        }
        ExpectFixed(failures, std::string_view(line).substr(at, end - at), records.Value(i, channel), 1,
                    separator, "CSV field");
        at = end + 1;
      }
      failures.Expect(at == line.size(), "CSV line ", i + 1, " has too many fields");
    }
  }

  const ExportOutcome tlm = ExportTlm(log, records, names, units, valueTexts);
  const std::string tlmPath = (folder / "beacon.tlm").string();
  failures.Expect(tlm.written && tlm.path == tlmPath && tlm.statusText == tlmPath + " has been written",
                  "TLM outcome: ", tlm.statusText);
  const std::vector<std::string> tlmLines = SplitCrLfLines(failures, ReadWholeFile(tlmPath), "TLM");
  const auto n = static_cast<std::size_t>(count);
  // The layout is a title, a rule of 52 '=', a blank line, n record lines, a blank line and 4
  // summary lines: n + 8 in all.
  if (failures.Expect(tlmLines.size() == n + 8, "TLM: ", tlmLines.size(), " lines for ", count, " records")) {
    failures.Expect(tlmLines[0] == kTlmTitle && tlmLines[1] == std::string(52, '=') && tlmLines[2].empty() &&
                        tlmLines[n + 3].empty(),
                    "TLM title lines");
    for (std::int32_t i = 1; i <= count; ++i) {
      const BeaconData& bytes = records.Data(i);
      failures.Expect(tlmLines[static_cast<std::size_t>(i) + 2] ==
                          std::string(records.RxTime(i)) + " | " + Hex(bytes.data(), bytes.size()),
                      "TLM line of record ", i);
    }
    // Summary line p pairs channels 2p and 2p + 1. Each opens with the first name padded to 20 and
    // its value to 8, then holds " |  " with the second pair padded the same way.
    for (std::size_t pair = 0; pair < 4; ++pair) {
      const std::string& line = tlmLines[n + 4 + pair];
      const std::size_t a = 2 * pair;
      failures.Expect(line.size() >= 74 &&
                          line.rfind(PadRight(names[a], 20) + PadRight(valueTexts[a], 8), 0) == 0 &&
                          line.find(" |  " + PadRight(names[a + 1], 20) + PadRight(valueTexts[a + 1], 8)) !=
                              std::string::npos,
                      "TLM summary line \"", line, "\"");
    }
  }

  // Writing again gives the same table, and nothing else in the folder moved.
  failures.Expect(
      ExportCsv(log, records, names, std::string(1, separator)).written && ReadWholeFile(csvPath) == csvText,
      "a second CSV export differs");
  failures.Expect(ReadWholeFile(other) == "an earlier table\r\n", "another file in the folder changed");
  failures.Expect(FilesIn(folder) == std::vector<std::string>{"beacon.csv", "beacon.tlm", "other.csv"},
                  "the folder holds other files than the two outputs");
  return failures.text();
}

namespace {

// Lines as the limits reader counts them: ended by LF, CR LF or CR.
int LineCount(std::string_view text) {
  // CR LF counts as one ending, and a lone CR or LF as one each. Text after the last ending adds a
  // line, and empty text has none. Example: "a\r\nb\rc" gives 3.
  int lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    }
    if (text[i] == '\r' || text[i] == '\n') {
      ++lines;
    }
  }
  const bool open = !text.empty() && text.back() != '\r' && text.back() != '\n';
  return lines + (open ? 1 : 0);
}

// False when either list has fewer than `count` errors; otherwise it compares line, reason and
// text of the first `count` only.
bool SameErrors(const std::vector<LimitsError>& a, const std::vector<LimitsError>& b, std::size_t count) {
  if (a.size() < count || b.size() < count) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i].line != b[i].line || a[i].reason != b[i].reason || a[i].text != b[i].text) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The text is parsed directly and read back from a file, and the two results must match. Then, for
// text that is not refused, come error lines, bounds, the unused channel and the effect of an
// appended section.
std::string CheckLimitsText(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder) {
  Failures failures;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const LimitsFile parsed = ParseLimits(text, "limits.ini");

  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "limits.ini";
  // The temporary stream is flushed and closed at the end of this statement, before ReadLimitsFile
  // opens the file.
  std::ofstream(path, std::ios::binary) << text;
  const LimitsFile read = ReadLimitsFile(path);
  failures.Expect(read.limits == parsed.limits && read.errors.size() == parsed.errors.size() &&
                      SameErrors(read.errors, parsed.errors, parsed.errors.size()),
                  "read from a file differs from the text");
  // A refusal rejects the whole text: exactly one error and an empty table.
  if (parsed.Refusal() != nullptr) {
    // Not text: refused whole, one error and no limits.
    failures.Expect(parsed.errors.size() == 1 && parsed.limits == LimitsTable{}, "a refused text kept more");
    return failures.text();
  }

  const int lines = LineCount(text);
  int previous = 0;
  // Error lines must strictly increase and stay within the text's line count; `previous` starts at
  // 0, so the first must be at least 1.
  for (const LimitsError& error : parsed.errors) {
    failures.Expect(error.line > previous && error.line <= lines, "error at line ", error.line,
                    " after line ", previous, " of ", lines);
    previous = error.line;
    const std::string described = DescribeLimitsError(error);
    failures.Expect(described.rfind("limits.ini, line " + std::to_string(error.line) + ": ", 0) == 0,
                    "described as \"", described, "\"");
  }
  // Every bound that is set must be finite.
  for (const ChannelLimits& limits : parsed.limits) {
    for (const std::optional<double>& bound :
         {limits.warnLow, limits.warnHigh, limits.critLow, limits.critHigh}) {
      failures.Expect(!bound || std::isfinite(*bound), "a bound that is no finite number");
    }
  }
  failures.Expect(!parsed.limits[kHiddenChannel].Any(), "limits for the unused channel");

  // The leading "\n" closes a last line without an ending. The section must set channel 1's
  // critical high, and the errors found before it must stay the same; only their leading part is
  // compared, so new ones may follow.
  const LimitsFile extended = ParseLimits(text + "\n[Batt Voltage]\ncrit_high = 1.5\n", "limits.ini");
  failures.Expect(extended.limits[1].critHigh == 1.5, "an appended section did not apply");
  failures.Expect(SameErrors(extended.errors, parsed.errors, parsed.errors.size()),
                  "appending a section changed the errors before it");
  return failures.text();
}

// Selects the check by target name; an unknown name comes back as a failure text, never as
// success.
std::string CheckTarget(std::string_view target, const std::uint8_t* data, std::size_t size,
                        const std::filesystem::path& folder) {
  if (target == "kiss") {
    return CheckKissLog(data, size, folder);
  }
  if (target == "settings") {
    return CheckSettingsText(data, size, folder);
  }
  if (target == "limits") {
    return CheckLimitsText(data, size, folder);
  }
  if (target == "export") {
    return CheckExports(data, size, folder);
  }
  if (target == "servercsv") {
    return CheckServerCsv(data, size);
  }
  if (target == "serverjson") {
    return CheckServerJson(data, size);
  }
  return "no check for the target " + std::string(target);
}

}  // namespace vornel::fuzzing
