#pragma once

// A telemetry server's frames in memory: each with its reception time and
// observer, in order of that time, oldest first (the server lists the newest
// first). Read from its frame CSV (ServerCsvReader) or its telemetry API's
// JSON (ReadServerJson); bad lines and entries are skipped and named.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/large_page_array.hpp"

namespace vornel {

// Lines or entries that were skipped: how many, and the first few by name.
struct SkippedEntries {
  static constexpr std::size_t kNamed = 5;
  std::uint64_t count = 0;
  std::vector<std::string> named;  // "FILE:LINE: reason" or "FILE: entry N: reason"
  bool lines = false;              // of a CSV among them
  bool entries = false;            // of JSON among them

  void Add(std::string text, bool entry);
  void Join(const SkippedEntries& other);
  // "2 bad lines skipped: a.csv:3: bad time; ...", or empty.
  [[nodiscard]] std::string Summary() const;
};

// One frame of a server log; its bytes lie in the log's arena.
struct ServerFrame {
  std::int64_t millis;     // reception time, ms since 1970 UTC
  std::uint32_t observer;  // index into ServerLog::observers()
  std::uint32_t offset;    // of its KISS command byte in the arena
  std::uint32_t length;    // the command byte and the frame's bytes
};

// Where in a server log: a line of the CSV or an entry of the JSON, from 1.
struct LogPlace {
  std::uint64_t number = 0;
  bool entry = false;
};

class ServerLog {
 public:
  // `name` names the log in the texts of skipped lines.
  explicit ServerLog(std::string name) : name_(std::move(name)) {}

  // A frame given as hex (`place` names the line or entry if it is bad);
  // false, with the skip noted, when the hex or the observer is unusable.
  bool Add(std::int64_t millis, std::string_view hex, std::string_view observer, LogPlace place);
  void Skip(LogPlace place, std::string_view reason);
  // Room for the frames of a text of `textBytes` bytes, so that reading it
  // never moves them (only what is filled takes memory).
  void Reserve(std::uint64_t textBytes);
  // Orders the frames by reception time, those of equal times as read.
  void Sort();

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] std::span<const ServerFrame> frames() const { return frames_; }
  [[nodiscard]] const std::vector<std::string>& observers() const { return observers_; }
  // The frame as a KISS frame: command byte 0x00, then its bytes.
  [[nodiscard]] std::span<const std::uint8_t> KissFrame(const ServerFrame& frame) const {
    return {arena_.data() + frame.offset, frame.length};
  }
  [[nodiscard]] const SkippedEntries& skipped() const { return skipped_; }

 private:
  std::uint32_t ObserverIndex(std::string_view observer);

  std::string name_;
  // Megabytes filled as the file is read: on large pages.
  std::vector<ServerFrame, LargePageAllocator<ServerFrame>> frames_;
  std::vector<std::uint8_t, LargePageAllocator<std::uint8_t>> arena_;
  std::vector<std::string> observers_;
  // By the observer's text as read, looked up without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> observerIndex_;
  SkippedEntries skipped_;
};

// An observer as a station name: ";" and "," (which separate stations in
// the merge's report) and control characters become "_".
std::string StationNameOfObserver(std::string_view observer);

// The frame CSV in pieces of any size: lines "YYYY-MM-DD hh:mm:ss|HEX|...|
// OBSERVER" (LF or CR LF ends, an optional byte order mark, blank lines
// passed over), lines counted from 1.
class ServerCsvReader {
 public:
  explicit ServerCsvReader(ServerLog& log) : log_(log) {}
  void Push(std::string_view piece);
  void Finish();

 private:
  void Line(std::string_view line);
  std::optional<std::int64_t> Time(std::string_view text);

  ServerLog& log_;
  // The day of the line before: most lines share it.
  std::array<char, 10> day_{};
  std::int64_t dayMillis_ = -1;
  std::string partial_;
  std::uint64_t lineNumber_ = 0;
};

// The telemetry API's JSON: an array of objects, or a page with a "results"
// array; each object's "frame" (hex), "timestamp" (ISO 8601 UTC with "Z",
// an optional fraction) and "observer", other keys ignored. False, with
// `error` saying why, when the text is no such JSON at all.
bool ReadServerJson(std::string_view text, ServerLog& log, std::string& error);

}  // namespace vornel
