#pragma once

// The alarms room: limit crossings turned into alarms an operator can list,
// acknowledge and be told of.
//
//   records in order of reception time -> AlarmTracker (one record at a
//   time: opens, raises, returns and re-opens alarms, and says so as
//   AlarmEvents) -> AlarmList (alarm_list.hpp: a store's records, appends
//   and recomputations) -> texts, program arguments and the alarms CSV
//   (alarm_text.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "config/gap_default.hpp"
#include "config/limits_file.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/reception_time.hpp"

namespace vornel {

enum class AlarmSide : std::uint8_t { Low, High };

inline constexpr std::int64_t kMinuteMillis = 60'000;

enum class AlarmState : std::uint8_t {
  Active,     // outside its limits
  Returning,  // back inside, not yet for the gap: it may re-open silently
  Returned,   // back inside for the gap (or at the end of the records)
};

// One alarm: a channel outside its limits on one side, from its first
// record outside to its last (across re-openings).
struct Alarm {
  int channel = 0;
  AlarmSide side = AlarmSide::High;
  LimitLevel level = LimitLevel::Warning;  // the highest reached; never back to warning
  AlarmState state = AlarmState::Active;
  std::int32_t firstRecord = 0;
  std::int32_t lastRecord = 0;
  std::int64_t firstMillis = ReceptionStamp::kNoTime;  // kNoTime: the record has no time
  std::int64_t lastMillis = ReceptionStamp::kNoTime;
  double worstValue = 0;     // the lowest value of a low alarm, the highest of a high one
  std::int64_t records = 0;  // records outside
  // The latest return: its first record back inside, that record's time and value.
  std::int32_t returnRecord = 0;
  std::int64_t returnMillis = ReceptionStamp::kNoTime;
  double returnValue = 0;

  // Returning counts as active: it has not stayed back for the gap.
  [[nodiscard]] bool Active() const { return state != AlarmState::Returned; }
};

enum class AlarmEventKind : std::uint8_t {
  Open,       // a new alarm; its first record outside
  Critical,   // a warning alarm raised to critical by this record
  Return,     // back inside all of the channel's limits for the gap: names the first record inside
  Returning,  // back inside, not told: a live watch confirms it once the gap has passed on its clock
};

// Whether an operator is told of the event (a line, a notification, the
// alarm program): every kind but Returning.
[[nodiscard]] constexpr bool IsToldEvent(AlarmEventKind kind) { return kind != AlarmEventKind::Returning; }

// What happened, with the record that told it.
struct AlarmEvent {
  AlarmEventKind kind = AlarmEventKind::Open;
  LimitLevel level = LimitLevel::Warning;  // Open: the record's; else the alarm's highest
  int channel = 0;
  double value = 0;  // the record's value of the channel
  std::int32_t record = 0;
  std::int64_t millis = ReceptionStamp::kNoTime;
  std::size_t alarm = 0;  // index in Alarms()
};

// The rule, one record at a time, in the order the caller decides (of
// reception time). Per channel with limits: the first record outside opens
// an alarm; while it is open its last record, worst value and count follow,
// and a critical value raises a warning alarm to critical; the first record
// inside all of the channel's limits returns it. A crossing on the same
// channel and side at most the gap after a return re-opens that alarm
// silently (where either record has no time, no gap can be told and it
// re-opens too); one on the other side while open returns the alarm and
// opens the other side's.
//
// Open and Critical are told at once. A return is told once it has held:
// when a record comes more than the gap after it (before that record's own
// events), when the caller confirms it (a live watch, the gap having passed
// on its clock), or at Finish (the end of a file). A flicker around a limit
// is thus one alarm with one return.
class AlarmTracker {
 public:
  AlarmTracker() : AlarmTracker(LimitsTable{}, kDefaultGapMinutes * kMinuteMillis) {}
  AlarmTracker(const LimitsTable& limits, std::int64_t gapMillis);

