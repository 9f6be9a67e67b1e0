/*
 * Builds a ServerLog from a telemetry server's CSV lines or JSON entries. Each reader checks a
 * line's or entry's time and fields, then ServerLog::Add decodes the hex into one shared arena
 * behind a data-frame command byte, so each kept frame is a ready KISS frame addressed by offset
 * and length. Observers are folded into a list of station names and referred to by index. Lines or
 * entries that fail are not errors; they are recorded in SkippedEntries, which keeps a count and
 * the first few texts. Sort puts the frames oldest first once reading is done.
 */
#include "serverlog/server_log.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/date_time.hpp"
#include "common/hex.hpp"
#include "kiss/kiss_framing.hpp"
#include "kiss/reception_time.hpp"

namespace vornel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint8_t kDataFrameCommand = 0x00;

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// A reception time a binary stamp can carry: from 1970 on.
std::optional<std::int64_t> ReceptionMillis(std::string_view text) {
  const std::optional<std::int64_t> millis = ParseIsoMillis(text);
  // A time before 1970 parses but is refused here, as is anything ParseIsoMillis rejects.
  if (!millis || *millis < 0) {
    return std::nullopt;
  }
  return millis;
}

// "YYYY-MM-DD hh:mm:ss", nothing more.
std::optional<std::int64_t> CsvTime(std::string_view text) {
  // The exact length and a space at index 10 keep out the T form and any fraction or zone suffix.
  if (text.size() != kIsoDateTimeLength || text[10] != ' ') {
    return std::nullopt;
  }
  return ReceptionMillis(text);
}

// "YYYY-MM-DDThh:mm:ss[.f...]Z".
std::optional<std::int64_t> IsoUtcTime(std::string_view text) {
  if (text.size() <= kIsoDateTimeLength || text[10] != 'T' || text.back() != 'Z') {
    return std::nullopt;
  }
  // This is the text between the seconds and the Z. It is empty without a fraction; otherwise it
  // must be a dot and at least one digit, so ":05.250Z" passes and ":05.Z" does not.
  const std::string_view fraction = text.substr(kIsoDateTimeLength, text.size() - kIsoDateTimeLength - 1);
  if (!fraction.empty()) {
    const bool digits =
        fraction.size() > 1 && fraction[0] == '.' &&
        std::all_of(fraction.begin() + 1, fraction.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
      return std::nullopt;
    }
  }
  // Once its shape is checked, the whole text, fraction and Z included, goes to the parser.
  return ReceptionMillis(text);
}

std::string Quoted(std::string_view text) {
  // Field texts in skip messages are cut to 40 characters with an ellipsis, so one huge field
  // cannot swamp the summary.
  constexpr std::size_t kShown = 40;
  std::string quoted = "\"";
  quoted += text.substr(0, kShown);
  quoted += text.size() > kShown ? "...\"" : "\"";
  return quoted;
}

}  // namespace

void SkippedEntries::Add(std::string text, bool entry) {
  ++count;
  (entry ? entries : lines) = true;
  // Only the first kNamed texts are kept; later skips still raise the count.
  if (named.size() < kNamed) {
    named.push_back(std::move(text));
  }
}

void SkippedEntries::Join(const SkippedEntries& other) {
  count += other.count;
  // Counts add and kinds combine; the other log's named texts fill only the free places, so this
  // one's own come first.
  lines = lines || other.lines;
  entries = entries || other.entries;
  for (const std::string& text : other.named) {
    if (named.size() < kNamed) {
      named.push_back(text);
    }
  }
}

std::string SkippedEntries::Summary() const {
  if (count == 0) {
    return {};
  }
  // CSV skips alone are called lines and JSON skips alone are called entries, with a singular for
  // one; a mix of both always uses the plural phrase.
  const char* what = !entries ? (count == 1 ? " bad line" : " bad lines")
                     : !lines ? (count == 1 ? " bad entry" : " bad entries")
                              : " bad lines and entries";
  std::string text = std::to_string(count) + what + " skipped: ";
  for (std::size_t i = 0; i < named.size(); ++i) {
    text += (i == 0 ? "" : "; ") + named[i];
  }
  // An ellipsis shows when more were skipped than named, for example a count of 7 with 5 named.
  if (count > named.size()) {
    text += "; ...";
  }
  return text;
}

