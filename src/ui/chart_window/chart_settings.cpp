#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/window_settings.hpp"

// What the controls set, kept in the window and shown by its controls; each
// change redraws.
namespace vornel {

namespace {
const QString kGapKey = QStringLiteral("ChartWindow/gapMinutes");
constexpr double kDefaultGapMinutes = 10.0;
}  // namespace

double RememberedChartGapMinutes() {
  bool ok = false;
  const double minutes = WindowSettings().value(kGapKey, kDefaultGapMinutes).toDouble(&ok);
  return ok && minutes > 0 ? minutes : kDefaultGapMinutes;
}

void ChartWindow::SetAxis(TimeAxis axis) {
  if (axis == index_.axis()) {
    return;
  }
  {
    const QSignalBlocker blocker(axisChoice_);
    axisChoice_->setCurrentIndex(static_cast<int>(axis));
  }
  index_ = TimeIndex(axis);
  index_.CatchUp(store_);
  if (axis == TimeAxis::RecordNumber) {
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot_->xAxis->setNumberFormat(QStringLiteral("f"));
    plot_->xAxis->setNumberPrecision(0);
    ticker_ = nullptr;
  } else if (ticker_ == nullptr) {
    ticker_ = new UtcTicker;
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(ticker_));
  }
  plot_->xAxis->setLabel(AxisTitle(axis));
  undo_.clear();
  ShowAll();
  undo_.clear();
}

void ChartWindow::SetChannelShown(int channel, bool shown) {
  choice_.shown[static_cast<std::size_t>(channel)] = shown;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].shown);
  channels_[static_cast<std::size_t>(channel)].shown->setChecked(shown);
  ScheduleRebuild();
}

void ChartWindow::SetAverage(int channel, int records) {
  choice_.average[static_cast<std::size_t>(channel)] = records;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].average);
  channels_[static_cast<std::size_t>(channel)].average->setValue(records);
  ScheduleRebuild();
}

void ChartWindow::SetGapMinutes(double minutes) {
  choice_.gapMillis = minutes * kMillisPerMinute;
  const QSignalBlocker blocker(gapMinutes_);
  gapMinutes_->setValue(minutes);
  ScheduleRebuild();
  if (minutes != RememberedChartGapMinutes()) {
    WindowSettings().setValue(kGapKey, minutes);
  }
  emit GapChanged(minutes);
}

void ChartWindow::SetTraceStyle(TraceStyle style) {
  style_ = style;
  const QSignalBlocker blocker(styleChoice_);
  styleChoice_->setCurrentIndex(static_cast<int>(style));
  ScheduleRebuild();
}

void ChartWindow::SetValueAxesFixed(bool fixed) {
  axesFixed_ = fixed;
  const QSignalBlocker blocker(fixedAxes_);
  fixedAxes_->setChecked(fixed);
  ScheduleRebuild();
}

void ChartWindow::SetLimits(const LimitsTable& limits, const QString& problems) {
  limits_ = limits;
  limitProblems_ = problems;
  UpdateNote();
  ScheduleRebuild();
}

}  // namespace vornel
