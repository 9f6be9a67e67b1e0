#pragma once

// The record chart's room: the main window's chart of one channel over
// every record, a widget of its own. Its one main type is ChartFrame, the
// captioned frame with the chart (MSChart) and the bars/line switch.
// In: the store's records (RecordRuns) and the channel to draw.
// Out: pixels only; the value axis and the per-column envelopes are worked
// out by src/analysis.

#include <QObject>
#include <string>

#include "store/record_store.hpp"

class QCheckBox;
class QGroupBox;
class QWidget;

namespace vornel {

class MSChart;

// The main window's chart: the frame captioned with the channel, the chart
// of that channel over every record, and the switch between bars and a
// line.
class ChartFrame final : public QObject {
  Q_OBJECT

 public:
  // Builds the controls on `client`; the value axis writes numbers with
  // `decimalSeparator`.
  ChartFrame(QWidget* client, const std::string& decimalSeparator);

  // The controls under their form names.
  QGroupBox* Frame1 = nullptr;
  MSChart* MSChart1 = nullptr;
  QCheckBox* Check1 = nullptr;  // bars when checked, else a line

  // Fills the chart with `channel` of the first `rows` of `records`,
  // setting by setting as the chart control takes them.
  void Draw(const RecordRuns& records, int rows, int channel);
};

}  // namespace vornel
