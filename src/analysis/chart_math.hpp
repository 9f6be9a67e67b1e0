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

// The labels of `ticks`: the time of day ("14:05", "14:05:30"), the date
// below it ("14:05\n2026-12-13") on the first label and wherever the day
// changes; the date alone for steps of days.
std::vector<std::string> TickLabels(const TimeTicks& ticks);

// ---- Cutting to the plot ------------------------------------------------

// One point handed to the plot; a NaN value breaks the line before `x`.
struct PlotPoint {
  double x = 0.0;
  double value = 0.0;
};

// The part of a plot between two axis values and two channel values.
struct PlotBox {
  double x0 = 0.0;
  double x1 = 0.0;
  double y0 = 0.0;
  double y1 = 0.0;
};

// What of `points` lies inside `box`: when `joined`, the lines between
// them cut at its edges (a line leaving and coming back is broken); else
// the points inside. Drawn this way nothing reaches past the axes, also
// where the output (SVG) cannot clip.
std::vector<PlotPoint> ClipToBox(const std::vector<PlotPoint>& points, const PlotBox& box, bool joined);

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
  // Forgets every value added: the next mean starts afresh.
  void Restart();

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

// The envelopes of `count` series over the same records between x0 and x1,
// on `columns` pixel columns, with the nearest record outside on each side
// so lines run to the edge. `valuesAt(position, values)` writes the
// `count` values of a record into `values`; it is called once per record,
// in ascending order (a running mean may stand behind it), so the records
// are read once for all series. At most two entries per column and gap:
// never more points than the screen has room for.
// Where `breaks` is given (one entry per record), a record whose entry is
// not 0 starts a new run instead of one whose step exceeds the threshold.
template <typename ValuesAt>
std::vector<std::vector<EnvelopeColumn>> ColumnEnvelopes(std::span<const double> xs, double x0, double x1,
                                                         int columns, double gapThreshold, std::size_t count,
                                                         ValuesAt&& valuesAt,
                                                         std::span<const std::uint8_t> breaks = {}) {
  std::vector<std::vector<EnvelopeColumn>> envelopes(count);
  if (xs.empty() || columns < 1 || !(x1 > x0) || count == 0) {
    return envelopes;
  }
  auto begin = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), x0) - xs.begin());
  auto end = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x1) - xs.begin());
  begin = begin > 0 ? begin - 1 : 0;
  end = std::min(end + 1, xs.size());
  const double perColumn = columns / (x1 - x0);
  std::vector<double> values(count);
  long long column = 0;
  for (std::size_t position = begin; position < end; ++position) {
    valuesAt(position, values.data());
    const double x = xs[position];
    const double offset = (x - x0) * perColumn;
    const long long thisColumn = offset < 0 ? -1 : static_cast<long long>(offset);
    const bool gap = position > begin && (breaks.size() == xs.size() ? breaks[position] != 0
                                                                     : x - xs[position - 1] > gapThreshold);
    if (position == begin || gap || thisColumn != column) {
      for (std::size_t k = 0; k < count; ++k) {
        envelopes[k].push_back({x, values[k], values[k], position, position, gap});
      }
      column = thisColumn;
    } else {
      for (std::size_t k = 0; k < count; ++k) {
        EnvelopeColumn& current = envelopes[k].back();
        current.low = std::min(current.low, values[k]);
        current.high = std::max(current.high, values[k]);
        current.last = position;
      }
    }
  }
  return envelopes;
}

// The envelope of one series: `valueAt(position)` gives its value.
template <typename ValueAt>
std::vector<EnvelopeColumn> ColumnEnvelope(std::span<const double> xs, double x0, double x1, int columns,
                                           double gapThreshold, ValueAt&& valueAt,
                                           std::span<const std::uint8_t> breaks = {}) {
  return std::move(ColumnEnvelopes(
                       xs, x0, x1, columns, gapThreshold, 1,
                       [&](std::size_t position, double* values) { *values = valueAt(position); }, breaks)
                       .front());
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

// Counts of a channel's raw bytes over records, with the first position
// each byte was seen at: a record costs one increment, and the 256
// possible values are weighed in at the end.
class RawByteCounter {
 public:
  void Add(std::size_t position, std::uint8_t raw) {
    if (counts_[raw]++ == 0) {
      firstAt_[raw] = position;
    }
  }
  // `xs[position]` gives the axis values, valueOf[byte] the value of a byte
  // (rising with the byte).
  [[nodiscard]] RangeStatistics Result(std::span<const double> xs,
                                       const std::array<double, 256>& valueOf) const;

 private:
  std::array<std::int64_t, 256> counts_{};
  std::array<std::size_t, 256> firstAt_{};
};

// The statistics of channels over positions [first, last) of ascending
// `xs`, from their raw bytes. `dataAt(position)` gives a record's bytes,
// read once for all channels; channel k's byte lies at offsets[k] and
// valueOf[k][byte] is its value.
template <typename DataAt>
std::vector<RangeStatistics> RawStatistics(std::span<const double> xs, std::size_t first, std::size_t last,
                                           DataAt&& dataAt, std::span<const std::size_t> offsets,
                                           std::span<const std::array<double, 256>* const> valueOf) {
  std::vector<RawByteCounter> counters(offsets.size());
  for (std::size_t position = first; position < last; ++position) {
    const std::uint8_t* data = dataAt(position);
    for (std::size_t k = 0; k < offsets.size(); ++k) {
      counters[k].Add(position, data[offsets[k]]);
    }
  }
  std::vector<RangeStatistics> results;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    results.push_back(counters[k].Result(xs, *valueOf[k]));
  }
  return results;
}

}  // namespace vornel