std::string StationNameOfObserver(std::string_view observer) {
  std::string name(observer);
  for (char& c : name) {
    // Bytes of 0x80 and above pass the test because of the unsigned cast, so non-ASCII text is
    // kept as it is.
    if (c == ';' || c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      c = '_';
    }
  }
  return name;
}

void ServerLog::Skip(LogPlace place, std::string_view reason) {
  std::string text = name_;
  // CSV skips read "name:3: reason" and JSON skips read "name: entry 3: reason".
  text += place.entry ? ": entry " : ":";
  text += std::to_string(place.number);
  text += ": ";
  text += reason;
  skipped_.Add(std::move(text), place.entry);
}

void ServerLog::Reserve(std::uint64_t textBytes) {
  // Two hex digits a byte; a line of a beacon takes some 90 characters.
  constexpr std::uint64_t kShortestBeaconLine = 64;
  // Hex text decodes to at most half its length in bytes, so half the text size bounds the arena;
  // it is capped at the 32-bit range that ServerFrame offsets can address.
  arena_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(textBytes / 2, UINT32_MAX)));
  // The frame count is estimated by dividing the text size by the shortest expected line length.
  frames_.reserve(static_cast<std::size_t>(textBytes / kShortestBeaconLine));
}

std::uint32_t ServerLog::ObserverIndex(std::string_view observer) {
  // Seeing the same observer text again costs one map lookup with no string built, thanks to the
  // transparent hash.
  if (const auto found = observerIndex_.find(observer); found != observerIndex_.end()) {
    return found->second;
  }
  // Observers that differ only where a station name cannot are one station.
  std::string name = StationNameOfObserver(observer);
  // A linear search over station names, so two observer texts that sanitize to the same name share
  // one index, for example texts that differ only in a comma versus a semicolon.
  const auto same = std::find(observers_.begin(), observers_.end(), name);
  const auto index = static_cast<std::uint32_t>(same - observers_.begin());
  if (same == observers_.end()) {
    observers_.push_back(std::move(name));
  }
  // The raw text is mapped as well, so sanitizing and searching run once per distinct spelling.
  observerIndex_.emplace(observer, index);
  return index;
}

bool ServerLog::Add(std::int64_t millis, std::string_view hex, std::string_view observer, LogPlace place) {
  if (hex.empty()) {
    Skip(place, "no frame");
    return false;
  }
  // Checked before decoding, with the byte count being half the digit count rounded down.
  if (hex.size() / 2 > kMaxKeptFrameLength) {
    Skip(place, "frame longer than " + std::to_string(kMaxKeptFrameLength) + " bytes");
    return false;
  }
  if (observer.empty()) {
    Skip(place, "no observer");
    return false;
  }
  const std::size_t offset = arena_.size();
  // Offsets are 32-bit, so a frame is refused once the arena is within kMaxKeptFrameLength of that
  // limit.
  if (offset > std::numeric_limits<std::uint32_t>::max() - kMaxKeptFrameLength) {
    Skip(place, "the log holds more frame bytes than can be kept");
    return false;
  }
  // The arena grows first and the hex decodes straight into it: one command byte, then the frame's
  // bytes.
  arena_.resize(offset + 1 + hex.size() / 2);
  arena_[offset] = kDataFrameCommand;
  switch (ReadHexBytes(hex, arena_.data() + offset + 1)) {
    case HexBytesError::None:
      break;
    case HexBytesError::OddDigitCount:
      // A failed decode shrinks the arena back to its old size, so no partial bytes remain after a
      // rejected frame.
      arena_.resize(offset);
      Skip(place, "odd number of hex digits in the frame");
      return false;
    case HexBytesError::NotHexDigit:
      arena_.resize(offset);
      Skip(place, "a character in the frame that is no hex digit");
      return false;
  }
  // The observer is indexed only after the frame decoded, so a rejected line never adds a station.
  frames_.push_back(ServerFrame{millis, ObserverIndex(observer), static_cast<std::uint32_t>(offset),
                                static_cast<std::uint32_t>(arena_.size() - offset)});
  return true;
}

