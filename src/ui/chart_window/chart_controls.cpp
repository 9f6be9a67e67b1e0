/*
 * Builds and keeps the chart window's controls. A bar holds the axis, trace style, gap and
 * fixed-axes choices and the save and reload buttons. A grid holds each chart channel's shown,
 * average, limits and passes controls, then the follow choice and the zoom buttons. Widget changes
 * go through the Set* methods, which Restore and other callers also use. Each Set* method updates
 * its widget under a QSignalBlocker, so the widget's own signal does not call it again; most of
 * them also remember the value and emit a signal for the chart. Restore sets restoring_, so values
 * read from the settings are not written back while they are applied.
 */
#include "ui/chart_window/chart_controls.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>
#include <vector>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/path_text.hpp"
#include "ui/common/window_settings.hpp"

namespace vornel {
namespace {

// Prefix of every key this file reads or writes in the window settings.
const QString kGroup = QStringLiteral("ChartWindow/");

// A remembered whole number in [low, high]; `fallback` otherwise.
int StoredNumber(const QSettings& settings, const QString& key, int low, int high, int fallback) {
  bool number = false;
  // The value is read as text, so a missing or non-numeric entry fails toInt. Example: a stored
  // "7" with the range 0 to 2 gives the fallback.
  const int value = settings.value(kGroup + key).toString().toInt(&number);
  return number && value >= low && value <= high ? value : fallback;
}

}  // namespace

ChartControls::ChartControls() {
  choice_.shown[3] = true;   // the main window's first channel after an open
  choice_.bands.fill(true);  // drawn for the shown channels that have limits
  // Both builders read choice_, so its defaults must be set before they run.
  BuildBar();
  BuildChannelList();
}

void ChartControls::BuildBar() {
  bar_ = new QHBoxLayout;
  axisChoice_ = new QComboBox;
  axisChoice_->addItems(
      {QStringLiteral("UTC time"), QStringLiteral("On-board time"), QStringLiteral("Record number")});
  styleChoice_ = new QComboBox;
  styleChoice_->addItems(
      {QStringLiteral("Lines"), QStringLiteral("Points"), QStringLiteral("Lines and points")});
  gapMinutes_ = new QDoubleSpinBox;
  // The range is set before the value, so setValue is not clamped to the spin box's default range.
  gapMinutes_->setRange(GapSetting::kShortestMinutes, GapSetting::kLongestMinutes);
  gapMinutes_->setDecimals(1);
  gapMinutes_->setValue(choice_.gapMillis / kMillisPerMinute);
  gapMinutes_->setSuffix(QStringLiteral(" min"));
  gapMinutes_->setToolTip(
      QStringLiteral("Lines break and passes end where records lie further apart than this"));
  fixedAxes_ = new QCheckBox(QStringLiteral("Fix value axes"));
  fixedAxes_->setToolTip(QStringLiteral("Keep the value ranges; Ctrl+wheel and Ctrl+drag change them"));
  auto* saveImage = new QPushButton(QStringLiteral("Save image..."));
  saveImage->setObjectName(QStringLiteral("saveImage"));
  auto* saveCsv = new QPushButton(QStringLiteral("Save CSV..."));
  auto* reload = new QPushButton(QStringLiteral("Reload limits"));
  bar_->addWidget(new QLabel(QStringLiteral("Axis:")));
  bar_->addWidget(axisChoice_);
  bar_->addWidget(styleChoice_);
  bar_->addWidget(new QLabel(QStringLiteral("Gap:")));
  bar_->addWidget(gapMinutes_);
  bar_->addWidget(fixedAxes_);
  bar_->addStretch();
  for (QPushButton* button : {saveImage, saveCsv, reload}) {
    bar_->addWidget(button);
  }

  // The index is cast straight to the enum, so the items must stay in the enum's order.
  connect(axisChoice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int choice) { SetAxis(static_cast<TimeAxis>(choice)); });
  connect(styleChoice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int choice) { SetTraceStyle(static_cast<TraceStyle>(choice)); });
  connect(gapMinutes_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          [this](double minutes) { SetGapMinutes(minutes); });
  connect(fixedAxes_, &QCheckBox::toggled, this, [this](bool fixed) { SetValueAxesFixed(fixed); });
  connect(saveImage, &QPushButton::clicked, this, [this] { emit SaveImageAsked(); });
  connect(saveCsv, &QPushButton::clicked, this, [this] { emit SaveCsvAsked(); });
  connect(reload, &QPushButton::clicked, this, [this] { emit ReloadLimitsAsked(); });
}

