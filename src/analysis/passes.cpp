/*
 * Splits the time index's axis values into passes at gaps of gapMillis (via SplitAtGaps) and
 * answers questions about them. It can say which passes touch a range, which pass a value falls in
 * or precedes, the text for a duration or a distance, and one pass's value range and the sources
 * that heard it. FindPasses and ExtendPasses share AddPassesFrom. ExtendPasses keeps the passes
 * before the first changed position and rebuilds the rest. The lookups use partition_point, so
 * they rely on the passes being in axis order.
 */
#include "analysis/passes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "analysis/chart_math.hpp"
#include "analysis/chart_plan.hpp"

namespace vornel {
namespace {

// The gap runs of xs[from, end) as passes, appended to `passes`.
void AddPassesFrom(std::vector<Pass>& passes, std::span<const double> xs, double gapMillis,
                   std::size_t from) {
  for (const auto& [begin, end] : SplitAtGaps(xs.subspan(from), gapMillis)) {
    // Runs come back relative to the subspan, so from is added to them again. A pass's start and
    // finish are the axis values of its first and last record.
    passes.push_back({from + begin, from + end, xs[from + begin], xs[from + end - 1]});
  }
}

}  // namespace

std::vector<Pass> FindPasses(std::span<const double> xs, double gapMillis) {
  std::vector<Pass> passes;
  AddPassesFrom(passes, xs, gapMillis, 0);
  return passes;
}

void ExtendPasses(std::vector<Pass>& passes, std::span<const double> xs, double gapMillis,
                  std::size_t changedFrom) {
  // The pass reaching the first change may grow or split: it is found anew
  // with every one after it.
  const std::size_t changed = std::min(changedFrom, xs.size());
  std::size_t from = changed;
  // A pass ending exactly at the change is dropped too, since records after it may join it. Given
  // passes [0,5) and [5,9) and a change at 7, only the second pass is dropped and the split
  // restarts from 5.
  while (!passes.empty() && passes.back().end >= changed) {
    from = std::min(from, passes.back().begin);
    passes.pop_back();
  }
  AddPassesFrom(passes, xs, gapMillis, from);
}

std::pair<std::size_t, std::size_t> PassesBetween(const std::vector<Pass>& passes, double first,
                                                  double last) {
  // begin is the first pass that does not finish before first, and end is the first that starts
  // after last. So [begin, end) holds the passes overlapping [first, last].
  const auto begin = std::partition_point(passes.begin(), passes.end(),
                                          [first](const Pass& pass) { return pass.finish < first; });
  const auto end =
      std::partition_point(begin, passes.end(), [last](const Pass& pass) { return pass.start <= last; });
  return {static_cast<std::size_t>(begin - passes.begin()), static_cast<std::size_t>(end - passes.begin())};
}

std::optional<std::size_t> PassAtOrAfter(const std::vector<Pass>& passes, double x) {
  if (passes.empty()) {
    return std::nullopt;
  }
  const auto found =
      std::partition_point(passes.begin(), passes.end(), [x](const Pass& pass) { return pass.finish < x; });
  // An x beyond every pass gives the last pass rather than none.
  return std::min(static_cast<std::size_t>(found - passes.begin()), passes.size() - 1);
}

std::string DurationText(double millis) {
  using std::chrono::duration_cast;
  // Negative durations count as zero and fractions of a second are dropped. For example, 3725500
  // ms gives "1:02:05"; under an hour the text is "m:ss", and from a day on "N d hh:mm:ss".
  const auto whole = std::chrono::seconds(static_cast<std::int64_t>(std::max(0.0, millis) / 1000.0));
  const auto days = duration_cast<std::chrono::days>(whole);
  const std::chrono::hh_mm_ss<std::chrono::seconds> time(whole - days);
  char text[48];
  if (days.count() > 0) {
    std::snprintf(text, sizeof text, "%lld d %02lld:%02lld:%02lld", static_cast<long long>(days.count()),
                  static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
  } else if (time.hours().count() > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
  }
  return text;
}

std::string DistanceText(double millis) {
  constexpr std::int64_t kMinute = 60;
  constexpr std::int64_t kHour = 60 * kMinute;
  constexpr std::int64_t kDay = 24 * kHour;
  // The sign is ignored and the value rounded to whole seconds, then to minutes. 3599 s rounds to
  // 60 min and shows as "1 h"; 5400000 ms shows as "1 h 30 min".
  const auto seconds = static_cast<std::int64_t>(std::llround(std::abs(millis) / 1000.0));
  // "N big" and " M small" where M is not 0, appended: no temporaries spliced.
  const auto twoUnits = [](std::int64_t big, const char* bigUnit, std::int64_t small, const char* smallUnit) {
    std::string text = std::to_string(big);
    text += bigUnit;
    if (small > 0) {
      text += ' ';
      text += std::to_string(small);
      text += smallUnit;
    }
    return text;
  };
  if (seconds < kMinute) {
    return twoUnits(seconds, " s", 0, "");
  }
  const std::int64_t minutes = (seconds + kMinute / 2) / kMinute;
  if (minutes < kHour / kMinute) {
    return twoUnits(minutes, " min", 0, "");
  }
  if (seconds < kDay) {
    return twoUnits(minutes / 60, " h", minutes % 60, " min");
  }
  // From a day on, the text rounds to hours: 90000 s is 25 h, shown as "1 day 1 h".
  const std::int64_t hours = (seconds + kHour / 2) / kHour;
  return twoUnits(hours / 24, hours / 24 == 1 ? " day" : " days", hours % 24, " h");
}

PassDetails DetailsOfPass(const RecordStore& store, const TimeIndex& index, const Pass& pass, int channel) {
  PassDetails details;
  // minimum and maximum are seeded from the pass's first record, so an empty pass leaves them at
  // PassDetails' defaults. Each source is added once across the pass, and the list is then sorted.
  for (std::size_t position = pass.begin; position < pass.end; ++position) {
    const double value = ValueAt(index, position, channel);
    if (position == pass.begin) {
      details.minimum = value;
      details.maximum = value;
    }
    details.minimum = std::min(details.minimum, value);
    details.maximum = std::max(details.maximum, value);
    for (const SourceId source : store.HeardBy(index.Record(position))) {
      if (std::find(details.heardBy.begin(), details.heardBy.end(), source) == details.heardBy.end()) {
        details.heardBy.push_back(source);
      }
    }
  }
  std::sort(details.heardBy.begin(), details.heardBy.end());
  return details;
}

}  // namespace vornel