void ServerLog::Sort() {
  const auto earlier = [](const ServerFrame& a, const ServerFrame& b) { return a.millis < b.millis; };
  // Input that is already ascending costs one scan and no moves.
  if (std::is_sorted(frames_.begin(), frames_.end(), earlier)) {
    return;
  }
  // The server lists the newest first: such a file becomes oldest first by
  // turning it round and each run of equal times back, without a sort.
  const auto later = [](const ServerFrame& a, const ServerFrame& b) { return a.millis > b.millis; };
  if (std::is_sorted(frames_.begin(), frames_.end(), later)) {
    // For example, times 5, 5, 3 read as A, B, C reverse to C, B, A, and reversing the run of 5s
    // gives C, A, B, so equal times keep their order as read.
    std::reverse(frames_.begin(), frames_.end());
    for (auto run = frames_.begin(); run != frames_.end();) {
      // upper_bound needs ascending order, which holds after the reversal; the run ends at the
      // first later time.
      const auto runEnd = std::upper_bound(run, frames_.end(), *run, earlier);
      std::reverse(run, runEnd);
      run = runEnd;
    }
    return;
  }
  // Mixed order falls back to a stable sort, which also keeps equal times in the order read.
  std::stable_sort(frames_.begin(), frames_.end(), earlier);
}

void ServerCsvReader::Push(std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    // With no line end in this piece, the rest waits in partial_ for the next Push or for Finish.
    if (end == std::string_view::npos) {
      partial_.append(piece);
      return;
    }
    // Whole lines inside one piece are passed on without copying; only a line split across pieces
    // is gathered in partial_.
    if (partial_.empty()) {
      Line(piece.substr(0, end));
    } else {
      partial_.append(piece.substr(0, end));
      Line(partial_);
      partial_.clear();
    }
    piece.remove_prefix(end + 1);
  }
}

void ServerCsvReader::Finish() {
  if (!partial_.empty()) {
    const std::string last = std::move(partial_);
    partial_.clear();
    Line(last);
  }
}

void ServerCsvReader::Line(std::string_view line) {
  ++lineNumber_;
  if (lineNumber_ == 1 && line.starts_with(kByteOrderMark)) {
    line.remove_prefix(kByteOrderMark.size());
  }
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  // Blank lines still count toward line numbers, so later skips name lines as they are numbered in
  // the file.
  if (TrimBlanks(line).empty()) {
    return;
  }
  const LogPlace place{lineNumber_, false};
  const std::size_t timeEnd = line.find('|');
  // A line needs two pipes: the time ends at the first and the hex at the second. The observer is
  // taken after the last pipe, so any fields in between are ignored.
  const std::size_t frameEnd = timeEnd == std::string_view::npos ? timeEnd : line.find('|', timeEnd + 1);
  if (frameEnd == std::string_view::npos) {
    log_.Skip(place, "missing field: a line is TIME|FRAME|...|OBSERVER");
    return;
  }
  const std::string_view timeText = line.substr(0, timeEnd);
  const std::optional<std::int64_t> millis = Time(timeText);
  if (!millis) {
    log_.Skip(place, "bad time " + Quoted(timeText) + ", not YYYY-MM-DD hh:mm:ss");
    return;
  }
  const std::string_view hex = line.substr(timeEnd + 1, frameEnd - timeEnd - 1);
  const std::string_view observer = TrimBlanks(line.substr(line.rfind('|') + 1));
  log_.Add(*millis, hex, observer, place);
}

