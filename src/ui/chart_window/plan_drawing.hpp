#pragma once

// A ChartPlan drawn into any QCustomPlot: the chart window's plot and the
// plots of a report on paper come from these same calls.

#include <cstddef>
#include <functional>

#include "analysis/chart_plan.hpp"
#include "config/limits_file.hpp"

class QColor;
class QCPAxis;
class QCustomPlot;

namespace vornel {

class UtcTicker;

enum class TraceStyle { Lines, Points, LinesAndPoints };

struct PlanDrawingOptions {
  TraceStyle style = TraceStyle::Lines;
  // A channel whose limit bands are drawn besides those the plan's choice
  // names; none below 0.
  int bandsOf = -1;
  // The value axes take the plan's fitted ranges; else they keep theirs.
  bool fitValueAxes = true;
};

// The value axis of a unit group (0: the left one), made when missing.
using ValueAxisOf = std::function<QCPAxis*(std::size_t group)>;

// The legend in a row below the axis rectangle, never over the data, and
// the UTC ticker on the time axis (owned by the axis).
void ArrangeLegendBelow(QCustomPlot& plot);
UtcTicker* UseUtcTicker(QCustomPlot& plot);

// Axis labels, fitted value ranges, traces, running averages, marks beyond
// the limits and the bands of `options.bandsOf`, cut to the axis rectangle
// (an SVG or PDF keeps no clipping). The plot's graphs and items are the
// caller's to clear first; its time axis already shows the plan's range.
void DrawPlan(QCustomPlot& plot, const ChartPlan& plan, const LimitsTable& limits,
              const PlanDrawingOptions& options, const ValueAxisOf& valueAxis);

}  // namespace vornel
