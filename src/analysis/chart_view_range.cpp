/*
 * Works out the chart's next view range from plain numbers: where the newest end goes after an
 * append, a view centred on a point or framed around a pass, the range kept across a change of
 * axis, and the pass a step lands on. The functions keep no state and can be called in any order.
 * FollowNewest picks its start through FollowedFrom, and RangeOnAxis finds records through the
 * index's bounds and maps them onto another axis with AxisValue.
 */
#include "analysis/chart_view_range.hpp"

#include <algorithm>

#include "analysis/chart_plan.hpp"

namespace vornel {
namespace {

// Where the followed view starts.
double FollowedFrom(const NewestRecords& records, FollowView follow) {
  // CurrentPass falls back to the newest record when the pass start is unknown. All, like any
  // value not named, ends at the oldest record.
  switch (follow) {
    case FollowView::CurrentPass:
      return records.passStart.value_or(records.newest);
    case FollowView::LastTenMinutes:
      return records.newest - 10 * kMillisPerMinute;
    case FollowView::LastHour:
      return records.newest - 60 * kMillisPerMinute;
    case FollowView::LastDay:
      return records.newest - 24 * 60 * kMillisPerMinute;
    case FollowView::All:
      break;
  }
  return records.oldest;
}

}  // namespace

std::optional<AxisRange> FollowNewest(const NewestRecords& records, FollowView follow) {
  const double newest = records.newest;
  const double before = records.newestBefore;
  // The view stays put unless its right end had reached the newest record before the append and
  // the newest record has since moved on. The negated comparison also keeps the view when either
  // value is NaN.
  if (records.shown.second < before || !(newest > before)) {
    return std::nullopt;
  }
  if (!records.followed) {
    // An unfollowed view shifts by as much as the newest record moved and keeps its width: [100,
    // 200] with the newest going from 190 to 250 becomes [160, 260].
    return AxisRange{records.shown.first + (newest - before), records.shown.second + (newest - before)};
  }
  const double from = FollowedFrom(records, follow);
  // A little room at each end; a pass of one record shows a minute.
  if (!(newest > from)) {
    return AxisRange{from - kMillisPerMinute / 2, newest + kMillisPerMinute / 2};
  }
  // The margin is 2% of the span, and at least one second: a ten-minute span of 600000 ms gets
  // 12000 ms at each end.
  const double margin = std::max((newest - from) * 0.02, 1000.0);
  return AxisRange{from - margin, newest + margin};
}

AxisRange CentredOn(AxisRange shown, double x) {
  const double half = (shown.second - shown.first) / 2;
  return {x - half, x + half};
}

AxisRange PassView(AxisRange pass, TimeAxis axis) {
  // A pass from 1000 to 3000 gets a margin of 100 at each end, giving [900, 3100].
  const double margin = pass.second > pass.first
                            ? (pass.second - pass.first) * 0.05
                            : (axis == TimeAxis::RecordNumber ? 1.0 : kMillisPerMinute / 2);
  return {pass.first - margin, pass.second + margin};
}

AxisRange KeptView(AxisRange records) {
  // A single point gets 1 at each end, whatever the axis's unit.
  const double margin = records.second > records.first ? (records.second - records.first) * 0.02 : 1.0;
  return {records.first - margin, records.second + margin};
}

std::optional<AxisRange> RangeOnAxis(const RecordStore& store, const TimeIndex& from, double first,
                                     double last, TimeAxis axis) {
  // The records in [first, last] sit at positions begin to end-1. Only the first and the last of
  // them are mapped, and min/max orders the result because the other axis need not follow the
  // index's order.
  const std::size_t begin = from.LowerBound(first);
  const std::size_t end = from.UpperBound(last);
  if (begin >= end) {
    return std::nullopt;
  }
  const std::optional<double> a = AxisValue(store, from.Record(begin), axis);
  const std::optional<double> b = AxisValue(store, from.Record(end - 1), axis);
  if (!a || !b) {
    return std::nullopt;
  }
  return AxisRange{std::min(*a, *b), std::max(*a, *b)};
}

std::size_t PassAfterStep(const std::vector<Pass>& passes, const PassStepFrom& from, int step) {
  const auto [first, last] = from.view;
  // From the whole view, a forward step lands on the first pass and a backward step on the last.
  if (from.whole) {
    return step > 0 ? 0 : passes.size() - 1;
  }
  if (from.shown && from.reception) {
    const Pass& pass = passes[*from.shown];
    const double middle = (first + last) / 2;
    const bool whole = pass.start >= first && pass.finish <= last;
    // On the reception axis, a partly visible pass that lies ahead of the middle (stepping
    // forward) or at or before it (stepping back) is itself the target. The step is cancelled so
    // that this pass is shown whole first.
    if (!whole && ((step > 0 && pass.start > middle) || (step < 0 && pass.start <= middle))) {
      step = 0;
    }
  }
  // With no pass shown, the step counts from the last pass. The sum is signed, so a step past the
  // start clamps to pass 0 instead of wrapping around.
  const auto target = static_cast<std::int64_t>(from.shown.value_or(passes.size() - 1)) + step;
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(passes.size()) - 1));
}

}  // namespace vornel
