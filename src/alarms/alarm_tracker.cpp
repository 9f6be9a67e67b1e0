/*
 * Follows the raw values of each channel that has limits, record by record, and keeps one Alarm
 * per stay beyond a bound. open_ holds a channel's active alarm, returned_ the last alarm per side
 * that went back inside, and pending_ those returns not yet confirmed. A return is first
 * Returning; crossing on the same side within gapMillis_ makes the same alarm active again without
 * an event, while confirmation by a later record past the gap, by ConfirmReturn or by Finish marks
 * it Returned and tells a Return event. The value and crossing code of all 256 raw bytes are
 * worked out once in the constructor. ReturnSchedule lists due times for confirming returns by
 * clock.
 */
#include "alarms/alarm_tracker.hpp"

#include <algorithm>
#include <utility>

namespace vornel {
namespace {

// LevelOf keeps only the bits under this mask, dropping the side and critical flags.
constexpr std::uint8_t kLevelMask = 0x03;

LimitLevel LevelOf(std::uint8_t code) { return static_cast<LimitLevel>(code & kLevelMask); }
std::size_t SideIndex(AlarmSide side) { return side == AlarmSide::High ? 1 : 0; }

}  // namespace

// Normal gives kInside; otherwise the level bits, plus kHighSide unless the value lies below the
// low bound of that same level. If, with warnLow 10, a value of 9 is classed Warning, low is true
// and the code is the Warning level alone.
std::uint8_t AlarmTracker::CrossingCode(const ChannelLimits& limits, double value) {
  const LimitLevel level = limits.Classify(value);
  if (level == LimitLevel::Normal) {
    return kInside;
  }
  // The side of the bound the level comes from.
  const bool low = level == LimitLevel::Critical ? (limits.critLow && value < *limits.critLow)
                                                 : (limits.warnLow && value < *limits.warnLow);
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(level) | (low ? 0 : kHighSide));
}

AlarmTracker::AlarmTracker(const LimitsTable& limits, std::int64_t gapMillis) : gapMillis_(gapMillis) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const ChannelLimits& bounds = limits[static_cast<std::size_t>(channel)];
    // Channels without any bound get no table rows and are not listed in limitedChannels_.
    if (!bounds.Any()) {
      continue;
    }
    limitedChannels_.push_back(channel);
    // One raw byte gives one value: its value and crossing are worked out once.
    for (int raw = 0; raw < 256; ++raw) {
      const double value = ChannelValue(channel, static_cast<std::uint8_t>(raw));
      values_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(raw)] = value;
      crossings_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(raw)] =
          CrossingCode(bounds, value);
    }
  }
}

void AlarmTracker::Clear() {
  alarms_.clear();
  alarmCodes_.clear();
  open_.fill(std::nullopt);
  for (auto& sides : returned_) {
    sides.fill(std::nullopt);
  }
  pending_.clear();
  // The largest int64 stands for no timed return waiting.
  confirmAfter_ = std::numeric_limits<std::int64_t>::max();
}

void AlarmTracker::UpdateConfirmAfter() {
  // Worked from scratch over pending_; untimed returns never set it. Returns at 1000 and 4000 with
  // a gap of 3000 give 4000.
  confirmAfter_ = std::numeric_limits<std::int64_t>::max();
  for (const std::size_t alarm : pending_) {
    const std::int64_t returned = alarms_[alarm].returnMillis;
    if (returned != ReceptionStamp::kNoTime) {
      confirmAfter_ = std::min(confirmAfter_, returned + gapMillis_);
    }
  }
}

void AlarmTracker::StopPending(std::size_t alarm) {
  // Removing an alarm may remove the earliest due return, so the time is worked out again.
  pending_.erase(std::remove(pending_.begin(), pending_.end(), alarm), pending_.end());
  UpdateConfirmAfter();
}

void AlarmTracker::Confirm(std::size_t alarm, std::vector<AlarmEvent>* events) {
  Alarm& returned = alarms_[alarm];
  returned.state = AlarmState::Returned;
  // With no events vector, as during a recomputation, the state changes but nothing is told.
  if (events != nullptr) {
    events->push_back({AlarmEventKind::Return, returned.level, returned.channel, returned.returnValue,
                       returned.returnRecord, returned.returnMillis, alarm});
  }
}

void AlarmTracker::ConfirmHeldReturns(std::int64_t millis, std::vector<AlarmEvent>* events) {
  std::vector<std::size_t> still;
  for (const std::size_t alarm : pending_) {
    const std::int64_t returned = alarms_[alarm].returnMillis;
    // Strictly past the gap: returned at 1000 with gap 3000, a record at 4000 leaves it pending
    // and one at 4001 confirms it, matching WithinGap, under which a crossing at 4000 still
    // reactivates it.
    if (returned != ReceptionStamp::kNoTime && millis - returned > gapMillis_) {
      Confirm(alarm, events);
    } else {
      still.push_back(alarm);
    }
  }
  pending_ = std::move(still);
  UpdateConfirmAfter();
}

