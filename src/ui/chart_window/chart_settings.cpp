/*
 * ChartWindow's chart choices: each setter stores the choice, updates its control under a
 * QSignalBlocker so the control does not call back, remembers it under "ChartWindow/" and
 * schedules a rebuild. RestoreChoices reads everything back with restoring_ set, so nothing is
 * written while reading and a channel's visibility does not re-pick the picked channel. SetAxis
 * rebuilds the time index for the new axis and carries the records in view over to it.
 */
#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/window_settings.hpp"

// What the controls set, kept in the window, shown by its controls and
// remembered for the next time; each change redraws.
namespace vornel {
namespace {

const QString kGroup = QStringLiteral("ChartWindow/");

// A remembered whole number in [low, high]; `fallback` otherwise.
int StoredNumber(const QSettings& settings, const QString& key, int low, int high, int fallback) {
  bool number = false;
  // Reading through a string accepts both text and numbers; anything unparsable or out of range
  // gives the fallback, e.g. a stored style of 99 restores style 0.
  const int value = settings.value(kGroup + key).toString().toInt(&number);
  return number && value >= low && value <= high ? value : fallback;
}

}  // namespace

void ChartWindow::Remember(const QString& key, const QVariant& value) const {
  // While restoring, the values just read are not written back.
  if (!restoring_) {
    WindowSettings().setValue(kGroup + key, value);
  }
}

// The remembered choices; any that cannot be read keeps its default.
void ChartWindow::RestoreChoices() {
  restoring_ = true;
  const QSettings settings = WindowSettings();
  const QString shown = settings.value(kGroup + QStringLiteral("shown")).toString();
  // An empty value means never stored. "none", written when no channel is shown, matches no
  // channel number, so every channel ends up hidden.
  if (!shown.isEmpty()) {
    for (const int channel : kChartChannels) {
      SetChannelShown(channel, shown.split(QLatin1Char(',')).contains(QString::number(channel)));
    }
  }
  for (const int channel : kChartChannels) {
    SetAverage(channel, StoredNumber(settings, QStringLiteral("average%1").arg(channel), 0, 100000, 0));
  }
  SetGapMinutes(ReadGapMinutes());
  SetTraceStyle(static_cast<TraceStyle>(
      StoredNumber(settings, QStringLiteral("style"), 0, static_cast<int>(TraceStyle::LinesAndPoints), 0)));
  SetFollow(static_cast<Follow>(
      StoredNumber(settings, QStringLiteral("follow"), 0, static_cast<int>(Follow::All), 0)));
  // The current pick is the fallback, and SetPickedChannel ignores numbers that are not charted
  // channels.
  SetPickedChannel(StoredNumber(settings, QStringLiteral("picked"), 0, kChannelCount - 1, picked_));
  SetAxis(static_cast<TimeAxis>(
      StoredNumber(settings, QStringLiteral("axis"), 0, static_cast<int>(TimeAxis::RecordNumber), 0)));
  restoring_ = false;
}

// The range on the present axis of the records `from` holds between
// `first` and `last`: the axis value of the first and the last of them.
std::optional<std::pair<double, double>> ChartWindow::RangeOnAxis(const TimeIndex& from, double first,
                                                                  double last) const {
  const std::size_t begin = from.LowerBound(first);
  const std::size_t end = from.UpperBound(last);
  // begin >= end means no record of `from` lies within [first, last].
  if (begin >= end) {
    return std::nullopt;
  }
  const std::optional<double> a = AxisValue(store_, from.Record(begin), index_.axis());
  const std::optional<double> b = AxisValue(store_, from.Record(end - 1), index_.axis());
  if (!a || !b) {
    return std::nullopt;
  }
  // The ends are ordered, since the first and last records need not keep their order on the new
  // axis.
  return std::make_pair(std::min(*a, *b), std::max(*a, *b));
}

// The visible span stays where the new axis can show it: the records in
// view come into view again.
void ChartWindow::SetAxis(TimeAxis axis) {
  // Remembered before the early return, so choosing the present axis is stored too.
  Remember(QStringLiteral("axis"), static_cast<int>(axis));
  if (axis == index_.axis()) {
    return;
  }
  {
    const QSignalBlocker blocker(axisChoice_);
    axisChoice_->setCurrentIndex(static_cast<int>(axis));
  }
  // The visible range is read while still in the old axis's values, before the index is replaced.
  const auto [first, last] = VisibleRange();
  PassesChanging();
  // The old index is kept only to map the old visible range onto the new axis.
  TimeIndex previous = std::move(index_);
  index_ = TimeIndex(axis);
  index_.CatchUp(store_);
  if (axis == TimeAxis::RecordNumber) {
    // The record-number axis gets plain whole-number ticks; ticker_ is cleared because the axis no
    // longer holds the UTC ticker.
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot_->xAxis->setNumberFormat(QStringLiteral("f"));
    plot_->xAxis->setNumberPrecision(0);
    ticker_ = nullptr;
  } else if (ticker_ == nullptr) {
    // Between the time axes, an existing UTC ticker is reused.
    ticker_ = UseUtcTicker(*plot_);
  }
  plot_->xAxis->setLabel(AxisTitle(axis));
  // An empty old index, or a view covering its first to last value, means everything was shown, so
  // the new axis shows everything too.
  const bool wholeShown =
      previous.empty() || (first <= previous.X(0) && last >= previous.X(previous.size() - 1));
  std::pair<double, double> kept{0.0, 0.0};
  bool keep = false;
  if (!wholeShown) {
    if (const std::optional<std::pair<double, double>> range = RangeOnAxis(previous, first, last)) {
      kept = *range;
      keep = true;
    }
  }
  FindAllPasses();
  // Undo steps hold old-axis values; they are cleared before the new range and again after it, so
  // no step survives the switch.
  undo_.clear();
  if (keep) {
    // 2% on each side: 100..200 shows 98..202, and a single record at 100 gets a margin of 1, so
    // 99..101.
    const double margin = kept.second > kept.first ? (kept.second - kept.first) * 0.02 : 1.0;
    SetRangeQuietly(kept.first - margin, kept.second + margin);
    Rebuild();
  } else {
    ShowAll();
  }
  undo_.clear();
}

void ChartWindow::SetChannelShown(int channel, bool shown) {
  choice_.shown[static_cast<std::size_t>(channel)] = shown;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].shown);
  channels_[static_cast<std::size_t>(channel)].shown->setChecked(shown);
  QStringList names;
  for (const int each : ShownChannels(choice_)) {
    names << QString::number(each);
  }
  // "none" is stored for no channels, because an empty value reads back as never stored.
  Remember(QStringLiteral("shown"), names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(',')));
  // The picked channel is a shown one where any is shown.
  const std::vector<int> shownChannels = ShownChannels(choice_);
  // Not while restoring, since the pick is restored on its own afterwards.
  if (!restoring_ && !shownChannels.empty() &&
      std::find(shownChannels.begin(), shownChannels.end(), picked_) == shownChannels.end()) {
    // A channel just shown becomes the pick; hiding the picked one moves the pick to the first
    // shown channel.
    SetPickedChannel(shown ? channel : shownChannels.front());
  }
  ShowMessage({});
  ScheduleRebuild();
}

