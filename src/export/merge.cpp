/*
 * Gathers the frames of several KISS logs and merges them into one log in time order, plus a
 * report with one line per beacon. Each AddLog or AddBytes call begins an input and runs a decoder
 * of its own. The decoder's data frames arrive in OnDataFrame, which appends an Entry and copies
 * the frame's bytes into one shared arena. Merge sorts the entries, keeps the first of each
 * same-beacon group in kept_ and records the dropped repeats as hearings. WriteLog and WriteReport
 * only read what Merge left, so every input must be added and Merge called before either writer
 * runs.
 */
#include "export/merge.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "export/exports.hpp"
#include "kiss/beacon_layout.hpp"
#include "store/same_beacon.hpp"

namespace vornel {
namespace {

constexpr std::int64_t kMillisPerSecond = 1000;

// "YYYY-MM-DD hh:mm:ss.mmm" of a time in milliseconds since 1970 (UTC).
void AppendMillisTime(std::string& out, std::int64_t millis) {
  // Floors toward negative infinity so the milliseconds part is never negative: -1 ms gives
  // seconds -1 and rest 999, not seconds 0 and rest -1.
  std::int64_t seconds = millis / kMillisPerSecond;
  std::int64_t rest = millis % kMillisPerSecond;
  if (rest < 0) {
    rest += kMillisPerSecond;
    --seconds;
  }
  // A time with no calendar date appends nothing, leaving the field empty.
  const std::optional<CivilDateTime> date = DateOfUnixSeconds(seconds);
  if (!date) {
    return;
  }
  // Room for the date-time, the '.' and three digits of milliseconds.
  std::array<char, kIsoDateTimeLength + 4> text{};
  WriteIsoDateTime(*date, text.data());
  text[kIsoDateTimeLength] = '.';
  // Writes the milliseconds from the last digit back, zero-padded: rest 7 gives ".007".
  for (std::size_t i = text.size() - 1; i > kIsoDateTimeLength; --i) {
    text[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  out.append(text.data(), text.size());
}

}  // namespace

void LogMerger::Reserve(std::uint64_t bytes) {
  // Adds to what is already reserved, so calls for several batches of logs add up.
  arena_.reserve(arena_.size() + bytes);
  // A beacon with its binary stamp takes 40 bytes in a log.
  entries_.reserve(entries_.size() + bytes / 40);
}

// Every input gets its own summary, whether it is a file, a block in memory or a server-log
// observer; current_ tells OnDataFrame which input the frames belong to.
void LogMerger::BeginInput(std::string name, std::string station) {
  MergeInputSummary summary;
  summary.name = std::move(name);
  summary.station = std::move(station);
  inputs_.push_back(std::move(summary));
  current_ = inputs_.size() - 1;
  // Empties the stamp cache: until a stamp with a serial other than 0 arrives, this input's frames
  // count as untimed.
  lastSerial_ = 0;
  lastMillis_ = ReceptionStamp::kNoTime;
}

LogFileResult LogMerger::AddLog(const std::filesystem::path& path, std::string station) {
  const std::string name = Utf8FromPath(path);
  BeginInput(name, std::move(station));
  const std::size_t first = current_;
  // A server log's first observer takes the input begun for the log.
  std::unordered_map<std::string, std::size_t> observerInputs;
  const auto observerBegins = [&](std::uint32_t /*number*/, const std::string& observer) {
    // The first observer seen maps to the input already begun for the log. Each new observer after
    // it begins an input of its own, and an observer seen again switches back to its input:
    // observers A, B, A give two inputs, the third run of frames going to A's.
    const auto [found, added] = observerInputs.try_emplace(observer, first);
    if (added && observerInputs.size() > 1) {
      BeginInput(name, observer);
      found->second = current_;
    }
    // The observer's name replaces `station`, for the first input as well.
    inputs_[found->second].station = observer;
    current_ = found->second;
  };
  // A decoder of its own: no time stamp of one log stamps the next.
  KissDecoder decoder;
  // Frames reach OnDataFrame through this sink while DecodeLogFile runs.
  decoder.SetDataFrameSink(this);
  return DecodeLogFile(path, decoder, observerBegins);
}

void LogMerger::AddBytes(std::string name, std::string station, std::string_view bytes) {
  BeginInput(std::move(name), std::move(station));
  KissDecoder decoder;
  decoder.SetDataFrameSink(this);
  decoder.DecodeKissBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void LogMerger::OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length,
                            const StampInForce& stamp) {
  MergeInputSummary& input = inputs_[current_];
  ++input.frames;
  // A frame the decoder cut short (fewer bytes kept than its length) is only counted, never
  // stored.
  if (static_cast<std::int64_t>(kept) != length) {
    ++input.tooLong;
    return;
  }
  // The reception time is converted only when the stamp in force changes; frames under the same
  // stamp reuse lastMillis_.
  if (stamp.serial() != lastSerial_) {
    lastSerial_ = stamp.serial();
    // A time before 1970 has no binary stamp: the frame counts as untimed.
    const std::optional<std::int64_t> millis = stamp.Stamp().Millis();
    lastMillis_ = millis && *millis >= 0 ? *millis : ReceptionStamp::kNoTime;
  }
  if (IsBeaconFrame(length)) {
    ++input.beacons;
  }
  // Offsets rather than pointers, so the arena may grow while inputs are read.
  entries_.push_back(Entry{lastMillis_, arena_.size(), static_cast<std::uint32_t>(kept),
                           static_cast<std::uint32_t>(current_)});
  arena_.insert(arena_.end(), frame, frame + kept);
}

std::string_view LogMerger::BeaconKey(const Entry& entry) const {
  // Skips the frame's first byte, the one WriteLog passes on as the KISS command byte.
  return SameBeaconKey(arena_.data() + entry.offset + 1);
}

void LogMerger::Merge() {
  // In order of reception time, in input order where times are equal; the
  // frames without a time first.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.millis < b.millis; });
  // Everything Merge derives is cleared, so calling it again after more inputs starts afresh; the
  // frame and beacon counts read per input stay.
  kept_.clear();
  owner_.clear();
  hearings_.clear();
  keptBeacons_ = 0;
  untimed_ = 0;
  for (MergeInputSummary& input : inputs_) {
    input.duplicates = 0;
    input.onlyHere = 0;
  }

  // The kept beacons by their bytes; in time order, the first kept one a
  // beacon repeats is the earliest hearing of it.
  std::size_t beacons = 0;
  // Sized from the beacon counts so the index need not grow during the pass.
  for (const MergeInputSummary& input : inputs_) {
    beacons += input.beacons;
  }
  // Timed and untimed beacons share the table: they never match each other.
  SameBeaconIndex index(windowMillis_);
  index.Reserve(beacons);
  // The index holds kept positions only; these lambdas resolve a position through kept_ and
  // entries_ to its bytes and time.
  const auto keptKey = [this](std::uint32_t k) { return BeaconKey(entries_[kept_[k]]); };
  const auto keptMillis = [this](std::uint32_t k) { return entries_[kept_[k]].millis; };
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const bool hasTime = entry.millis != ReceptionStamp::kNoTime;
    if (IsBeaconFrame(entry.length)) {
      // The kept position this beacon takes if the index finds no repeat of it.
      const auto next = static_cast<std::uint32_t>(kept_.size());
      const std::uint32_t repeated =
          index.FindOrKeep(BeaconKey(entry), entry.millis, next, keptKey, keptMillis);
      if (repeated != SameBeaconIndex::kNone) {
        ++inputs_[entry.input].duplicates;
        // A repeat from the owner's own input leaves the owner as it is; one from another input
        // marks the beacon as heard by several.
        if (owner_[repeated] != entry.input) {
          owner_[repeated] = kSeveralInputs;
        }
        // Entries are in time order here, so the hearings of each beacon are appended in time
        // order.
        hearings_.push_back(Hearing{repeated, entry.input, entry.millis});
        continue;
      }
      ++keptBeacons_;
    }
    // Counts every kept frame without a time, beacons and other frames alike.
    if (!hasTime) {
      ++untimed_;
    }
    kept_.push_back(i);
    owner_.push_back(entry.input);
  }
  for (std::size_t k = 0; k < kept_.size(); ++k) {
    // A beacon heard twice by the same input still counts as only here.
    if (owner_[k] != kSeveralInputs && IsBeaconFrame(entries_[kept_[k]].length)) {
      ++inputs_[owner_[k]].onlyHere;
    }
  }
  // Grouped by the beacon they repeat, each group in time order.
  std::stable_sort(hearings_.begin(), hearings_.end(),
                   [](const Hearing& a, const Hearing& b) { return a.kept < b.kept; });
}

bool LogMerger::WriteLog(AtomicFileWriter& writer) const {
  PendingOutput pending(writer);
  std::string frames;
  // The buffer is reused for each frame, and writer.ok() is checked after each one, so a failed
  // write stops the loop at once.
  for (const std::uint32_t index : kept_) {
    const Entry& entry = entries_[index];
    frames.clear();
    if (entry.millis != ReceptionStamp::kNoTime) {
      AppendBinaryStampFrame(frames, entry.millis);
    }
    const std::uint8_t* frame = arena_.data() + entry.offset;
    AppendKissFrame(frames, frame[0], {reinterpret_cast<const char*>(frame + 1), entry.length - 1});
    pending.Append(frames);
    if (!writer.ok()) {
      return false;
    }
  }
  pending.Flush();
  return writer.ok();
}

bool LogMerger::WriteReport(AtomicFileWriter& writer) const {
  PendingOutput output(writer);
  output.Append("Reception time;On-board time;Stations;Spread (ms)\r\n");
  std::string pending;
  // hearings_ is sorted by kept position, so one iterator walks it alongside k: each kept beacon
  // takes the run of hearings that names it.
  auto hearing = hearings_.begin();
  std::vector<std::uint32_t> heardBy;
  for (std::uint32_t k = 0; k < kept_.size(); ++k) {
    const Entry& entry = entries_[kept_[k]];
    if (!IsBeaconFrame(entry.length)) {
      continue;
    }
    const bool hasTime = entry.millis != ReceptionStamp::kNoTime;
    // The kept hearing comes first, so its station leads the list.
    heardBy.assign(1, entry.input);
    std::int64_t latest = entry.millis;
    // A group's hearings are in time order, so the last one is the latest: a beacon kept at 1000
    // ms with repeats at 1200 and 1450 gives a spread of 450.
    for (; hearing != hearings_.end() && hearing->kept == k; ++hearing) {
      latest = hearing->millis;
      heardBy.push_back(hearing->input);
    }
    if (hasTime) {
      AppendMillisTime(pending, entry.millis);
    }
    pending += ';';
    // The on-board time is read from the frame's bytes after the command byte; a value with no
    // date leaves the field empty.
    if (const std::optional<CivilDateTime> obc =
            ObcTimeToDate(ObcSeconds(arena_.data() + entry.offset + 1))) {
      pending += FormatIsoDateTime(*obc);
    }
    pending += ';';
    // Each station once, in the order it heard the beacon.
    std::vector<std::string_view> stations;
    for (const std::uint32_t input : heardBy) {
      const std::string_view station = inputs_[input].station;
      // A station that heard the beacon through several inputs, or twice, is listed once.
      if (std::find(stations.begin(), stations.end(), station) == stations.end()) {
        stations.push_back(station);
        if (stations.size() > 1) {
          pending += ',';
        }
        pending += station;
      }
    }
    pending += ';';
    if (hasTime) {
      pending += std::to_string(latest - entry.millis);
    }
    pending += "\r\n";
    output.Append(pending);
    pending.clear();
    if (!writer.ok()) {
      return false;
    }
  }
  output.Flush();
  return writer.ok();
}

}  // namespace vornel