void AlarmTracker::ConfirmReturn(std::size_t alarm, std::int32_t returnRecord,
                                 std::vector<AlarmEvent>* events) {
  // A stale request does nothing: the alarm must still be Returning from that same record, so one
  // that became active and returned again is not confirmed early. The size check also covers a
  // list cleared since.
  if (alarm < alarms_.size() && alarms_[alarm].state == AlarmState::Returning &&
      alarms_[alarm].returnRecord == returnRecord) {
    Confirm(alarm, events);
    StopPending(alarm);
  }
}

void AlarmTracker::Finish(std::vector<AlarmEvent>* events) {
  // At the end of the records every pending return is confirmed, untimed ones too, whatever its
  // time.
  for (const std::size_t alarm : pending_) {
    Confirm(alarm, events);
  }
  pending_.clear();
  confirmAfter_ = std::numeric_limits<std::int64_t>::max();
}

bool AlarmTracker::WithinGap(const Alarm& returned, std::int64_t millis) const {
  // Missing time on either side counts as within the gap, so after an untimed return a new
  // crossing on that side always reactivates the alarm.
  if (millis == ReceptionStamp::kNoTime || returned.returnMillis == ReceptionStamp::kNoTime) {
    return true;
  }
  return millis - returned.returnMillis <= gapMillis_;
}

void AlarmTracker::TakeChannel(int channel, std::uint8_t raw, std::int32_t record, std::int64_t millis,
                               std::vector<AlarmEvent>* events) {
  const auto c = static_cast<std::size_t>(channel);
  const std::uint8_t code = crossings_[c][raw];
  const double value = values_[c][raw];
  const auto tell = [&](AlarmEventKind kind, LimitLevel level, std::size_t alarm) {
    if (events != nullptr) {
      events->push_back({kind, level, channel, value, record, millis, alarm});
    }
  };
  const AlarmSide side = (code & kHighSide) != 0 ? AlarmSide::High : AlarmSide::Low;

  // The open alarm ends when the value is back inside or has crossed to the other side; on a side
  // change the code below then opens or reactivates an alarm on the new side in the same record.
  if (open_[c] && (code == kInside || side != alarms_[*open_[c]].side)) {
    Alarm& alarm = alarms_[*open_[c]];
    alarm.state = AlarmState::Returning;
    alarm.returnRecord = record;
    alarm.returnMillis = millis;
    alarm.returnValue = value;
    // Kept per side, so a later crossing on that side can reactivate this alarm instead of opening
    // a new one.
    returned_[c][SideIndex(alarm.side)] = *open_[c];
    pending_.push_back(*open_[c]);
    if (millis != ReceptionStamp::kNoTime) {
      confirmAfter_ = std::min(confirmAfter_, millis + gapMillis_);
    }
    tell(AlarmEventKind::Returning, alarm.level, *open_[c]);
    open_[c].reset();
  }
  if (code == kInside) {
    return;
  }

  const LimitLevel level = LevelOf(code);
  if (!open_[c]) {
    const std::optional<std::size_t> returned = returned_[c][SideIndex(side)];
    if (returned && WithinGap(alarms_[*returned], millis)) {
      open_[c] = returned;  // a flicker: the same alarm, silently active again
      // A Returned alarm has left pending_ already; only a Returning one must be taken out.
      if (alarms_[*returned].state == AlarmState::Returning) {
        StopPending(*returned);
      }
      alarms_[*returned].state = AlarmState::Active;
    } else {
      alarms_.push_back({channel, side, level, AlarmState::Active, record, record, millis, millis, value, 0});
      // alarmCodes_ stays parallel to alarms_, one entry each, keeping the side and critical bits.
      alarmCodes_.push_back(static_cast<std::uint8_t>((code & kHighSide) | (code & kCritical)));
      open_[c] = alarms_.size() - 1;
      tell(AlarmEventKind::Open, level, *open_[c]);
    }
  }

  Alarm& alarm = alarms_[*open_[c]];
  Continue(alarm, value, record, millis);
  // An alarm only rises from Warning to Critical, told once; it never goes back to Warning.
  if (level == LimitLevel::Critical && alarm.level == LimitLevel::Warning) {
    alarm.level = LimitLevel::Critical;
    alarmCodes_[*open_[c]] |= kCritical;
    tell(AlarmEventKind::Critical, LimitLevel::Critical, *open_[c]);
  }
}

std::vector<ReturnSchedule::Due> ReturnSchedule::TakeDue(std::int64_t nowMillis) {
  std::vector<Due> due;
  std::vector<Entry> still;
  for (const Entry& entry : pending_) {
    // Entries due now or earlier go out in their stored order; the rest stay.
    if (entry.dueMillis <= nowMillis) {
      due.push_back(entry.due);
    } else {
      still.push_back(entry);
    }
  }
  pending_ = std::move(still);
  return due;
}

std::optional<std::int64_t> ReturnSchedule::NextDueMillis() const {
  std::optional<std::int64_t> next;
  for (const Entry& entry : pending_) {
    // A linear scan for the earliest; none when nothing waits.
    next = next ? std::min(*next, entry.dueMillis) : entry.dueMillis;
  }
  return next;
}

}  // namespace vornel