void ChartControls::BuildChannelList() {
  channelList_ = new QGridLayout;
  channelList_->addWidget(new QLabel(QStringLiteral("Channel")), 0, 0);
  channelList_->addWidget(new QLabel(QStringLiteral("Average")), 0, 1);
  channelList_->addWidget(new QLabel(QStringLiteral("Limits")), 0, 2);
  channelList_->addWidget(new QLabel(QStringLiteral("Passes")), 0, 3);
  // Exclusive by default: checking one channel's passes button unchecks the others.
  auto* pickGroup = new QButtonGroup(this);
  int row = 1;
  for (const int channel : kChartChannels) {
    // channels_ is indexed by channel number, not by grid row.
    ChannelControls& controls = channels_[static_cast<std::size_t>(channel)];
    controls.shown = new QCheckBox(FromUtf8(ChannelAt(channel).name));
    QPixmap swatch(12, 12);
    swatch.fill(ChannelColour(channel));
    controls.shown->setIcon(QIcon(swatch));
    controls.shown->setChecked(choice_.shown[static_cast<std::size_t>(channel)]);
    controls.average = new QSpinBox;
    // At 0 the box shows the special text "off".
    controls.average->setRange(0, 100000);
    controls.average->setSpecialValueText(QStringLiteral("off"));
    controls.average->setToolTip(QStringLiteral("Running average over this many records"));
    channelList_->addWidget(controls.shown, row, 0);
    channelList_->addWidget(controls.average, row, 1);
    controls.bands = new QCheckBox;
    controls.bands->setChecked(choice_.bands[static_cast<std::size_t>(channel)]);
    controls.bands->setToolTip(QStringLiteral("Draw this channel's limit bands, in its colour"));
    channelList_->addWidget(controls.bands, row, 2);
    connect(controls.bands, &QCheckBox::toggled, this,
            [this, channel](bool on) { SetBandsShown(channel, on); });
    controls.picked = new QRadioButton;
    controls.picked->setToolTip(QStringLiteral("The passes table shows this channel's extremes"));
    pickGroup->addButton(controls.picked);
    channelList_->addWidget(controls.picked, row, 3);
    // toggled fires for both the button being checked and the one being unchecked, and only the
    // checked one acts.
    connect(controls.picked, &QRadioButton::toggled, this, [this, channel](bool on) {
      if (on) {
        SetPickedChannel(channel);
      }
    });
    connect(controls.shown, &QCheckBox::toggled, this,
            [this, channel](bool on) { SetChannelShown(channel, on); });
    connect(controls.average, qOverload<int>(&QSpinBox::valueChanged), this,
            [this, channel](int records) { SetAverage(channel, records); });
    ++row;
  }
  followChoice_ = new QComboBox;
  followChoice_->addItems({QStringLiteral("current pass"), QStringLiteral("last 10 min"),
                           QStringLiteral("last 1 h"), QStringLiteral("last 1 day"), QStringLiteral("all")});
  followChoice_->setToolTip(
      QStringLiteral("What the view shows of a live link while it shows the newest records"));
  connect(followChoice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int choice) { SetFollow(static_cast<FollowView>(choice)); });
  channelList_->addWidget(new QLabel(QStringLiteral("Follow")), row, 0);
  // The follow choice spans the three columns to the right of its label.
  channelList_->addWidget(followChoice_, row, 1, 1, 3);
  ++row;
  // The zoom's buttons beside the plot: the bar above stays within the
  // window's usual width.
  auto* undo = new QPushButton(QStringLiteral("Undo zoom"));
  undo->setToolTip(QStringLiteral("Ctrl+Z"));
  auto* reset = new QPushButton(QStringLiteral("Show all"));
  channelList_->addWidget(undo, row, 0);
  channelList_->addWidget(reset, row, 1, 1, 3);
  ++row;
  // The stretch on the row after the last one puts the spare height below the controls.
  channelList_->setRowStretch(row, 1);
  connect(undo, &QPushButton::clicked, this, [this] { emit UndoZoomAsked(); });
  connect(reset, &QPushButton::clicked, this, [this] { emit ShowAllAsked(); });
}

