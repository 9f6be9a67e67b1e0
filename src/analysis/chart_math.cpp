/*
 * Computes chart arithmetic from numbers alone: time-axis ticks and their labels, clipping to the
 * plot box, runs split at gaps, running means and range statistics. ChooseTimeTicks picks a step
 * from a fixed ladder and places ticks on its multiples, and TickLabels formats them through
 * TickLabel. RunningMean keeps a ring of recent values whose sum is rebuilt from time to time, and
 * StatisticsAccumulator merges weighted values, which RawByteCounter feeds with one entry per
 * distinct raw byte.
 */
#include "analysis/chart_math.hpp"

#include <chrono>
#include <iterator>
#include <limits>

#include "common/date_time.hpp"

namespace vornel {
namespace {

constexpr std::int64_t MillisOf(std::chrono::milliseconds span) { return span.count(); }
constexpr std::int64_t kSecond = MillisOf(std::chrono::seconds(1));
constexpr std::int64_t kMinute = MillisOf(std::chrono::minutes(1));
constexpr std::int64_t kHour = MillisOf(std::chrono::hours(1));
constexpr std::int64_t kDay = MillisOf(std::chrono::days(1));

struct TickStep {
  std::int64_t millis;
  TickUnit unit;
};

// Near steps differ by at most 5/3: some step puts labels 80 to 140 pixels apart.
constexpr std::array<TickStep, 26> kSteps{{
    {kSecond, TickUnit::Second},      {2 * kSecond, TickUnit::Second},  {3 * kSecond, TickUnit::Second},
    {5 * kSecond, TickUnit::Second},  {10 * kSecond, TickUnit::Second}, {15 * kSecond, TickUnit::Second},
    {20 * kSecond, TickUnit::Second}, {30 * kSecond, TickUnit::Second}, {kMinute, TickUnit::Minute},
    {2 * kMinute, TickUnit::Minute},  {3 * kMinute, TickUnit::Minute},  {5 * kMinute, TickUnit::Minute},
    {10 * kMinute, TickUnit::Minute}, {15 * kMinute, TickUnit::Minute}, {20 * kMinute, TickUnit::Minute},
    {30 * kMinute, TickUnit::Minute}, {kHour, TickUnit::Hour},          {2 * kHour, TickUnit::Hour},
    {3 * kHour, TickUnit::Hour},      {4 * kHour, TickUnit::Hour},      {6 * kHour, TickUnit::Hour},
    {8 * kHour, TickUnit::Hour},      {12 * kHour, TickUnit::Hour},     {kDay, TickUnit::Day},
    {2 * kDay, TickUnit::Day},        {3 * kDay, TickUnit::Day},
}};

// Returns the first step, finest first, for which span / step + 1 (the most multiples of step any
// range of that length can hold) is at most maxTicks. For a 10-minute span and maxTicks 8, one
// minute gives 11 and two minutes give 6, so two minutes is chosen.
TickStep StepFor(double span, int maxTicks) {
  for (const TickStep& step : kSteps) {
    if (span / static_cast<double>(step.millis) + 1.0 <= maxTicks) {
      return step;
    }
  }
  // Days beyond three: 5, 7, 10, 15, 20, 30, 50, 70, 100, ...
  for (std::int64_t decade = 1;; decade *= 10) {                  // NOLINT(readability-magic-numbers)
    for (const std::int64_t tenths : {10, 15, 20, 30, 50, 70}) {  // NOLINT(readability-magic-numbers)
      // The first decade yields 1, 1, 2, 3, 5 and 7 days by integer division; the test for at
      // least 5 keeps only 5 and 7, since shorter steps are already in kSteps.
      const std::int64_t days = tenths * decade / 10;             // NOLINT(readability-magic-numbers)
      if (days >= 5 && span / static_cast<double>(days * kDay) + 1.0 <= maxTicks) {  // NOLINT
        return {days * kDay, TickUnit::Day};
      }
    }
  }
}

}  // namespace

TimeTicks ChooseTimeTicks(double firstMillis, double lastMillis, int maxTicks) {
  TimeTicks ticks;
  // The negated comparison also rejects NaN bounds; such input, or no room for a tick, gives a
  // TimeTicks with no positions.
  if (!(lastMillis >= firstMillis) || !std::isfinite(lastMillis - firstMillis) || maxTicks < 1) {
    return ticks;
  }
  // At least 2 lets StepFor's search end: with one tick allowed, only a zero span fits any step.
  const TickStep step = StepFor(lastMillis - firstMillis, std::max(maxTicks, 2));
  ticks.unit = step.unit;
  ticks.stepMillis = step.millis;
  const auto stepSize = static_cast<double>(step.millis);
  // Steps divide a day, and days count from midnight UTC: ticks fall on
  // round clock times.
  const double firstStep = std::ceil(firstMillis / stepSize);
  // Ticks are the step's multiples from the first at or after firstMillis up to lastMillis. For 90
  // 000 to 200 000 ms and maxTicks 5 the step is 30 s (20 s gives 6.5), and ticks land at 90 000,
  // 120 000, 150 000 and 180 000.
  for (std::int64_t n = 0; (firstStep + static_cast<double>(n)) * stepSize <= lastMillis; ++n) {
    ticks.positions.push_back((firstStep + static_cast<double>(n)) * stepSize);
  }
  return ticks;
}

std::string TickLabel(double millis, TickUnit unit) {
  // Flooring puts times before 1970 in the second that contains them: -500 ms becomes -1 s.
  const auto seconds = static_cast<std::int64_t>(std::floor(millis / static_cast<double>(kSecond)));
  const std::optional<CivilDateTime> date = DateOfUnixSeconds(seconds);
  if (!date) {
    return {};
  }
  std::string iso = FormatIsoDateTime(*date);  // YYYY-MM-DD hh:mm:ss
  // Fixed cuts of the 19-character form; the return after the switch is reached only for a value
  // outside the four units.
  switch (unit) {
    case TickUnit::Day:
      return iso.substr(0, 10);  // NOLINT(readability-magic-numbers)
    case TickUnit::Hour:
      return iso.substr(5, 11);  // NOLINT(readability-magic-numbers)
    case TickUnit::Minute:
      return iso.substr(11, 5);  // NOLINT(readability-magic-numbers)
    case TickUnit::Second:
      return iso.substr(11, 8);  // NOLINT(readability-magic-numbers)
  }
  return iso;
}

std::vector<std::string> TickLabels(const TimeTicks& ticks) {
  std::vector<std::string> labels;
  std::string previousDay;
  for (const double tick : ticks.positions) {
    const std::string day = TickLabel(tick, TickUnit::Day);
    if (ticks.unit == TickUnit::Day) {
      labels.push_back(day);
      continue;
    }
    std::string label = TickLabel(tick, ticks.unit == TickUnit::Second ? TickUnit::Second : TickUnit::Minute);
    // previousDay starts empty, so the first label carries its date unless no date could be
    // formed.
    if (day != previousDay) {
      label.append("\n").append(day);
      previousDay = day;
    }
    labels.push_back(std::move(label));
  }
  return labels;
}

std::vector<PlotPoint> ClipToBox(const std::vector<PlotPoint>& points, const PlotBox& box, bool joined) {
  std::vector<PlotPoint> kept;
  const auto inside = [&](const PlotPoint& p) {
    return p.x >= box.x0 && p.x <= box.x1 && p.value >= box.y0 && p.value <= box.y1;
  };
  if (!joined) {
    std::copy_if(points.begin(), points.end(), std::back_inserter(kept), inside);
    return kept;
  }
  // Appends a clipped piece. When the last kept point equals `from` exactly, as where a line runs
  // on inside the box, the piece extends that line; otherwise a NaN point at from.x breaks it
  // first, except at the very start. A piece shrunk to one point adds it once.
  const auto add = [&](const PlotPoint& from, const PlotPoint& to) {
    const bool continues = !kept.empty() && !std::isnan(kept.back().value) && kept.back().x == from.x &&
                           kept.back().value == from.value;
    if (!continues) {
      if (!kept.empty()) {
        kept.push_back({from.x, std::numeric_limits<double>::quiet_NaN()});
      }
      kept.push_back(from);
    }
    if (to.x != from.x || to.value != from.value) {
      kept.push_back(to);
    }
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PlotPoint& a = points[i];
    if (std::isnan(a.value)) {
      continue;
    }
    // A point with no neighbour in its run has no segment and is kept only if inside; a run's last
    // point was already drawn as the end of the segment before it.
    const bool alone = (i == 0 || std::isnan(points[i - 1].value)) &&
                       (i + 1 == points.size() || std::isnan(points[i + 1].value));
    if (alone) {
      if (inside(a)) {
        add(a, a);
      }
      continue;
    }
    if (i + 1 == points.size() || std::isnan(points[i + 1].value)) {
      continue;
    }
    // Liang and Barsky: the part of the segment from a to b inside the box.
    const PlotPoint& b = points[i + 1];
    const double dx = b.x - a.x;
    const double dy = b.value - a.value;
    double enter = 0.0;
    double leave = 1.0;
    bool visible = true;
    // Each pair is one edge: p is how fast the segment crosses outward, q the room a leaves
    // inside. p of zero means parallel, visible only from inside; negative p sets where it enters,
    // positive where it leaves. From (0,0) to (10,0) with x bounds 2 and 8, enter is 0.2 and leave
    // 0.8, keeping (2,0) to (8,0).
    for (const auto& [p, q] : {std::pair{-dx, a.x - box.x0}, std::pair{dx, box.x1 - a.x},
                               std::pair{-dy, a.value - box.y0}, std::pair{dy, box.y1 - a.value}}) {
      if (p == 0.0) {
        visible = visible && q >= 0.0;
      } else if (p < 0.0) {
        enter = std::max(enter, q / p);
      } else {
        leave = std::min(leave, q / p);
      }
    }
    if (visible && enter <= leave) {
      add({a.x + enter * dx, a.value + enter * dy}, {a.x + leave * dx, a.value + leave * dy});
    }
  }
  return kept;
}

std::vector<std::pair<std::size_t, std::size_t>> SplitAtGaps(std::span<const double> xs, double threshold) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t begin = 0;
  // Running to one past the end closes the last run; empty xs gives none. For {0, 1, 5, 6} and
  // threshold 2 the step of 4 splits it into [0, 2) and [2, 4).
  for (std::size_t i = 1; i <= xs.size(); ++i) {
    if (i == xs.size() || xs[i] - xs[i - 1] > threshold) {
      runs.emplace_back(begin, i);
      begin = i;
    }
  }
  return runs;
}

