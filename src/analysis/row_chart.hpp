#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The arithmetic of a chart over numbered rows (the main window's record
// chart): a value axis at round divisions and, with more rows than pixel
// columns, each column's envelope.
namespace vornel {

// A value axis from `low` to `high` in divisions of `step`: 1, 2 or 5 times
// a power of ten; `decimals` digits after the point show every tick apart.
struct ValueScale {
  double low = 0.0;
  double high = 1.0;
  double step = 1.0;
  int decimals = 0;

  [[nodiscard]] int Divisions() const;
  [[nodiscard]] double Tick(int k) const { return low + k * step + 0.0; }
};

// The round scale around [minimum, maximum], about five divisions; a range
// of one value (or none) widens by one on each side.
ValueScale RoundValueScale(double minimum, double maximum);

// The rows a pixel column holds, both included, and the extent it draws.
struct RowColumn {
  int column = 0;
  int first = 0;
  int last = 0;
  double low = 0.0;
  double high = 0.0;
};

// The columns of rows 1 to `rows` over `columns` pixel columns (more rows
// than columns). `rangeOf(first, last)` gives the smallest and largest value
// of those rows, `valueAt(row)` one row's value. Bars (`base` given) reach
// down or up to the base; a line's column reaches to the last value of the
// column before, so the line stays joined.
template <typename RangeOf, typename ValueAt>
std::vector<RowColumn> RowEnvelope(int rows, int columns, std::optional<double> base, RangeOf&& rangeOf,
                                   ValueAt&& valueAt) {
  std::vector<RowColumn> envelope;
  if (rows < 1 || columns < 1) {
    return envelope;
  }
  double previousLast = 0.0;
  for (int column = 0; column < columns; ++column) {
    const auto first = static_cast<int>(static_cast<std::int64_t>(column) * rows / columns);
    const auto end = static_cast<int>(static_cast<std::int64_t>(column + 1) * rows / columns);
    if (end <= first) {
      continue;
    }
    auto [low, high] = rangeOf(first + 1, end);
    if (base) {
      low = std::min(low, *base);
      high = std::max(high, *base);
    } else if (!envelope.empty()) {
      low = std::min(low, previousLast);
      high = std::max(high, previousLast);
    }
    envelope.push_back({column, first + 1, end, low, high});
    previousLast = valueAt(end);
  }
  return envelope;
}

}  // namespace vornel
