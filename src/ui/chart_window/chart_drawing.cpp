/*
 * Hands out the chart window's value axes by group and redraws the plot from a fresh ChartPlan.
 * Rebuild clears every graph and item but the marker, plans from the index, choice, limits and
 * visible range, trims the axes to the plan's groups, and draws. It then refreshes the marker,
 * statistics, passes list and note. rebuilding_ is set for the whole step: range changes made
 * while drawing schedule no further rebuild, and a nested call returns at once.
 */
#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QTabWidget>
#include <algorithm>

#include "ui/chart_window/chart_look.hpp"
#include "ui/chart_window/plan_drawing.hpp"

// The plot's value axes, and the plot drawn anew from a ChartPlan
// (plan_drawing.hpp).
namespace vornel {
// Group 0 is the left axis and group 1 the right one. Group 2 and up are extra right axes, added
// as needed and each watched: group 3 grows extraAxes_ to two and returns extraAxes_[1].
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
  // The two built-in axes count toward the groups: 4 groups keep 2 extras, while 0 to 2 groups
  // keep none.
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
  // Walks backwards so that each removal leaves the lower indices valid; the marker is kept for
  // UpdateMarker.
  for (int i = plot_->itemCount() - 1; i >= 0; --i) {
    if (plot_->item(i) != marker_) {
      plot_->removeItem(i);
    }
  }

  ChartPlan plan = PlanChart(index_, choice_, limits_, {first, last, pixels});
  RemoveUnusedAxes(plan.axes.size());
  DrawPlan(*plot_, plan, limits_, {style_, picked_, !axesFixed_},
           [this](std::size_t group) { return ValueAxis(group); });
  UpdateMarker();
  statistics_ = std::move(plan.statistics);
  ShowStatistics();
  // The passes list is refreshed here only while the table is not the current tab.
  if (tabs_->currentWidget() != table_) {
    ShowPasses();
  }
  UpdateNote();
  plot_->replot(QCustomPlot::rpQueuedReplot);
  rebuilding_ = false;
}

}  // namespace vornel