RunningMean::RunningMean(std::size_t count) : window_(std::max<std::size_t>(count, 1)) {}

double RunningMean::Add(double value) {
  if (filled_ == window_.size()) {
    sum_ -= window_[next_];
  } else {
    ++filled_;
  }
  window_[next_] = value;
  sum_ += value;
  next_ = (next_ + 1) % window_.size();
  // The sum is taken anew after every window-size additions. Slots 0 to filled_ - 1 are the live
  // ones, since next_ starts at 0 and wraps only once full. With count 3, adding 1, 2, 3, 4
  // returns 1, 1.5, 2 and 3.
  if (++sinceRebuild_ >= window_.size()) {
    sinceRebuild_ = 0;
    sum_ = 0.0;
    for (std::size_t i = 0; i < filled_; ++i) {
      sum_ += window_[i];
    }
  }
  return sum_ / static_cast<double>(filled_);
}

void RunningMean::Restart() {
  next_ = 0;
  filled_ = 0;
  sinceRebuild_ = 0;
  sum_ = 0.0;
}

std::vector<double> RunningAverage(std::span<const double> values, std::size_t count) {
  RunningMean mean(count);
  std::vector<double> averages;
  averages.reserve(values.size());
  for (const double value : values) {
    averages.push_back(mean.Add(value));
  }
  return averages;
}