void ChartWindow::SetAverage(int channel, int records) {
  choice_.average[static_cast<std::size_t>(channel)] = records;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].average);
  channels_[static_cast<std::size_t>(channel)].average->setValue(records);
  Remember(QStringLiteral("average%1").arg(channel), records);
  ShowMessage({});
  ScheduleRebuild();
}

void ChartWindow::SetGapMinutes(double minutes) {
  // The value is clamped first, then compared in milliseconds: setting the same minutes again
  // finds no passes anew and emits no GapChanged.
  minutes = std::clamp(minutes, GapSetting::kShortestMinutes, GapSetting::kLongestMinutes);
  const bool changed = choice_.gapMillis != minutes * kMillisPerMinute;
  choice_.gapMillis = minutes * kMillisPerMinute;
  {
    const QSignalBlocker blocker(gapMinutes_);
    gapMinutes_->setValue(minutes);
  }
  if (!restoring_) {
    // The gap is kept through WriteGapMinutes, not Remember, and is read back by ReadGapMinutes.
    WriteGapMinutes(minutes);
  }
  if (changed) {
    FindAllPasses();
  }
  ShowMessage({});
  ScheduleRebuild();
  if (changed) {
    emit GapChanged(minutes);
  }
}

void ChartWindow::SetTraceStyle(TraceStyle style) {
  style_ = style;
  const QSignalBlocker blocker(styleChoice_);
  styleChoice_->setCurrentIndex(static_cast<int>(style));
  Remember(QStringLiteral("style"), static_cast<int>(style));
  ShowMessage({});
  ScheduleRebuild();
}

void ChartWindow::SetFollow(Follow follow) {
  follow_ = follow;
  const QSignalBlocker blocker(followChoice_);
  followChoice_->setCurrentIndex(static_cast<int>(follow));
  Remember(QStringLiteral("follow"), static_cast<int>(follow));
}

void ChartWindow::SetPickedChannel(int channel) {
  if (std::find(kChartChannels.begin(), kChartChannels.end(), channel) == kChartChannels.end()) {
    return;
  }
  picked_ = channel;
  {
    QRadioButton* button = channels_[static_cast<std::size_t>(channel)].picked;
    const QSignalBlocker blocker(button);
    button->setChecked(true);
  }
  // The pass list is refreshed only once its model exists.
  if (passModel_ != nullptr) {
    ShowPasses();
  }
  Remember(QStringLiteral("picked"), channel);
  ScheduleRebuild();
}

void ChartWindow::SetValueAxesFixed(bool fixed) {
  // While fixed, Ctrl with the wheel or a drag moves the value axes in eventFilter.
  axesFixed_ = fixed;
  const QSignalBlocker blocker(fixedAxes_);
  fixedAxes_->setChecked(fixed);
  ShowMessage({});
  ScheduleRebuild();
}

void ChartWindow::SetLimits(const LimitsTable& limits, const QString& problems) {
  limits_ = limits;
  limitProblems_ = problems;
  UpdateNote();
  ScheduleRebuild();
}

}  // namespace vornel
