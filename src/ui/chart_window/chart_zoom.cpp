#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>

// The visible range of the time axis and the zoom steps "Undo zoom" goes
// back through.
namespace vornel {

std::pair<double, double> ChartWindow::VisibleRange() const {
  return {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
}

void ChartWindow::PushZoomStep() {
  ShowMessage({});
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

// New records at the newest end, while the view shows that end: on a time
// axis the view shows what the user chose to follow, else it scrolls along.
// Only for a live link: a log added is not followed.
void ChartWindow::FollowNewest(double newestBefore, std::pair<double, double> shown) {
  const double newest = index_.X(index_.size() - 1);
  if (shown.second < newestBefore || !(newest > newestBefore)) {
    return;
  }
  bool live = false;
  for (const SourceId source : store_.HeardBy(index_.Record(index_.size() - 1))) {
    live = live || store_.SourceOf(source).kind == SourceInfo::Kind::LiveLink;
  }
  const bool timed = index_.axis() != TimeAxis::RecordNumber;
  if (!live || !timed) {
    SetRangeQuietly(shown.first + (newest - newestBefore), shown.second + (newest - newestBefore));
    return;
  }
  double from = shown.first;
  switch (follow_) {
    case Follow::CurrentPass: {
      from = newest;
      if (!passes_.empty()) {
        const std::optional<double> start =
            AxisValue(store_, ReceptionIndex().Record(passes_.back().begin), index_.axis());
        from = start.value_or(newest);
      }
      break;
    }
    case Follow::LastTenMinutes:
      from = newest - 10 * kMillisPerMinute;
      break;
    case Follow::LastHour:
      from = newest - 60 * kMillisPerMinute;
      break;
    case Follow::LastDay:
      from = newest - 24 * 60 * kMillisPerMinute;
      break;
    case Follow::All:
      from = index_.X(0);
      break;
  }
  // A little room at each end; a pass of one record shows a minute.
  const double margin = std::max((newest - from) * 0.02, 1000.0);
  SetRangeQuietly(from - (newest > from ? margin : kMillisPerMinute / 2),
                  newest + (newest > from ? margin : kMillisPerMinute / 2));
}

void ChartWindow::FitTimeAxis() {
  const auto [first, last] = WholeRange(index_);
  SetRangeQuietly(first, last);
}

}  // namespace vornel
