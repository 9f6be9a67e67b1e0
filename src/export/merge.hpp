#pragma once

// Logs of several ground stations into one: every frame with its reception
// time, in order of that time, each beacon heard by more than one station
// (or twice by one) kept once, with the earliest time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/log_reader.hpp"
#include "serverlog/server_log_file.hpp"
#include "store/same_beacon.hpp"

namespace vornel {

inline constexpr std::int64_t kDefaultMergeWindowMillis = kDefaultDuplicateWindowMillis;

// What one input brought to the merge.
struct MergeInputSummary {
  std::string name;              // the log's path
  std::string station;           // the station that recorded it
  std::uint64_t frames = 0;      // frames, time stamps aside
  std::uint64_t beacons = 0;     // of which beacons
  std::uint64_t duplicates = 0;  // beacons already heard (here or in another log)
  std::uint64_t onlyHere = 0;    // kept beacons no other log holds
  std::uint64_t tooLong = 0;     // frames longer than kMaxKeptFrameLength: dropped
};

// Reads the logs one after the other (each with a decoder of its own, so no
// time stamp carries over from one log to the next), then orders and thins
// out their frames and writes them.
//
// Each frame costs 24 bytes plus its own bytes in one arena. Two beacons are
// the same as SameBeaconTimes says; all untimed beacons of a merge are one
// run.
class LogMerger final : private DataFrameSink {
 public:
  explicit LogMerger(std::int64_t windowMillis = kDefaultMergeWindowMillis) : windowMillis_(windowMillis) {}

  // Room for logs of `bytes` bytes in all, so the frames are never moved
  // while the logs are read (only what is filled takes memory).
  void Reserve(std::uint64_t bytes);
  // Reads a log file whole as the next input; a server log is an input per
  // observer, each its own station (`station` does not apply to it).
  LogFileResult AddLog(const std::filesystem::path& path, std::string station);
  // A log held in memory as the next input.
  void AddBytes(std::string name, std::string station, std::string_view bytes);

  // Orders the frames by reception time and drops the duplicate beacons;
  // the summaries and the writers need it done.
  void Merge();

  [[nodiscard]] const std::vector<MergeInputSummary>& inputs() const { return inputs_; }
  [[nodiscard]] std::uint64_t KeptFrames() const { return kept_.size(); }
  [[nodiscard]] std::uint64_t KeptBeacons() const { return keptBeacons_; }
  // Kept frames without a reception time: they come first.
  [[nodiscard]] std::uint64_t UntimedFrames() const { return untimed_; }

  // The merged log: the frames without a reception time, then every other
  // frame after a binary time stamp of its own. False when writing failed.
  bool WriteLog(AtomicFileWriter& writer) const;
  // One CSV line per kept beacon: reception time, on-board time, the
  // stations that heard it and the spread of their reception times.
  bool WriteReport(AtomicFileWriter& writer) const;

 private:
  struct Entry {
    std::int64_t millis;  // ReceptionStamp::kNoTime: none
    std::uint64_t offset;
    std::uint32_t length;
    std::uint32_t input;
  };
  struct Hearing {  // a dropped duplicate
    std::uint32_t kept;
    std::uint32_t input;
    std::int64_t millis;
  };
  static constexpr std::uint32_t kSeveralInputs = UINT32_MAX;

  void BeginInput(std::string name, std::string station);
  void OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length,
                   const StampInForce& stamp) override;
  [[nodiscard]] std::string_view BeaconKey(const Entry& entry) const;

  std::int64_t windowMillis_;
  std::vector<MergeInputSummary> inputs_;
  std::size_t current_ = 0;  // the input being read
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> arena_;
  // The stamp of the frame before, read once per stamp.
  std::uint64_t lastSerial_ = 0;
  std::int64_t lastMillis_ = ReceptionStamp::kNoTime;

  std::vector<std::uint32_t> kept_;   // entries in the order written
  std::vector<std::uint32_t> owner_;  // per kept frame: its only input, or kSeveralInputs
  std::vector<Hearing> hearings_;
  std::uint64_t keptBeacons_ = 0;
  std::uint64_t untimed_ = 0;
};

}  // namespace vornel
