/*
 * Maps store records onto a chart axis and keeps them sorted by value in three parallel vectors of
 * value, record number and stored slot. Append walks the store's chunk ranges, holds each chunk so
 * the slot pointers stay valid, merges a tail that arrives out of order and records in
 * changedFrom_ the first position that moved. Lookups binary-search the sorted values.
 */
#include "analysis/time_index.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "common/date_time.hpp"

namespace vornel {
namespace {

constexpr double kMillisPerSecond = 1000.0;

}  // namespace

std::optional<double> AxisValue(const RecordSlot& slot, const RecordChunk& chunk, std::int32_t record,
                                TimeAxis axis) {
  switch (axis) {
    case TimeAxis::Reception: {
      // An empty stamp gives no value, and Append then counts the record as skipped.
      const std::optional<std::int64_t> millis = chunk.Stamp(slot.stamp).Millis();
      if (!millis) {
        return std::nullopt;
      }
      return static_cast<double>(*millis);
    }
    case TimeAxis::OnBoard:
      // On-board seconds count from 2000; adding the epoch puts them on the 1970 scale of
      // reception times, so an on-board 0 becomes 946684800000 ms.
      return (static_cast<double>(ObcSeconds(slot.data.data())) + static_cast<double>(kObcEpochUnixSeconds)) *
             kMillisPerSecond;
    case TimeAxis::RecordNumber:
      return static_cast<double>(record);
  }
  return std::nullopt;
}

std::optional<double> AxisValue(const RecordStore& store, std::int32_t record, TimeAxis axis) {
  std::optional<double> x;
  store.ForEach(record, record, [&](const RecordSlot& slot, const RecordChunk& chunk) {
    x = AxisValue(slot, chunk, record, axis);
  });
  return x;
}

void TimeIndex::Append(const RecordStore& store, std::int32_t first, std::int32_t last) {
  const std::size_t oldSize = xs_.size();
  // Room for the whole range at once, still growing by at least half.
  const std::size_t needed = oldSize + static_cast<std::size_t>(std::max(last - first + 1, 0));
  if (needed > xs_.capacity()) {
    // With capacity 1000 and 10 new records, all three vectors reserve 1500, so small appends do
    // not reallocate each time.
    const std::size_t room = std::max(needed, xs_.capacity() + xs_.capacity() / 2);
    xs_.reserve(room);
    records_.reserve(room);
    slots_.reserve(room);
  }
  std::int32_t record = first;
  for (const ChunkRange& range : store.Ranges(first, last)) {
    // Consecutive ranges of the same chunk add one reference, not one each.
    if (chunks_.empty() || chunks_.back() != range.chunk) {
      chunks_.push_back(range.chunk);
    }
    // record advances for skipped slots too, so it stays the store index of slot i.
    for (std::size_t i = range.begin; i < range.end; ++i, ++record) {
      const RecordSlot& slot = range.chunk->Slot(i);
      const std::optional<double> x = AxisValue(slot, *range.chunk, record, axis_);
      if (x) {
        xs_.push_back(*x);
        records_.push_back(record);
        slots_.push_back(&slot);
      } else {
        ++skipped_;
      }
    }
  }
  // Skipped records count as seen, so CatchUp does not read them again.
  seen_ = std::max(seen_, last);
  const auto tailBegin = static_cast<std::ptrdiff_t>(oldSize);
  if (std::is_sorted(xs_.begin() + tailBegin, xs_.end()) &&
      (oldSize == 0 || oldSize == xs_.size() || xs_[oldSize - 1] <= xs_[oldSize])) {
    changedFrom_ = oldSize;
    return;  // the usual case: the new records continue the order
  }
  // Out of order: sort by (value, record) through a permutation, then
  // merge the sorted tail in. Records only grow, so ties keep store order.
  std::vector<std::size_t> order(xs_.size() - oldSize);
  // Positions of the new entries, stably sorted by value so equal values keep rising record order.
  std::iota(order.begin(), order.end(), oldSize);
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) { return xs_[a] < xs_[b]; });
  std::size_t head = 0;
  std::vector<double> mergedXs;
  std::vector<std::int32_t> mergedRecords;
  std::vector<const RecordSlot*> mergedSlots;
  mergedXs.reserve(xs_.size());
  mergedRecords.reserve(xs_.size());
  mergedSlots.reserve(xs_.size());
  auto tail = order.begin();
  changedFrom_ = oldSize;
  while (head < oldSize || tail != order.end()) {
    // On equal values the lower record number goes first, so ties stay in store order across old
    // and new entries.
    const bool takeHead = tail == order.end() ||
                          (head < oldSize && (xs_[head] < xs_[*tail] ||
                                              (xs_[head] == xs_[*tail] && records_[head] < records_[*tail])));
    if (takeHead) {
      mergedXs.push_back(xs_[head]);
      mergedRecords.push_back(records_[head]);
      mergedSlots.push_back(slots_[head]);
      ++head;
    } else {
      // Drops to where the first new entry lands: old 10, 20, 30 and new 15, 40 give 1.
      changedFrom_ = std::min(changedFrom_, mergedXs.size());
      mergedXs.push_back(xs_[*tail]);
      mergedRecords.push_back(records_[*tail]);
      mergedSlots.push_back(slots_[*tail]);
      ++tail;
    }
  }
  xs_ = std::move(mergedXs);
  records_ = std::move(mergedRecords);
  slots_ = std::move(mergedSlots);
}

