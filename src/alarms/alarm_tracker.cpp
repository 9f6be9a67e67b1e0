#include "alarms/alarm_tracker.hpp"

namespace vornel {
namespace {

constexpr std::uint8_t kLevelMask = 0x03;
constexpr std::uint8_t kHighSide = 0x04;

LimitLevel LevelOf(std::uint8_t code) { return static_cast<LimitLevel>(code & kLevelMask); }
AlarmSide SideOf(std::uint8_t code) { return (code & kHighSide) != 0 ? AlarmSide::High : AlarmSide::Low; }
std::size_t SideIndex(AlarmSide side) { return side == AlarmSide::High ? 1 : 0; }

// Whether `value` is worse than `worst` for an alarm on `side`.
bool Worse(AlarmSide side, double value, double worst) {
  return side == AlarmSide::Low ? value < worst : value > worst;
}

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
    // One raw byte gives one value: its crossing is worked out once.
    for (int raw = 0; raw < 256; ++raw) {
      crossings_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(raw)] =
          CrossingCode(bounds, ChannelValue(channel, static_cast<std::uint8_t>(raw)));
    }
  }
}

void AlarmTracker::Clear() {
  alarms_.clear();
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
  const double value = ChannelValue(channel, raw);
  const auto tell = [&](AlarmEventKind kind, LimitLevel level, std::size_t alarm) {
    if (events != nullptr) {
      events->push_back({kind, level, channel, value, record, millis, alarm});
    }
  };

  if (open_[c] && (code == kInside || SideOf(code) != alarms_[*open_[c]].side)) {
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

  const AlarmSide side = SideOf(code);
  const LimitLevel level = LevelOf(code);
  if (!open_[c]) {
    const std::optional<std::size_t> returned = returned_[c][SideIndex(side)];
    if (returned && WithinGap(alarms_[*returned], millis)) {
      open_[c] = returned;  // a flicker: the same alarm, silently active again
      alarms_[*returned].active = true;
    } else {
      alarms_.push_back(
          {channel, side, level, true, record, record, millis, millis, value, 0, ReceptionStamp::kNoTime});
      open_[c] = alarms_.size() - 1;
      tell(AlarmEventKind::Open, level, *open_[c]);
    }
  }

  Alarm& alarm = alarms_[*open_[c]];
  alarm.lastRecord = record;
  alarm.lastMillis = millis;
  ++alarm.records;
  if (Worse(side, value, alarm.worstValue)) {
    alarm.worstValue = value;
  }
  if (level == LimitLevel::Critical && alarm.level == LimitLevel::Warning) {
    alarm.level = LimitLevel::Critical;
    tell(AlarmEventKind::Critical, LimitLevel::Critical, *open_[c]);
  }
}

}  // namespace vornel