void StatisticsAccumulator::Add(double x, double value, std::int64_t times) {
  if (times < 1) {
    return;
  }
  RangeStatistics& r = result_;
  // On equal values the smaller axis value wins, so minX and maxX name the earliest record
  // whatever order values come in.
  if (r.count == 0 || value < r.min || (value == r.min && x < r.minX)) {
    r.min = value;
    r.minX = x;
  }
  if (r.count == 0 || value > r.max || (value == r.max && x < r.maxX)) {
    r.max = value;
    r.maxX = x;
  }
  // Chan's update of Welford's method for `times` equal values.
  const auto before = static_cast<double>(r.count);
  // Equal values have no spread, so merging them moves the mean by delta times their share and
  // adds delta squared times before times added over total. Adding 4 twice to a mean of 1 over one
  // value gives mean 3 and squares 6, as for 1, 4, 4.
  const auto added = static_cast<double>(times);
  const double total = before + added;
  const double delta = value - r.mean;
  r.mean += delta * added / total;
  squares_ += delta * delta * before * added / total;
  r.count += times;
}

RangeStatistics RawByteCounter::Result(std::span<const double> xs,
                                       const std::array<double, 256>& valueOf) const {
  StatisticsAccumulator accumulator;
  for (std::size_t raw = 0; raw < counts_.size(); ++raw) {
    if (counts_[raw] > 0) {
      accumulator.Add(xs[firstAt_[raw]], valueOf[raw], counts_[raw]);
    }
  }
  return accumulator.Result();
}

RangeStatistics StatisticsAccumulator::Result() const {
  RangeStatistics result = result_;
  result.stdDev = result.count > 1 ? std::sqrt(squares_ / static_cast<double>(result.count - 1)) : 0.0;
  return result;
}

}  // namespace vornel