void TimeIndex::CatchUp(const RecordStore& store) {
  if (store.RecordCount() > seen_) {
    Append(store, seen_ + 1, store.RecordCount());
  }
}

void TimeIndex::Clear() {
  xs_.clear();
  records_.clear();
  slots_.clear();
  chunks_.clear();
  // Releases the held chunks and the memory; with seen_ at 0 the next CatchUp takes every record
  // again.
  xs_.shrink_to_fit();
  records_.shrink_to_fit();
  slots_.shrink_to_fit();
  skipped_ = 0;
  seen_ = 0;
  changedFrom_ = 0;
}

std::size_t TimeIndex::LowerBound(double x) const {
  return static_cast<std::size_t>(std::lower_bound(xs_.begin(), xs_.end(), x) - xs_.begin());
}

std::size_t TimeIndex::UpperBound(double x) const {
  return static_cast<std::size_t>(std::upper_bound(xs_.begin(), xs_.end(), x) - xs_.begin());
}

std::optional<std::size_t> TimeIndex::Nearest(double x) const {
  if (xs_.empty()) {
    return std::nullopt;
  }
  const std::size_t after = LowerBound(x);
  if (after == 0) {
    return 0;
  }
  if (after == xs_.size()) {
    return after - 1;
  }
  // The earlier of two equally near entries; among equal values the first.
  const std::size_t before = LowerBound(xs_[after - 1]);
  // With values 10, 10, 20 and x 14, after is 2, before 0, and 4 beats 6, giving the first 10; at
  // x 15 the tie goes to the earlier side.
  return x - xs_[after - 1] <= xs_[after] - x ? before : after;
}

std::optional<std::size_t> TimeIndex::PositionOf(const RecordStore& store, std::int32_t record) const {
  if (record < 1 || record > seen_) {
    return std::nullopt;
  }
  const std::optional<double> x = AxisValue(store, record, axis_);
  if (!x) {
    return std::nullopt;
  }
  // Equal values form the run from LowerBound to UpperBound; the record is searched only within
  // it, found by recomputing its value on the same axis.
  const auto first = records_.begin() + static_cast<std::ptrdiff_t>(LowerBound(*x));
  const auto last = records_.begin() + static_cast<std::ptrdiff_t>(UpperBound(*x));
  const auto found = std::find(first, last, record);
  if (found == last) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - records_.begin());
}

}  // namespace vornel