// "YYYY-MM-DD hh:mm:ss": the day read once for the lines that share it.
std::optional<std::int64_t> ServerCsvReader::Time(std::string_view text) {
  if (text.size() != kIsoDateTimeLength || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  // The cached day is reused when the first ten characters match; otherwise that day's midnight
  // goes through the full parser and is cached. dayMillis_ starts at -1, so the first line always
  // parses.
  if (dayMillis_ < 0 || !std::equal(day_.begin(), day_.end(), text.begin())) {
    std::string midnight(text.substr(0, day_.size()));
    midnight += " 00:00:00";
    const std::optional<std::int64_t> day = CsvTime(midnight);
    // A bad date leaves the cache as it was, so the next line is compared against the last good
    // day.
    if (!day) {
      return std::nullopt;
    }
    std::copy_n(text.begin(), day_.size(), day_.begin());
    dayMillis_ = *day;
  }
  const auto number = [text](std::size_t at) -> int {
    // Any non-digit gives -1, which the range check below refuses.
    const bool digits = text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9';
    return digits ? (text[at] - '0') * 10 + (text[at + 1] - '0') : -1;
  };
  const int hour = number(11);
  const int minute = number(14);
  const int second = number(17);
  constexpr int kHoursPerDay = 24;
  constexpr int kSixty = 60;
  if (hour < 0 || hour >= kHoursPerDay || minute < 0 || minute >= kSixty || second < 0 || second >= kSixty) {
    return std::nullopt;
  }
  const std::chrono::milliseconds sinceMidnight =
      std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
  // For example, 12:30:05 adds 45005000 ms to the day's midnight.
  return dayMillis_ + sinceMidnight.count();
}

bool ReadServerJson(std::string_view text, ServerLog& log, std::string& error) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& failure) {  // a syntax error, or a number too large
    // The library's text after its "[json.exception...] " tag.
    const std::string_view what = failure.what();
    // Keeps the library's message without its tag; if no "] " is found, the whole message is used.
    const std::size_t tagEnd = what.find("] ");
    error = "not JSON: ";
    error += tagEnd == std::string_view::npos ? what : what.substr(tagEnd + 2);
    return false;
  }
  const nlohmann::json* entries = &document;
  // An object must hold a "results" array, and a bare array holds the entries themselves; anything
  // else fails the whole text.
  if (document.is_object()) {
    const auto results = document.find("results");
    if (results == document.end() || !results->is_array()) {
      error = "a JSON object without a \"results\" array";
      return false;
    }
    entries = &*results;
  } else if (!document.is_array()) {
    error = "JSON that is neither an array of frames nor a page with \"results\"";
    return false;
  }
  std::uint64_t number = 0;
  // Entries are numbered from 1 and every entry counts, skipped or not, so the number matches the
  // entry's position in the array.
  for (const nlohmann::json& entry : *entries) {
    ++number;
    const LogPlace place{number, true};
    if (!entry.is_object()) {
      log.Skip(place, "not an object");
      continue;
    }
    const auto field = [&entry](const char* key) -> const std::string* {
      const auto found = entry.find(key);
      // A key that is missing or not a string counts as absent; the returned pointer points into
      // the document, which outlives the loop.
      return found != entry.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* frame = field("frame");
    const std::string* timestamp = field("timestamp");
    const std::string* observer = field("observer");
    // Fields are checked in the order frame, timestamp, observer, so an entry missing several is
    // named for the first.
    if (frame == nullptr) {
      log.Skip(place, "no \"frame\" text");
      continue;
    }
    if (timestamp == nullptr) {
      log.Skip(place, "no \"timestamp\" text");
      continue;
    }
    if (observer == nullptr) {
      log.Skip(place, "no \"observer\" text");
      continue;
    }
    const std::optional<std::int64_t> millis = IsoUtcTime(*timestamp);
    if (!millis) {
      log.Skip(place, "bad timestamp " + Quoted(*timestamp) + ", not YYYY-MM-DDThh:mm:ssZ");
      continue;
    }
    // The observer is trimmed of spaces and tabs as in the CSV; the frame hex is passed on as it
    // is.
    log.Add(*millis, *frame, TrimBlanks(*observer), place);
  }
  // Returns true even when every entry was skipped; those failures show only in the log's skipped
  // entries.
  return true;
}

}  // namespace vornel