void ChartControls::Remember(const QString& key, const QVariant& value) const {
  // Nothing is written while Restore applies stored values, so reading the settings never rewrites
  // them.
  if (!restoring_) {
    WindowSettings().setValue(kGroup + key, value);
  }
}

void ChartControls::Restore() {
  restoring_ = true;
  const QSettings settings = WindowSettings();
  const QString shown = settings.value(kGroup + QStringLiteral("shown")).toString();
  // A missing key keeps the defaults. A stored "none" contains no channel number, so it hides
  // every channel. Example: "3,5" shows channels 3 and 5 only.
  if (!shown.isEmpty()) {
    for (const int channel : kChartChannels) {
      SetChannelShown(channel, shown.split(QLatin1Char(',')).contains(QString::number(channel)));
    }
  }
  for (const int channel : kChartChannels) {
    // A missing or out-of-range average becomes 0, which means off.
    SetAverage(channel, StoredNumber(settings, QStringLiteral("average%1").arg(channel), 0, 100000, 0));
  }
  const QString bands = settings.value(kGroup + QStringLiteral("bands")).toString();
  if (!bands.isEmpty()) {
    for (const int channel : kChartChannels) {
      SetBandsShown(channel, bands.split(QLatin1Char(',')).contains(QString::number(channel)));
    }
  }
  SetGapMinutes(ReadGapMinutes());
  SetTraceStyle(static_cast<TraceStyle>(
      StoredNumber(settings, QStringLiteral("style"), 0, static_cast<int>(TraceStyle::LinesAndPoints), 0)));
  SetFollow(static_cast<FollowView>(
      StoredNumber(settings, QStringLiteral("follow"), 0, static_cast<int>(FollowView::All), 0)));
  // The fallback is the current pick, and SetPickedChannel ignores any channel that is not
  // charted.
  SetPickedChannel(StoredNumber(settings, QStringLiteral("picked"), 0, kChannelCount - 1, picked_));
  SetAxis(static_cast<TimeAxis>(
      StoredNumber(settings, QStringLiteral("axis"), 0, static_cast<int>(TimeAxis::RecordNumber), 0)));
  restoring_ = false;
}

void ChartControls::SetAxis(TimeAxis axis) {
  // The axis is remembered even when it is unchanged, but AxisChanged is emitted only for a real
  // change.
  Remember(QStringLiteral("axis"), static_cast<int>(axis));
  if (axis == axis_) {
    return;
  }
  axis_ = axis;
  {
    // The block lasts only for this scope, so it has ended before AxisChanged is emitted.
    const QSignalBlocker blocker(axisChoice_);
    axisChoice_->setCurrentIndex(static_cast<int>(axis));
  }
  emit AxisChanged(axis);
}

