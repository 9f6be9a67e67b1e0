#pragma once

// What the chart reads its rows from (standard library only).

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "store/record_store.hpp"

namespace vornel {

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
