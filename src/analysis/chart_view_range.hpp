#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/passes.hpp"
#include "analysis/time_index.hpp"
#include "store/record_store.hpp"

// Where the chart's view goes: the range of the time axis it shows after a
// zoom to a pass, a step between passes, a change of axis, new records at
// the newest end, or a record to centre. Ranges are [first, last] in the
// axis's units (milliseconds for times, numbers for records).
namespace vornel {

using AxisRange = std::pair<double, double>;

// What the view shows while new records come in at its newest end.
enum class FollowView { CurrentPass, LastTenMinutes, LastHour, LastDay, All };

// The newest end of the records before and after an append.
struct NewestRecords {
  AxisRange shown;  // the view before the records came
  double newestBefore = 0.0;
  double newest = 0.0;
  double oldest = 0.0;
  // A live link's records on a time axis: the follow choice applies; else
  // the view scrolls along.
  bool followed = false;
  // Where the newest pass starts on the axis, when known.
  std::optional<double> passStart;
};

// The view after an append, when it showed the newest end and the newest
// record moved on; none when the view stays.
std::optional<AxisRange> FollowNewest(const NewestRecords& records, FollowView follow);

// The view of the same width with `x` in its middle.
AxisRange CentredOn(AxisRange shown, double x);

// A pass's range with a margin of 5% at each end, so its ends are not on
// the axes; a pass of one moment gets a record on each side, or half a
// minute on a time axis.
AxisRange PassView(AxisRange pass, TimeAxis axis);

// The records kept in view after a change of axis, with 2% room (a record
// on each side when they are one point).
AxisRange KeptView(AxisRange records);

// The range on `axis` of the records `from` holds between `first` and
// `last` (on `from`'s axis): the smaller and the larger axis value of the
// first and the last of them. None when there are none or either has no
// value on `axis`.
std::optional<AxisRange> RangeOnAxis(const RecordStore& store, const TimeIndex& from, double first,
                                     double last, TimeAxis axis);

// Where the view of the passes stands before a step.
struct PassStepFrom {
  AxisRange view;
  // Every record is in view.
  bool whole = false;
  // The pass at the view's middle, or the first after it.
  std::optional<std::size_t> shown;
  // The view is on the reception axis, where passes' starts compare with it.
  bool reception = false;
};

// The pass `step` passes (negative: before) from the one shown, within
// [0, passes.size()). From the whole view, the first (step forward) or the
// last. A pass only partly in view, or the gap before one, is shown whole
// before the step goes on. `passes` is not empty.
std::size_t PassAfterStep(const std::vector<Pass>& passes, const PassStepFrom& from, int step);

}  // namespace vornel
