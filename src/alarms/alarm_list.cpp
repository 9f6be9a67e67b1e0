#include "alarms/alarm_list.hpp"

#include <algorithm>
#include <utility>

namespace vornel {

void AlarmList::SetRule(const RecordStore& store, const LimitsTable& limits, std::int64_t gapMillis) {
  tracker_ = AlarmTracker(limits, gapMillis);
  Recompute(store);
}

void AlarmList::ForgetSeen() {
  tracker_.Clear();
  seen_ = 0;
  newestMillis_ = ReceptionStamp::kNoTime;
  untimedSeen_ = false;
}

void AlarmList::Reset() { ForgetSeen(); }

bool AlarmList::TakeInOrder(const RecordStore& store, std::int32_t first, std::int32_t last,
                            std::vector<AlarmEvent>* events) {
  std::int32_t record = first;
  for (const ChunkRange& range : store.Ranges(first, last)) {
    const RecordChunk& chunk = *range.chunk;
    for (std::size_t i = range.begin; i < range.end; ++i, ++record) {
      const RecordSlot& slot = chunk.Slot(i);
      const std::int64_t millis = chunk.Millis(slot.stamp);
      if (millis == ReceptionStamp::kNoTime) {
        untimedSeen_ = true;
      } else if (untimedSeen_ || millis < newestMillis_) {
        return false;  // it belongs before records already taken
      } else {
        newestMillis_ = millis;
      }
      tracker_.Take(record, millis, slot.data.data(), events);
      seen_ = record;
    }
  }
  return true;
}

AlarmAppend AlarmList::Append(const RecordStore& store, std::int32_t first, std::int32_t last) {
  AlarmAppend result;
  if (!tracker_.HasLimits()) {
    seen_ = std::max(seen_, last);
    return result;
  }
  if (first != seen_ + 1 || !TakeInOrder(store, first, last, &result.events)) {
    Recompute(store);
    result = AlarmAppend{{}, true};
  }
  return result;
}

void AlarmList::Recompute(const RecordStore& store) {
  ForgetSeen();
  const std::int32_t count = store.RecordCount();
  if (!tracker_.HasLimits() || count == 0) {
    seen_ = count;
    return;
  }
  // Logs opened in time order need no sort: the common case costs one pass.
  if (TakeInOrder(store, 1, count, nullptr)) {
    return;
  }
  ForgetSeen();
  std::vector<std::pair<std::int64_t, std::int32_t>> timed;
  std::vector<std::int32_t> untimed;
  std::int32_t record = 1;
  for (const ChunkRange& range : store.Ranges(1, count)) {
    for (std::size_t i = range.begin; i < range.end; ++i, ++record) {
      const std::int64_t millis = range.chunk->Millis(range.chunk->Slot(i).stamp);
      if (millis == ReceptionStamp::kNoTime) {
        untimed.push_back(record);
      } else {
        timed.emplace_back(millis, record);
      }
    }
  }
  // Equal times keep store order: the pairs sort by record second.
  std::sort(timed.begin(), timed.end());
  for (const auto& [millis, timedRecord] : timed) {
    tracker_.Take(timedRecord, millis, store.Data(timedRecord).data(), nullptr);
  }
  for (const std::int32_t untimedRecord : untimed) {
    tracker_.Take(untimedRecord, ReceptionStamp::kNoTime, store.Data(untimedRecord).data(), nullptr);
  }
  seen_ = count;
  newestMillis_ = timed.empty() ? ReceptionStamp::kNoTime : timed.back().first;
  untimedSeen_ = !untimed.empty();
}

}  // namespace vornel
