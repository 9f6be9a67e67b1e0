#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/chart_math.hpp"
#include "analysis/time_index.hpp"
#include "config/gap_default.hpp"
#include "config/limits_file.hpp"
#include "kiss/beacon_layout.hpp"

// What the chart window draws, worked out from the time index without a
// plotting library: the shown channels grouped by unit, each channel's
// envelope of the visible range, running averages, the values beyond the
// limits, the value axes' ranges and the statistics. The window turns a plan
// into plot calls one to one.
namespace vornel {

inline constexpr double kMillisPerMinute = 60.0 * 1000.0;

// The channels a user can chart, in the order the window lists them.
inline constexpr std::array<int, 7> kChartChannels{1, 2, 3, 4, 5, 7, 0};

// What the user chose to see.
struct ChartChoice {
  std::array<bool, kChannelCount> shown{};
  std::array<int, kChannelCount> average{};  // records; below 2: no average
  // Channels whose limit bands are drawn, any number of them.
  std::array<bool, kChannelCount> bands{};
  double gapMillis = kDefaultGapMillis;
};

// The part of the axis shown and the pixels across it.
struct ChartView {
  double first = 0.0;
  double last = 1.0;
  int pixels = 1;
};

struct PlannedTrace {
  std::string name;  // the legend's text
  // The legend's text where room is short ("Batt Voltage avg 20"); empty:
  // the name.
  std::string shortName;
  std::vector<PlotPoint> points;
  // About a point per pixel column: smoothing its edges shows nothing.
  bool dense = false;
};

struct PlannedChannel {
  int channel = 0;
  std::size_t axis = 0;  // into ChartPlan::axes
  PlannedTrace trace;
  std::optional<PlannedTrace> average;
  // Limits given: the values beyond them, and the bands behind the trace
  // when chosen, named in the legend by `bandName` ("Batt Voltage limits").
  bool limited = false;
  bool bands = false;
  std::string bandName;
  std::vector<PlotPoint> warning;
  std::vector<PlotPoint> critical;
};

// A value axis: one per unit, the first on the left.
struct PlannedAxis {
  std::string label;  // "Batt Current, 3V3 Bus Current [mA]"
  // The visible values with a margin; none when nothing is visible on it.
  std::optional<std::pair<double, double>> fitted;
};

// Statistics of the shown channels over the visible range.
struct ShownStatistics {
  std::vector<int> channels;  // in the order of kChartChannels
  std::vector<RangeStatistics> values;
};

struct ChartPlan {
  std::vector<PlannedAxis> axes;
  std::vector<PlannedChannel> channels;  // drawn in this order
  ShownStatistics statistics;
};

// One entry of the legend: its text, and a shorter one for when room is short.
struct LegendEntry {
  std::string text;
  std::string shortText;
};

// The legend's entries of `plan` in the order they are drawn: each channel's
// trace, its running average and its limit bands.
std::vector<LegendEntry> LegendEntries(const ChartPlan& plan);

// How the legend is laid out in a grid filled row by row: the text of each
// entry, the columns and the rows.
struct LegendLayout {
  std::vector<std::string> texts;
  std::size_t columns = 1;
  std::size_t rows = 0;
  bool shortened = false;  // the short texts were needed
};

// The widest grid of `entries` whose columns (each as wide as its widest
// entry, `widthOf(text) + itemExtra` pixels, `spacing` between columns)
// fit in `pixels`. The full texts while they fit in `maxRows` rows, else the
// short ones: no text is ever cut.
LegendLayout LayOutLegend(const std::vector<LegendEntry>& entries, int pixels, int itemExtra, int spacing,
                          const std::function<int(const std::string&)>& widthOf, std::size_t maxRows);

// The shown channels in the order the window lists them.
std::vector<int> ShownChannels(const ChartChoice& choice);

// Brings `breaks` (for PlanChart) up to date with `index`: for each
// record, whether its reception time lies more than `gapMillis` from the
// one before (both timed), so a record-number axis breaks between passes.
// Entries from `index.ChangedFrom()` on are worked out anew.
void ExtendReceptionBreaks(const RecordStore& store, const TimeIndex& index, double gapMillis,
                           std::vector<std::uint8_t>& breaks);

// The value of `channel` of the record at `position` of `index`.
double ValueAt(const TimeIndex& index, std::size_t position, int channel);

// Everything the plot shows of `view`, from one pass over its records (and
// one more for each running average). Where the axis's own steps say nothing
// of gaps (record numbers), `breaks` has an entry per record of the index,
// not 0 where a gap lies before it; empty, the axis's steps longer than the
// gap break the lines and restart the averages.
ChartPlan PlanChart(const TimeIndex& index, const ChartChoice& choice, const LimitsTable& limits,
                    const ChartView& view, std::span<const std::uint8_t> breaks = {});

// The statistics of [first, last] alone, from one pass over its records.
ShownStatistics VisibleStatistics(const TimeIndex& index, const ChartChoice& choice, double first,
                                  double last);

// The axis range showing every record of `index` with a small margin;
// 0 to 1 when it is empty.
std::pair<double, double> WholeRange(const TimeIndex& index);

// A band of a channel's limits across the plot, between two values.
struct LimitBand {
  LimitLevel level = LimitLevel::Warning;
  double low = 0.0;
  double high = 0.0;
  bool visible = false;  // anything of it between the axis's ends
};

// Warning bands between the warning and critical bounds, critical bands
// beyond the critical ones, for a value axis showing [axisLow, axisHigh].
// Far bounds are cut to just beyond the axis: huge coordinates are not
// drawn reliably.
std::vector<LimitBand> LimitBands(const ChannelLimits& limits, double axisLow, double axisHigh);

// An axis value as the hover and the statistics name it:
// "2026-12-12 10:00:00 UTC", "2000-01-01 00:00:05 OBC" or "#12"; empty
// outside the years 100 to 9999.
std::string AxisValueText(double x, TimeAxis axis);

}  // namespace vornel
