#pragma once

// What the chart window's files share: the time axis's ticker, the
// channels' names and colours, the axis titles.

#include <qcustomplot.h>
#include <QColor>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>

#include "analysis/chart_math.hpp"
#include "analysis/time_index.hpp"
#include "kiss/beacon_layout.hpp"

namespace vornel {

// Ticks of a UTC date and time axis, chosen by ChooseTimeTicks for the
// axis's width (a label every 80 to 140 pixels), labelled by
// TickLabels: the date under the first label and at each new day.
class UtcTicker : public QCPAxisTicker {
 public:
  void SetPixels(int pixels) { pixels_ = pixels; }
  [[nodiscard]] int Pixels() const { return pixels_; }

 protected:
  QVector<double> createTickVector(double /*tickStep*/, const QCPRange& range) override {
    constexpr int kPixelsPerTick = 80;
    ticks_ = ChooseTimeTicks(range.lower, range.upper, std::max(2, pixels_ / kPixelsPerTick + 1));
    return {ticks_.positions.begin(), ticks_.positions.end()};
  }
  QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& /*locale*/,
                                     QChar /*formatChar*/, int /*precision*/) override {
    TimeTicks shown = ticks_;
    shown.positions.assign(ticks.begin(), ticks.end());
    QVector<QString> labels;
    for (const std::string& label : TickLabels(shown)) {
      labels.append(QString::fromStdString(label));
    }
    return labels;
  }
  int getSubTickCount(double /*tickStep*/) override { return 0; }

 private:
  int pixels_ = 600;
  TimeTicks ticks_;
};

inline QColor ChannelColour(int channel) {
  static const std::array<QColor, kChannelCount> colours{
      QColor(120, 60, 160), QColor(0, 90, 200),  QColor(0, 150, 60), QColor(150, 90, 0),
      QColor(0, 160, 170),  QColor(200, 0, 140), QColor(0, 0, 0),    QColor(90, 90, 90)};
  return colours[static_cast<std::size_t>(channel)];
}

inline QString AxisTitle(TimeAxis axis) {
  switch (axis) {
    case TimeAxis::Reception:
      return QStringLiteral("Reception time (UTC)");
    case TimeAxis::OnBoard:
      return QStringLiteral("On-board clock");
    case TimeAxis::RecordNumber:
      return QStringLiteral("Record number");
  }
  return {};
}

}  // namespace vornel
