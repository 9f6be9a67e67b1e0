#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <array>

#include "analysis/chart_plan.hpp"
#include "analysis/chart_view_range.hpp"
#include "ui/chart_window/plan_drawing.hpp"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QRadioButton;
class QSpinBox;

namespace vornel {

// The chart window's choices: what the user chose to see, shown by the bar
// of choices and the channel list, remembered for the next time. Each
// change, by a control or by a setter, is told as a signal; the buttons'
// clicks are told as requests.
class ChartControls : public QObject {
  Q_OBJECT

 public:
  ChartControls();
  ChartControls(const ChartControls&) = delete;
  ChartControls& operator=(const ChartControls&) = delete;
  ChartControls(ChartControls&&) = delete;
  ChartControls& operator=(ChartControls&&) = delete;
  ~ChartControls() override = default;

  // The bar above the plot and the channel list beside it, for the
  // window's layout (which then owns them).
  [[nodiscard]] QHBoxLayout* Bar() const { return bar_; }
  [[nodiscard]] QGridLayout* ChannelList() const { return channelList_; }

  // The remembered choices; any that cannot be read keeps its default.
  void Restore();

  void SetAxis(TimeAxis axis);
  void SetChannelShown(int channel, bool shown);
  void SetAverage(int channel, int records);  // below 2: no average
  void SetGapMinutes(double minutes);
  void SetTraceStyle(TraceStyle style);
  void SetValueAxesFixed(bool fixed);
  void SetPickedChannel(int channel);
  void SetBandsShown(int channel, bool shown);
  void SetFollow(FollowView follow);

  [[nodiscard]] TimeAxis Axis() const { return axis_; }
  [[nodiscard]] const ChartChoice& Choice() const { return choice_; }
  [[nodiscard]] TraceStyle Style() const { return style_; }
  [[nodiscard]] bool ValueAxesFixed() const { return axesFixed_; }
  [[nodiscard]] int PickedChannel() const { return picked_; }
  [[nodiscard]] FollowView Follow() const { return follow_; }

 signals:
  void AxisChanged(TimeAxis axis);
  // The shown channels, averages, trace style or fixed value axes changed.
  void LookChanged();
  // The gap was set; `changed` when it differs from before.
  void GapSet(double minutes, bool changed);
  void PickedChanged();
  void UndoZoomAsked();
  void ShowAllAsked();
  void SaveImageAsked();
  void SaveCsvAsked();
  void ReloadLimitsAsked();

 private:
  struct ChannelControls {
    QCheckBox* shown = nullptr;
    QSpinBox* average = nullptr;
    QCheckBox* bands = nullptr;
    QRadioButton* picked = nullptr;
  };

  void BuildBar();
  void BuildChannelList();
  void Remember(const QString& key, const QVariant& value) const;

  QHBoxLayout* bar_ = nullptr;
  QGridLayout* channelList_ = nullptr;
  QComboBox* axisChoice_ = nullptr;
  QComboBox* styleChoice_ = nullptr;
  QComboBox* followChoice_ = nullptr;
  QDoubleSpinBox* gapMinutes_ = nullptr;
  QCheckBox* fixedAxes_ = nullptr;
  std::array<ChannelControls, kChannelCount> channels_{};

  TimeAxis axis_ = TimeAxis::Reception;
  ChartChoice choice_;
  TraceStyle style_ = TraceStyle::Lines;
  FollowView follow_ = FollowView::CurrentPass;
  int picked_ = 3;
  bool axesFixed_ = false;
  bool restoring_ = false;  // choices being restored: nothing to remember
};

}  // namespace vornel