void ChartControls::SetChannelShown(int channel, bool shown) {
  choice_.shown[static_cast<std::size_t>(channel)] = shown;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].shown);
  channels_[static_cast<std::size_t>(channel)].shown->setChecked(shown);
  QStringList names;
  for (const int each : ShownChannels(choice_)) {
    names << QString::number(each);
  }
  // Writes "none" when no channel is shown, so Restore tells it apart from a missing key, which
  // keeps the defaults.
  Remember(QStringLiteral("shown"), names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(',')));
  // The picked channel is a shown one where any is shown.
  const std::vector<int> shownChannels = ShownChannels(choice_);
  // Skipped during Restore, which restores the pick itself afterwards. Example: with channel 3
  // picked and hidden, showing channel 5 picks 5; hiding the picked channel instead picks the
  // first channel still shown.
  if (!restoring_ && !shownChannels.empty() &&
      std::find(shownChannels.begin(), shownChannels.end(), picked_) == shownChannels.end()) {
    SetPickedChannel(shown ? channel : shownChannels.front());
  }
  emit LookChanged();
}

void ChartControls::SetAverage(int channel, int records) {
  choice_.average[static_cast<std::size_t>(channel)] = records;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].average);
  channels_[static_cast<std::size_t>(channel)].average->setValue(records);
  Remember(QStringLiteral("average%1").arg(channel), records);
  emit LookChanged();
}

void ChartControls::SetGapMinutes(double minutes) {
  minutes = std::clamp(minutes, GapSetting::kShortestMinutes, GapSetting::kLongestMinutes);
  // Compared before storing, so GapSet can report whether the gap really changed after clamping.
  const bool changed = choice_.gapMillis != minutes * kMillisPerMinute;
  choice_.gapMillis = minutes * kMillisPerMinute;
  {
    const QSignalBlocker blocker(gapMinutes_);
    gapMinutes_->setValue(minutes);
  }
  if (!restoring_) {
    WriteGapMinutes(minutes);
  }
  emit GapSet(minutes, changed);
}

void ChartControls::SetTraceStyle(TraceStyle style) {
  style_ = style;
  const QSignalBlocker blocker(styleChoice_);
  styleChoice_->setCurrentIndex(static_cast<int>(style));
  Remember(QStringLiteral("style"), static_cast<int>(style));
  emit LookChanged();
}

void ChartControls::SetFollow(FollowView follow) {
  follow_ = follow;
  const QSignalBlocker blocker(followChoice_);
  followChoice_->setCurrentIndex(static_cast<int>(follow));
  Remember(QStringLiteral("follow"), static_cast<int>(follow));
}

void ChartControls::SetPickedChannel(int channel) {
  // Only chart channels were given a radio button in BuildChannelList.
  if (std::find(kChartChannels.begin(), kChartChannels.end(), channel) == kChartChannels.end()) {
    return;
  }
  picked_ = channel;
  {
    QRadioButton* button = channels_[static_cast<std::size_t>(channel)].picked;
    const QSignalBlocker blocker(button);
    button->setChecked(true);
  }
  Remember(QStringLiteral("picked"), channel);
  emit PickedChanged();
}

void ChartControls::SetBandsShown(int channel, bool shown) {
  if (std::find(kChartChannels.begin(), kChartChannels.end(), channel) == kChartChannels.end()) {
    return;
  }
  choice_.bands[static_cast<std::size_t>(channel)] = shown;
  {
    QCheckBox* box = channels_[static_cast<std::size_t>(channel)].bands;
    const QSignalBlocker blocker(box);
    box->setChecked(shown);
  }
  QStringList names;
  // The list covers only chart channels, and like the shown list it stores "none" when the list is
  // empty.
  for (const int each : kChartChannels) {
    if (choice_.bands[static_cast<std::size_t>(each)]) {
      names << QString::number(each);
    }
  }
  Remember(QStringLiteral("bands"), names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(',')));
  emit LookChanged();
}

void ChartControls::SetValueAxesFixed(bool fixed) {
  axesFixed_ = fixed;
  const QSignalBlocker blocker(fixedAxes_);
  fixedAxes_->setChecked(fixed);
  emit LookChanged();
}

}  // namespace vornel
