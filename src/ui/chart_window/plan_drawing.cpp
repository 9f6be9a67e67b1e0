#include "ui/chart_window/plan_drawing.hpp"

#include <qcustomplot.h>
#include <QFontMetrics>
#include <algorithm>
#include <string>
#include <vector>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/limit_colours.hpp"
#include "ui/common/path_text.hpp"

namespace vornel {
namespace {

constexpr int kWarningBandAlpha = 40;
constexpr int kCriticalBandAlpha = 80;
constexpr std::size_t kLegendRows = 2;
// A legend entry's texts, kept on its graph: the name shown may be the short one.
constexpr const char* kFullName = "legendText";
constexpr const char* kShortName = "legendShortText";

// The part of the plot `axis` shows over the visible time range.
PlotBox BoxOf(const QCPAxis* xAxis, const QCPAxis* axis) {
  return {xAxis->range().lower, xAxis->range().upper, axis->range().lower, axis->range().upper};
}

QVector<QCPGraphData> GraphData(const std::vector<PlotPoint>& points) {
  QVector<QCPGraphData> data;
  data.reserve(static_cast<qsizetype>(points.size()));
  for (const PlotPoint& point : points) {
    data.append({point.x, point.value});
  }
  return data;
}

// A running average is dashed in its channel's colour, and the legend shows
// it so. With points, the points inside are a graph of their own beside
// the cut lines, so no point appears where a line meets the axes.
void AddTrace(QCustomPlot& plot, const PlannedTrace& trace, QCPAxis* axis, const QColor& colour, bool average,
              TraceStyle style) {
  const PlotBox box = BoxOf(plot.xAxis, axis);
  const auto graphOf = [&](const std::vector<PlotPoint>& points) {
    QCPGraph* graph = plot.addGraph(plot.xAxis, axis);
    graph->setAdaptiveSampling(false);  // the envelope already fits the pixels
    // A dense envelope is a pixel column's span: smoothing its edges costs
    // the most time of a repaint and shows nothing.
    graph->setAntialiased(!trace.dense);
    graph->setAntialiasedScatters(!trace.dense);
    graph->data()->set(GraphData(points), true);
    return graph;
  };
  const bool lines = style != TraceStyle::Points;
  const bool points = style != TraceStyle::Lines;
  QCPGraph* graph = graphOf(ClipToBox(trace.points, box, lines));
  QPen pen(colour, trace.dense ? 1.0 : 1.5);
  if (average) {
    pen.setWidthF(2.0);
    pen.setStyle(Qt::DashLine);
  }
  graph->setPen(pen);
  graph->setName(FromUtf8(trace.name));
  graph->setProperty(kFullName, FromUtf8(trace.name));
  if (!trace.shortName.empty()) {
    graph->setProperty(kShortName, FromUtf8(trace.shortName));
  }
  graph->setLineStyle(lines ? QCPGraph::lsLine : QCPGraph::lsNone);
  const QCPScatterStyle dots(average ? QCPScatterStyle::ssCircle : QCPScatterStyle::ssDisc, 4);
  if (!lines) {
    graph->setScatterStyle(dots);
  } else if (points) {
    QCPGraph* scatter = graphOf(ClipToBox(trace.points, box, false));
    scatter->setPen(QPen(colour));
    scatter->setLineStyle(QCPGraph::lsNone);
    scatter->setScatterStyle(dots);
    scatter->removeFromLegend();
  }
}

// Values outside the limits, drawn over the trace in its channel's colour:
// an open triangle for a warning, a filled diamond outlined in black for a
// critical value, so each mark says whose it is and how bad.
void AddLimitMarks(QCustomPlot& plot, const PlannedChannel& planned, QCPAxis* axis, const QColor& colour) {
  for (const LimitLevel level : {LimitLevel::Warning, LimitLevel::Critical}) {
    QCPGraph* graph = plot.addGraph(plot.xAxis, axis);
    graph->data()->set(GraphData(ClipToBox(level == LimitLevel::Warning ? planned.warning : planned.critical,
                                           BoxOf(plot.xAxis, axis), false)),
                       true);
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(
        level == LimitLevel::Warning
            ? QCPScatterStyle(QCPScatterStyle::ssTriangle, QPen(colour, 1.5), Qt::NoBrush, 8)
            : QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(Qt::black, 1.0), colour, 9));
    graph->removeFromLegend();
  }
}

// A band's fill: a tint of its channel's colour, darker for critical.
QColor BandColour(LimitLevel level, const QColor& channelColour) {
  QColor fill = channelColour;
  fill.setAlpha(level == LimitLevel::Critical ? kCriticalBandAlpha : kWarningBandAlpha);
  return fill;
}

// The bands of one channel behind the traces, on its own value axis and its
// present range, with a legend entry naming them.
void AddLimitBands(QCustomPlot& plot, const PlannedChannel& planned, const ChannelLimits& limits,
                   QCPAxis* axis, const QColor& colour) {
  const QCPRange range = axis->range();
  for (const LimitBand& band : LimitBands(limits, range.lower, range.upper)) {
    auto* rect = new QCPItemRect(&plot);
    rect->setLayer(QStringLiteral("grid"));
    rect->setClipAxisRect(plot.axisRect());
    for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
      corner->setAxes(plot.xAxis, axis);
      corner->setTypeX(QCPItemPosition::ptAxisRectRatio);
      corner->setTypeY(QCPItemPosition::ptPlotCoords);
    }
    rect->topLeft->setCoords(0, std::min(band.high, range.upper));
    rect->bottomRight->setCoords(1, std::max(band.low, range.lower));
    rect->setVisible(band.visible && band.high > range.lower && band.low < range.upper);
    rect->setBrush(BandColour(band.level, colour));
    rect->setPen(Qt::NoPen);
  }
  // No data: only its legend entry shows, in the band's colours.
  QCPGraph* entry = plot.addGraph(plot.xAxis, axis);
  entry->setName(FromUtf8(planned.bandName));
  entry->setPen(QPen(colour, 1.0, Qt::DotLine));
  entry->setBrush(BandColour(LimitLevel::Critical, colour));
  entry->setLineStyle(QCPGraph::lsNone);
}

