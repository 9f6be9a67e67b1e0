#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QTabWidget>
#include <algorithm>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/limit_colours.hpp"
#include "ui/common/path_text.hpp"

// The plot drawn from a ChartPlan: value axes, traces, marks beyond the
// limits and the picked channel's limit bands behind them. Everything is
// cut to the axis rectangle before it is drawn: an SVG keeps no clipping.
namespace vornel {
namespace {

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

}  // namespace

QCPAxis* ChartWindow::ValueAxis(std::size_t group) {
  if (group == 0) {
    return plot_->yAxis;
  }
  if (group == 1) {
    plot_->yAxis2->setVisible(true);
    return plot_->yAxis2;
  }
  while (extraAxes_.size() < group - 1) {
    extraAxes_.push_back(plot_->axisRect()->addAxis(QCPAxis::atRight));
    WatchValueAxis(extraAxes_.back());
  }
  return extraAxes_[group - 2];
}

// A value range the user changes redraws the limit bands for it.
void ChartWindow::WatchValueAxis(QCPAxis* axis) {
  connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange&) {
    if (!rebuilding_) {
      ScheduleRebuild();
    }
  });
}

void ChartWindow::RemoveUnusedAxes(std::size_t groups) {
  plot_->yAxis2->setVisible(groups > 1);
  while (extraAxes_.size() + 2 > std::max<std::size_t>(groups, 2)) {
    plot_->axisRect()->removeAxis(extraAxes_.back());
    extraAxes_.pop_back();
  }
}

void ChartWindow::Rebuild() {
  if (rebuilding_) {
    return;
  }
  rebuilding_ = true;
  const auto [first, last] = VisibleRange();
  const int pixels = AxisPixels();
  if (ticker_ != nullptr) {
    ticker_->SetPixels(pixels);
  }
  plot_->clearGraphs();
  for (int i = plot_->itemCount() - 1; i >= 0; --i) {
    if (plot_->item(i) != marker_) {
      plot_->removeItem(i);
    }
  }

  ChartPlan plan = PlanChart(index_, choice_, limits_, {first, last, pixels});
  RemoveUnusedAxes(plan.axes.size());
  for (std::size_t group = 0; group < plan.axes.size(); ++group) {
    ValueAxis(group)->setLabel(FromUtf8(plan.axes[group].label));
  }
  if (plan.axes.empty()) {
    plot_->yAxis->setLabel(QString());
  }
  // The value ranges first: the traces are cut to them.
  FitValueAxes(plan.axes);
  for (const PlannedChannel& planned : plan.channels) {
    QCPAxis* axis = ValueAxis(planned.axis);
    const QColor colour = ChannelColour(planned.channel);
    AddTrace(planned.trace, axis, colour, false);
    if (planned.average) {
      AddTrace(*planned.average, axis, colour, true);
    }
    if (planned.limited) {
      AddLimitMarks(planned, axis, colour);
      if (planned.channel == picked_) {
        DrawLimitBands(planned.channel, axis);
      }
    }
  }
  UpdateMarker();
  statistics_ = std::move(plan.statistics);
  ShowStatistics();
  if (tabs_->currentWidget() != table_) {
    ShowPasses();
  }
  UpdateNote();
  plot_->replot(QCustomPlot::rpQueuedReplot);
  rebuilding_ = false;
}

// A running average is dashed in its channel's colour, and the legend shows
// it so. With points, the points inside are a graph of their own beside
// the cut lines, so no point appears where a line meets the axes.
void ChartWindow::AddTrace(const PlannedTrace& trace, QCPAxis* axis, const QColor& colour, bool average) {
  const PlotBox box = BoxOf(plot_->xAxis, axis);
  const auto graphOf = [&](const std::vector<PlotPoint>& points) {
    QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
    graph->setAdaptiveSampling(false);  // the envelope already fits the pixels
    // A dense envelope is a pixel column's span: smoothing its edges costs
    // the most time of a repaint and shows nothing.
    graph->setAntialiased(!trace.dense);
    graph->setAntialiasedScatters(!trace.dense);
    graph->data()->set(GraphData(points), true);
    return graph;
  };
  const bool lines = style_ != TraceStyle::Points;
  const bool points = style_ != TraceStyle::Lines;
  QCPGraph* graph = graphOf(ClipToBox(trace.points, box, lines));
  QPen pen(colour, trace.dense ? 1.0 : 1.5);
  if (average) {
    pen.setWidthF(2.0);
    pen.setStyle(Qt::DashLine);
  }
  graph->setPen(pen);
  graph->setName(FromUtf8(trace.name));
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

// Values outside the limits, drawn over the trace in their colour.
void ChartWindow::AddLimitMarks(const PlannedChannel& planned, QCPAxis* axis, const QColor& colour) {
  for (const LimitLevel level : {LimitLevel::Warning, LimitLevel::Critical}) {
    QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
    graph->data()->set(GraphData(ClipToBox(level == LimitLevel::Warning ? planned.warning : planned.critical,
                                           BoxOf(plot_->xAxis, axis), false)),
                       true);
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, LevelColour(level, colour), 6));
    graph->removeFromLegend();
  }
}

void ChartWindow::FitValueAxes(const std::vector<PlannedAxis>& axes) {
  if (axesFixed_) {
    return;
  }
  for (std::size_t group = 0; group < axes.size(); ++group) {
    if (axes[group].fitted) {
      ValueAxis(group)->setRange(axes[group].fitted->first, axes[group].fitted->second);
    }
  }
}

// The bands behind the traces, on the value axis's present range.
void ChartWindow::DrawLimitBands(int channel, QCPAxis* axis) {
  const QCPRange range = axis->range();
  for (const LimitBand& band :
       LimitBands(limits_[static_cast<std::size_t>(channel)], range.lower, range.upper)) {
    auto* rect = new QCPItemRect(plot_);
    rect->setLayer(QStringLiteral("grid"));
    rect->setClipAxisRect(plot_->axisRect());
    for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
      corner->setAxes(plot_->xAxis, axis);
      corner->setTypeX(QCPItemPosition::ptAxisRectRatio);
      corner->setTypeY(QCPItemPosition::ptPlotCoords);
    }
    rect->topLeft->setCoords(0, std::min(band.high, range.upper));
    rect->bottomRight->setCoords(1, std::max(band.low, range.lower));
    rect->setVisible(band.visible && band.high > range.lower && band.low < range.upper);
    QColor fill = LevelColour(band.level, WarningColour());
    fill.setAlpha(45);
    rect->setBrush(fill);
    rect->setPen(Qt::NoPen);
  }
}

}  // namespace vornel
