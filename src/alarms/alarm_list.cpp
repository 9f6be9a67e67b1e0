#include "alarms/alarm_list.hpp"

#include <algorithm>
#include <utility>

namespace vornel {
namespace {

// Logs are each in time order: the records come as a few sorted runs,
// merged pairwise (stable, as the pairs also compare by record) in
// O(n log runs) rather than sorted whole.
void SortByTime(std::vector<std::pair<std::int64_t, std::int32_t>>& timed) {
  std::vector<std::size_t> runs{0};
  for (std::size_t i = 1; i < timed.size(); ++i) {
    if (timed[i] < timed[i - 1]) {
      runs.push_back(i);
    }
  }
  runs.push_back(timed.size());
  while (runs.size() > 2) {
    std::vector<std::size_t> merged{0};
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
      const auto begin = timed.begin();
      if (k + 2 < runs.size()) {
        std::inplace_merge(begin + static_cast<std::ptrdiff_t>(runs[k]),
                           begin + static_cast<std::ptrdiff_t>(runs[k + 1]),
                           begin + static_cast<std::ptrdiff_t>(runs[k + 2]));
        merged.push_back(runs[k + 2]);
      } else {
        merged.push_back(runs[k + 1]);
      }
    }
    runs = std::move(merged);
  }
}

}  // namespace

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
  // Out of order: the timed records sorted by time (store order on equal
  // times), each with its slot, then the untimed ones in store order.
  std::vector<std::pair<std::int64_t, std::int32_t>> timed;
  std::vector<std::int32_t> untimed;
  std::vector<const RecordSlot*> slots;
  slots.reserve(static_cast<std::size_t>(count));
  timed.reserve(static_cast<std::size_t>(count));
  std::int32_t record = 1;
  for (const ChunkRange& range : store.Ranges(1, count)) {
    for (std::size_t i = range.begin; i < range.end; ++i, ++record) {
      const RecordSlot& slot = range.chunk->Slot(i);
      slots.push_back(&slot);
      const std::int64_t millis = range.chunk->Millis(slot.stamp);
      if (millis == ReceptionStamp::kNoTime) {
        untimed.push_back(record);
      } else {
        timed.emplace_back(millis, record);
      }
    }
  }
  SortByTime(timed);
  const auto data = [&slots](std::int32_t at) {
    return slots[static_cast<std::size_t>(at - 1)]->data.data();
  };
  for (const auto& [millis, timedRecord] : timed) {
    tracker_.Take(timedRecord, millis, data(timedRecord), nullptr);
  }
  for (const std::int32_t untimedRecord : untimed) {
    tracker_.Take(untimedRecord, ReceptionStamp::kNoTime, data(untimedRecord), nullptr);
  }
  seen_ = count;
  newestMillis_ = timed.empty() ? ReceptionStamp::kNoTime : timed.back().first;
  untimedSeen_ = !untimed.empty();
}

}  // namespace vornel
