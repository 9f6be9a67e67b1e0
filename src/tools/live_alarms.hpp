#pragma once

// vornel-live's alarms: its options (--limits, --alarm-command,
// --alarm-arg, --gap) and the record sink that turns the beacons heard into
// alarm events, told on stderr and to the alarm program.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "alarm_program/alarm_program.hpp"
#include "alarm_program/return_clock.hpp"
#include "alarms/alarm_tracker.hpp"
#include "config/limits_file.hpp"
#include "kiss/record_sink.hpp"

namespace vornel {

struct LiveAlarmOptions {
  std::optional<std::filesystem::path> limitsFile;  // none: looked up as the window does
  std::string program;                              // --alarm-command; empty: none
  std::vector<std::string> arguments;               // each --alarm-arg, in order
  std::int64_t gapMinutes = kDefaultGapMinutes;
};

// What is wrong with the options as a whole; empty when nothing is.
std::string CheckLiveAlarmOptions(const LiveAlarmOptions& options);

// The limits vornel-live raises alarms by: --limits FILE, else limits.ini
// looked up as the window does (none found: no alarms). `error` is set where
// the station would run deaf: the file named or found cannot be read, or
// --alarm-command has no limits to run on. Line problems go to stderr.
struct LiveLimits {
  LimitsTable limits{};
  std::string error;
};
LiveLimits LoadLiveLimits(const LiveAlarmOptions& options);

// Hands every beacon on to `next` (may be null), then takes it into the
// alarms: records counted from 1, in the order they arrive. Each event goes
// to stderr as an ALARM line and starts the alarm program; a return once it
// has held for the gap on this machine's clock (or a record that late came).
class LiveAlarms final : public RecordSink {
 public:
  LiveAlarms(const LiveAlarmOptions& options, const LimitsTable& limits, RecordSink* next);

  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override;
  [[nodiscard]] const AlarmProgram& Program() const { return program_; }
  [[nodiscard]] const AlarmTracker& Tracker() const { return tracker_; }
  // The events told, by AlarmEventKind: open, critical, return.
  [[nodiscard]] const std::array<std::uint64_t, 3>& ToldEvents() const { return told_; }

 private:
  void Tell(const std::vector<AlarmEvent>& events);

  RecordSink* next_;
  std::int64_t gapMillis_;
  AlarmTracker tracker_;
  AlarmProgram program_;
  ReturnClock returns_;
  std::int32_t records_ = 0;
  std::vector<AlarmEvent> events_;
  std::array<std::uint64_t, 3> told_{};
};

}  // namespace vornel