  // Whether any channel has a limit; without one Take does nothing.
  [[nodiscard]] bool HasLimits() const { return !limitedChannels_.empty(); }
  // Record `record` with reception time `millis` (kNoTime: none) and its 28
  // data bytes; its events, if any, are appended to `events` (may be null).
  void Take(std::int32_t record, std::int64_t millis, const std::uint8_t* data,
            std::vector<AlarmEvent>* events) {
    if (millis != ReceptionStamp::kNoTime && millis > confirmAfter_) {
      ConfirmHeldReturns(millis, events);
    }
    for (const int channel : limitedChannels_) {
      const auto c = static_cast<std::size_t>(channel);
      const std::uint8_t raw = data[ChannelOffset(channel)];
      const std::uint8_t code = crossings_[c][raw];
      if (code == kInside && !open_[c]) {
        continue;
      }
      // The common case of an open alarm: one more record on its side, no higher level.
      if (open_[c] && code != kInside && (code & kHighSide) == (alarmCodes_[*open_[c]] & kHighSide) &&
          (code & kCritical & ~alarmCodes_[*open_[c]]) == 0) {
        Continue(alarms_[*open_[c]], values_[c][raw], record, millis);
        continue;
      }
      TakeChannel(channel, raw, record, millis, events);
    }
  }
  // Tells the return of alarm `alarm` whose first record back inside was
  // `returnRecord`, if it is still returning from that record.
  void ConfirmReturn(std::size_t alarm, std::int32_t returnRecord, std::vector<AlarmEvent>* events);
  // The end of the records: every return still pending is told.
  void Finish(std::vector<AlarmEvent>* events);
  // Every alarm, in the order they opened.
  [[nodiscard]] const std::vector<Alarm>& Alarms() const { return alarms_; }
  // Forgets every alarm; the limits and the gap stay.
  void Clear();

 private:
  // A channel's raw byte: inside, or the level and side it crosses.
  static constexpr std::uint8_t kInside = 0;
  static constexpr std::uint8_t kCritical = 0x02;  // LimitLevel::Critical; 0x01 is a warning
  static constexpr std::uint8_t kHighSide = 0x04;
  static void Continue(Alarm& alarm, double value, std::int32_t record, std::int64_t millis) {
    alarm.lastRecord = record;
    alarm.lastMillis = millis;
    ++alarm.records;
    if (alarm.side == AlarmSide::Low ? value < alarm.worstValue : value > alarm.worstValue) {
      alarm.worstValue = value;
    }
  }
  static std::uint8_t CrossingCode(const ChannelLimits& limits, double value);
  void TakeChannel(int channel, std::uint8_t raw, std::int32_t record, std::int64_t millis,
                   std::vector<AlarmEvent>* events);
  [[nodiscard]] bool WithinGap(const Alarm& returned, std::int64_t millis) const;
  // Tells the pending returns more than the gap before `millis`.
  void ConfirmHeldReturns(std::int64_t millis, std::vector<AlarmEvent>* events);
  void Confirm(std::size_t alarm, std::vector<AlarmEvent>* events);
  void StopPending(std::size_t alarm);
  void UpdateConfirmAfter();

  std::int64_t gapMillis_;
  std::vector<int> limitedChannels_;
  std::array<std::array<std::uint8_t, 256>, kChannelCount> crossings_{};
  std::array<std::array<double, 256>, kChannelCount> values_{};
  std::vector<Alarm> alarms_;
  // Per alarm: its side as kHighSide or 0, and kCritical once critical.
  std::vector<std::uint8_t> alarmCodes_;
  std::array<std::optional<std::size_t>, kChannelCount> open_{};
  // Per channel, per side: the latest alarm that returned.
  std::array<std::array<std::optional<std::size_t>, 2>, kChannelCount> returned_{};
  // The returning alarms, in the order they returned; a record after
  // confirmAfter_ confirms some of them (none pending or timed: the largest time).
  std::vector<std::size_t> pending_;
  std::int64_t confirmAfter_ = std::numeric_limits<std::int64_t>::max();
};

// The returns a live watch confirms by its clock: each Returning event is
// due the gap after it arrived; a later return of the same alarm replaces it
// (ConfirmReturn ignores one that re-opened since).
class ReturnSchedule {
 public:
  struct Due {
    std::size_t alarm = 0;
    std::int32_t returnRecord = 0;
  };
  void Add(const AlarmEvent& returning, std::int64_t dueMillis) {
    pending_.push_back({{returning.alarm, returning.record}, dueMillis});
  }
  // The returns due at `nowMillis`, in the order they came; they leave the schedule.
  std::vector<Due> TakeDue(std::int64_t nowMillis);
  // The earliest due time; none when nothing waits.
  [[nodiscard]] std::optional<std::int64_t> NextDueMillis() const;
  void Clear() { pending_.clear(); }

 private:
  struct Entry {
    Due due;
    std::int64_t dueMillis = 0;
  };
  std::vector<Entry> pending_;
};

}  // namespace vornel
