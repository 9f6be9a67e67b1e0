#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>

// The visible range of the time axis and the zoom steps "Undo zoom" goes
// back through.
namespace vornel {

std::pair<double, double> ChartWindow::VisibleRange() const {
  return {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
}

void ChartWindow::PushZoomStep() {
  const std::pair<double, double> range = VisibleRange();
  if (undo_.empty() || undo_.back() != range) {
    undo_.push_back(range);
  }
}

void ChartWindow::SetRangeQuietly(double first, double last) {
  rebuilding_ = true;
  plot_->xAxis->setRange(first, last);
  rebuilding_ = false;
}

void ChartWindow::SetVisibleRange(double first, double last) {
  PushZoomStep();
  SetRangeQuietly(first, last);
  Rebuild();
}

void ChartWindow::UndoZoom() {
  if (undo_.empty()) {
    return;
  }
  const std::pair<double, double> range = undo_.back();
  undo_.pop_back();
  SetRangeQuietly(range.first, range.second);
  Rebuild();
}

void ChartWindow::ShowAll() {
  PushZoomStep();
  FitTimeAxis();
  Rebuild();
}

void ChartWindow::FitTimeAxis() {
  const auto [first, last] = WholeRange(index_);
  SetRangeQuietly(first, last);
}

}  // namespace vornel
