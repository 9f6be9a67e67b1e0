#pragma once

// What the chart reads its rows from (standard library only).

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "decoding/record_store.hpp"

namespace vornel {

// Records as runs inside the store's chunks, in store order, rows from 1.
// Sharing the chunks costs a few bytes per run, never a copy of a record,
// and keeps the records alive after the store has let them go.
class RecordRuns {
 public:
  // Adds runs after the last one; a run that continues the last one joins it.
  void Append(std::vector<ChunkRange> runs);
  void Clear();

  [[nodiscard]] int size() const { return size_; }
  // The chunk and offset of row `row` (1 to size()).
  [[nodiscard]] std::pair<const RecordChunk*, std::size_t> At(int row) const;

  // Calls visit(chunk, begin, end) for the runs' parts that hold rows
  // `first` to `last` (1 <= first <= last <= size()), in order.
  template <typename Visit>
  void ForEachPart(int first, int last, Visit&& visit) const {
    for (std::size_t run = RunOf(first); run < runs_.size() && starts_[run] < last; ++run) {
      const ChunkRange& range = runs_[run];
      const auto skip = static_cast<std::size_t>(std::max(first - 1 - starts_[run], 0));
      const auto length = static_cast<int>(range.end - range.begin);
      const auto keep = static_cast<std::size_t>(std::min(last - starts_[run], length));
      visit(*range.chunk, range.begin + skip, range.begin + keep);
    }
  }

 private:
  [[nodiscard]] std::size_t RunOf(int row) const;

  std::vector<ChunkRange> runs_;
  std::vector<int> starts_;  // row (from 0) each run begins with
  int size_ = 0;
};

// One channel over a RecordRuns: the value and the label of every row.
class ChartSeries {
 public:
  // Characters a row label keeps: the time of day of "YYYY-MM-DD hh:mm:ss".
  static constexpr std::size_t kRowLabelLength = 8;

  ChartSeries() = default;
  ChartSeries(RecordRuns records, int channel) : records_(std::move(records)), channel_(channel) {}

  [[nodiscard]] int size() const { return records_.size(); }
  // Rows 1 to size().
  [[nodiscard]] double Value(int row) const;
  // Characters 12 to 19 of the row's reception time; empty when it is shorter.
  [[nodiscard]] std::string Label(int row) const;
  // The smallest and largest value of rows `first` to `last`, from the raw
  // bytes' block summaries: every conversion rises with the raw byte.
  [[nodiscard]] std::pair<double, double> ValueRange(int first, int last) const;

 private:
  RecordRuns records_;
  int channel_ = 0;
};

}  // namespace vornel
