#pragma once

#include <cstdint>
#include <vector>

#include "alarms/alarm_tracker.hpp"
#include "store/record_store.hpp"

namespace vornel {

// What an append did to the alarm list.
struct AlarmAppend {
  std::vector<AlarmEvent> events;  // the appended records' events, in order (Returning ones too)
  bool recomputed = false;         // the list was worked out again: no events
};

// The alarms of a store's records, taken in order of reception time, records
// without a time after the timed ones in store order. Each record is looked
// at once: appends newer than every record seen continue the list; an
// append older than that (a log added out of order) recomputes it from the
// start, as do new limits or a new gap. A recomputation tells no events.
// Without limits an append costs nothing per record.
class AlarmList {
 public:
  AlarmList() = default;
  AlarmList(const LimitsTable& limits, std::int64_t gapMillis) : tracker_(limits, gapMillis) {}

  // New limits or gap: the list is recomputed over the store's records.
  void SetRule(const RecordStore& store, const LimitsTable& limits, std::int64_t gapMillis);
  // Records `first` to `last` of `store` (indices from 1) were appended.
  AlarmAppend Append(const RecordStore& store, std::int32_t first, std::int32_t last);
  // Every record of `store` again, from the start.
  void Recompute(const RecordStore& store);
  // The store was emptied.
  void Reset();
  // A live watch confirms a return (AlarmTracker::ConfirmReturn); its
  // Return event goes to `events`.
  void ConfirmReturn(std::size_t alarm, std::int32_t returnRecord, std::vector<AlarmEvent>* events) {
    tracker_.ConfirmReturn(alarm, returnRecord, events);
  }
  // The records are complete (a file, a report's period): pending returns
  // are told. Further appends go on from there.
  void Finish(std::vector<AlarmEvent>* events) { tracker_.Finish(events); }

  [[nodiscard]] const std::vector<Alarm>& Alarms() const { return tracker_.Alarms(); }
  [[nodiscard]] bool HasLimits() const { return tracker_.HasLimits(); }

 private:
  // Takes records `first` to `last` in store order while they keep time
  // order; false at the first that does not (the ones before it taken).
  bool TakeInOrder(const RecordStore& store, std::int32_t first, std::int32_t last,
                   std::vector<AlarmEvent>* events);
  void ForgetSeen();

  AlarmTracker tracker_;
  std::int32_t seen_ = 0;  // records taken, from the store's first
  std::int64_t newestMillis_ = ReceptionStamp::kNoTime;
  bool untimedSeen_ = false;
};

}  // namespace vornel
