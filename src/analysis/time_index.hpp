#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/record_store.hpp"

namespace vornel {

// What the horizontal axis of a chart counts.
enum class TimeAxis : std::uint8_t {
  Reception,    // reception time, UTC, in milliseconds since 1970
  OnBoard,      // the on-board clock, in milliseconds since 1970 (from its 2000 epoch)
  RecordNumber  // the record's index in the store
};

// The records of a store ordered by an axis value, the value kept beside each
// record's index and stored slot (20 bytes a record, the data not copied:
// the index shares the store's chunks). Records without a value on the axis are
// counted as skipped. Appends in order cost a copy of their keys; a tail that
// comes out of order is sorted and merged in.
class TimeIndex {
 public:
  explicit TimeIndex(TimeAxis axis = TimeAxis::Reception) : axis_(axis) {}

  [[nodiscard]] TimeAxis axis() const { return axis_; }
  // Takes records `first` to `last` of `store` (indices from 1).
  void Append(const RecordStore& store, std::int32_t first, std::int32_t last);
  // Takes every record of `store` the index has not seen yet.
  void CatchUp(const RecordStore& store);
  void Clear();

  // Entries from 0 in axis order; ties stay in store order.
  [[nodiscard]] std::size_t size() const { return xs_.size(); }
  [[nodiscard]] bool empty() const { return xs_.empty(); }
  [[nodiscard]] const std::vector<double>& Xs() const { return xs_; }
  [[nodiscard]] double X(std::size_t position) const { return xs_[position]; }
  [[nodiscard]] std::int32_t Record(std::size_t position) const { return records_[position]; }
  // The stored bytes of the record at `position`, read without a lookup.
  [[nodiscard]] const BeaconData& Data(std::size_t position) const { return slots_[position]->data; }
  [[nodiscard]] std::int64_t SkippedCount() const { return skipped_; }
  [[nodiscard]] std::int32_t SeenCount() const { return seen_; }
  // The entries before this position kept their place through the last
  // Append: what was worked out from them still holds.
  [[nodiscard]] std::size_t ChangedFrom() const { return changedFrom_; }

  // The first entry at or after `x`.
  [[nodiscard]] std::size_t LowerBound(double x) const;
  // The first entry after `x`.
  [[nodiscard]] std::size_t UpperBound(double x) const;
  // The entry whose value lies nearest `x` (the earlier on a tie); none when empty.
  [[nodiscard]] std::optional<std::size_t> Nearest(double x) const;
  // The entry of store record `record`; none when it has no value on the axis.
  [[nodiscard]] std::optional<std::size_t> PositionOf(const RecordStore& store, std::int32_t record) const;

 private:
  TimeAxis axis_;
  std::vector<double> xs_;
  std::vector<std::int32_t> records_;
  std::vector<const RecordSlot*> slots_;
  std::vector<std::shared_ptr<const RecordChunk>> chunks_;  // keep the slots alive
  std::int64_t skipped_ = 0;
  std::int32_t seen_ = 0;  // store records taken so far
  std::size_t changedFrom_ = 0;
};

// The axis value of a record of `store`; none when it has none (a record
// without reception time on the reception axis).
std::optional<double> AxisValue(const RecordStore& store, std::int32_t record, TimeAxis axis);
// The same for a stored slot of `chunk` that is record `record`.
std::optional<double> AxisValue(const RecordSlot& slot, const RecordChunk& chunk, std::int32_t record,
                                TimeAxis axis);

}  // namespace vornel