// Each legend entry in full where the grid of entries fits in two rows of
// the plot's width, else shortened; never cut.
void LayOutLegendOf(QCustomPlot& plot) {
  QCPLegend& legend = *plot.legend;
  std::vector<LegendEntry> entries;
  std::vector<QCPAbstractPlottable*> named;
  for (int i = 0; i < plot.plottableCount(); ++i) {
    QCPAbstractPlottable* plottable = plot.plottable(i);
    if (legend.hasItemWithPlottable(plottable)) {
      const QString name = plottable->name();
      const std::string full = plottable->property(kFullName).isValid()
                                   ? plottable->property(kFullName).toString().toStdString()
                                   : name.toStdString();
      const std::string shortText = plottable->property(kShortName).isValid()
                                        ? plottable->property(kShortName).toString().toStdString()
                                        : full;
      entries.push_back({full, shortText});
      named.push_back(plottable);
    }
  }
  const QFontMetrics metrics(legend.font());
  const QMargins itemMargins = legend.itemCount() > 0 ? legend.item(0)->margins() : QMargins(8, 2, 8, 2);
  const int itemExtra =
      legend.iconSize().width() + legend.iconTextPadding() + itemMargins.left() + itemMargins.right() + 2;
  const int pixels = plot.width() - legend.margins().left() - legend.margins().right();
  const LegendLayout layout = LayOutLegend(
      entries, pixels, itemExtra, static_cast<int>(legend.columnSpacing()),
      [&](const std::string& text) { return metrics.horizontalAdvance(FromUtf8(text)); }, kLegendRows);
  for (std::size_t i = 0; i < named.size(); ++i) {
    named[i]->setName(FromUtf8(layout.texts[i]));
  }
  legend.setWrap(static_cast<int>(std::max<std::size_t>(layout.columns, 1)));
  legend.setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
}

}  // namespace

void ArrangeLegendBelow(QCustomPlot& plot) {
  plot.legend->setVisible(true);
  plot.axisRect()->insetLayout()->take(plot.legend);
  plot.plotLayout()->addElement(1, 0, plot.legend);
  plot.plotLayout()->setRowStretchFactor(1, 0.001);
  plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  plot.legend->setWrap(4);
  plot.legend->setBorderPen(Qt::NoPen);
  plot.legend->setMargins(QMargins(4, 0, 4, 2));
}

UtcTicker* UseUtcTicker(QCustomPlot& plot) {
  auto* ticker = new UtcTicker;
  plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(ticker));
  return ticker;
}

void DrawPlan(QCustomPlot& plot, const ChartPlan& plan, const LimitsTable& limits,
              const PlanDrawingOptions& options, const ValueAxisOf& valueAxis) {
  for (std::size_t group = 0; group < plan.axes.size(); ++group) {
    valueAxis(group)->setLabel(FromUtf8(plan.axes[group].label));
  }
  if (plan.axes.empty()) {
    plot.yAxis->setLabel(QString());
  }
  // The value ranges first: the traces are cut to them.
  if (options.fitValueAxes) {
    for (std::size_t group = 0; group < plan.axes.size(); ++group) {
      if (plan.axes[group].fitted) {
        valueAxis(group)->setRange(plan.axes[group].fitted->first, plan.axes[group].fitted->second);
      }
    }
  }
  for (const PlannedChannel& planned : plan.channels) {
    QCPAxis* axis = valueAxis(planned.axis);
    const QColor colour = ChannelColour(planned.channel);
    AddTrace(plot, planned.trace, axis, colour, false, options.style);
    if (planned.average) {
      AddTrace(plot, *planned.average, axis, colour, true, options.style);
    }
    if (planned.limited) {
      if (planned.bands || planned.channel == options.bandsOf) {
        AddLimitBands(plot, planned, limits[static_cast<std::size_t>(planned.channel)], axis, colour);
      }
      AddLimitMarks(plot, planned, axis, colour);
    }
  }
  LayOutLegendOf(plot);
}

}  // namespace vornel
