#include "alarms/alarm_tracker.hpp"

namespace vornel {
namespace {

constexpr std::uint8_t kLevelMask = 0x03;

LimitLevel LevelOf(std::uint8_t code) { return static_cast<LimitLevel>(code & kLevelMask); }
std::size_t SideIndex(AlarmSide side) { return side == AlarmSide::High ? 1 : 0; }

}  // namespace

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
}

bool AlarmTracker::WithinGap(const Alarm& returned, std::int64_t millis) const {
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

  if (open_[c] && (code == kInside || side != alarms_[*open_[c]].side)) {
    Alarm& alarm = alarms_[*open_[c]];
    alarm.active = false;
    alarm.returnMillis = millis;
    returned_[c][SideIndex(alarm.side)] = *open_[c];
    tell(AlarmEventKind::Return, alarm.level, *open_[c]);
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
      alarms_[*returned].active = true;
    } else {
      alarms_.push_back(
          {channel, side, level, true, record, record, millis, millis, value, 0, ReceptionStamp::kNoTime});
      alarmCodes_.push_back(static_cast<std::uint8_t>((code & kHighSide) | (code & kCritical)));
      open_[c] = alarms_.size() - 1;
      tell(AlarmEventKind::Open, level, *open_[c]);
    }
  }

  Alarm& alarm = alarms_[*open_[c]];
  Continue(alarm, value, record, millis);
  if (level == LimitLevel::Critical && alarm.level == LimitLevel::Warning) {
    alarm.level = LimitLevel::Critical;
    alarmCodes_[*open_[c]] |= kCritical;
    tell(AlarmEventKind::Critical, LimitLevel::Critical, *open_[c]);
  }
}

}  // namespace vornel
