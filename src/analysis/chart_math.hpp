#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The arithmetic of the chart window, as pure functions of axis values and
// channel values: tick choice, gap splitting, running averages, the
// per-column envelope and statistics. Times are milliseconds since 1970, UTC.
namespace vornel {

// ---- Ticks of a UTC date and time axis --------------------------------

// The coarsest part of a tick's time that changes between ticks.
enum class TickUnit : std::uint8_t { Second, Minute, Hour, Day };

struct TimeTicks {
  TickUnit unit = TickUnit::Second;
  std::int64_t stepMillis = 0;
  std::vector<double> positions;  // tick times inside the range, ascending
};

// Ticks for [firstMillis, lastMillis] at round UTC steps (1, 2, 5, 10, 15,
// 30 seconds or minutes; 1, 2, 3, 6, 12 hours; 1, 2, 5, 10, 20, ... days),
// the finest step giving at most `maxTicks` ticks.
TimeTicks ChooseTimeTicks(double firstMillis, double lastMillis, int maxTicks);

// A tick's label for its unit: "2026-12-13" for days, "12-13 14:00" for
// hours, "14:05" for minutes, "14:05:30" for seconds. Empty outside the
// years 100 to 9999.
std::string TickLabel(double millis, TickUnit unit);

// ---- Gaps --------------------------------------------------------------

// Runs [begin, end) of ascending `xs` in which no step exceeds `threshold`.
std::vector<std::pair<std::size_t, std::size_t>> SplitAtGaps(std::span<const double> xs, double threshold);

// ---- Running average ---------------------------------------------------

// The mean of the last `count` values added (fewer at the start). The sum is
// built anew once per `count` values, so rounding does not pile up over a
// million records.
class RunningMean {
 public:
  explicit RunningMean(std::size_t count);
  double Add(double value);

 private:
  std::vector<double> window_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::size_t sinceRebuild_ = 0;
  double sum_ = 0.0;
};

std::vector<double> RunningAverage(std::span<const double> values, std::size_t count);

// ---- Per-column envelope ------------------------------------------------

// The records of ascending `xs` that one pixel column holds (or one side of
// a gap inside it): their smallest and largest value and where they are.
struct EnvelopeColumn {
  double x = 0.0;  // the axis value of the column's first record
  double low = 0.0;
  double high = 0.0;
  std::size_t first = 0;  // positions in xs, both included
  std::size_t last = 0;
  bool breakBefore = false;  // a gap longer than the threshold lies before it
};

// The envelope of the records between x0 and x1 over `columns` pixel
// columns, with the nearest record outside on each side so lines run to the
// edge. `valueAt(position)` is called once per record, in ascending order (a
// running mean may stand behind it). At most two entries per column and
// gap: never more points than the screen has room for.
template <typename ValueAt>
std::vector<EnvelopeColumn> ColumnEnvelope(std::span<const double> xs, double x0, double x1, int columns,
                                           double gapThreshold, ValueAt&& valueAt) {
  std::vector<EnvelopeColumn> envelope;
  if (xs.empty() || columns < 1 || !(x1 > x0)) {
    return envelope;
  }
  auto begin = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), x0) - xs.begin());
  auto end = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x1) - xs.begin());
  begin = begin > 0 ? begin - 1 : 0;
  end = std::min(end + 1, xs.size());
  const double width = (x1 - x0) / columns;
  long long column = 0;
  for (std::size_t position = begin; position < end; ++position) {
    const double value = valueAt(position);
    const double x = xs[position];
    const auto thisColumn = static_cast<long long>(std::floor((x - x0) / width));
    const bool gap = position > begin && x - xs[position - 1] > gapThreshold;
    if (envelope.empty() || gap || thisColumn != column) {
      envelope.push_back({x, value, value, position, position, gap});
      column = thisColumn;
    } else {
      EnvelopeColumn& current = envelope.back();
      current.low = std::min(current.low, value);
      current.high = std::max(current.high, value);
      current.last = position;
    }
  }
  return envelope;
}

// ---- Statistics ---------------------------------------------------------

struct RangeStatistics {
  std::int64_t count = 0;
  double min = 0.0;
  double minX = 0.0;  // axis value of the first record with the minimum
  double max = 0.0;
  double maxX = 0.0;  // axis value of the first record with the maximum
  double mean = 0.0;
  double stdDev = 0.0;  // sample standard deviation (n - 1); 0 for one value
};

// Count, extremes, mean and standard deviation by Welford's method, values
// given in any order and any number of times at once.
class StatisticsAccumulator {
 public:
  void Add(double x, double value, std::int64_t times = 1);
  [[nodiscard]] RangeStatistics Result() const;

 private:
  RangeStatistics result_;
  double squares_ = 0.0;  // sum of squared deviations from the mean
};

// The statistics of a channel over positions [first, last) of ascending
// `xs`, from its raw bytes: each record only counts its byte, then the 256
// possible values are weighed in. `rawAt(position)` gives the byte,
// `valueOf[byte]` its value (rising with the byte).
template <typename RawAt>
RangeStatistics RawStatistics(std::span<const double> xs, std::size_t first, std::size_t last, RawAt&& rawAt,
                              const std::array<double, 256>& valueOf) {
  std::array<std::int64_t, 256> counts{};
  std::array<std::size_t, 256> firstAt{};
  for (std::size_t position = first; position < last; ++position) {
    const std::uint8_t raw = rawAt(position);
    if (counts[raw]++ == 0) {
      firstAt[raw] = position;
    }
  }
  StatisticsAccumulator accumulator;
  for (std::size_t raw = 0; raw < counts.size(); ++raw) {
    if (counts[raw] > 0) {
      accumulator.Add(xs[firstAt[raw]], valueOf[raw], counts[raw]);
    }
  }
  return accumulator.Result();
}

}  // namespace vornel
