#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/record_chart/chart_series.hpp"

namespace vornel {

// The chart control of the main window: one series over numbered rows, as
// bars or as a line, with a short label per row and a category axis that
// labels every n-th row. DrawChart fills it setting by setting: chart type,
// series attribute, row count, axis scale, then the series it reads its
// rows from. The rows are read through the series when drawn, so the chart
// keeps nothing per row: with more rows than pixel columns each column
// shows the rows' min/max envelope, from block summaries of the raw bytes.
class MSChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBar2d = 1;
  static constexpr int kLine2d = 3;

  explicit MSChart(QWidget* parent = nullptr);

  void SetChartType(int type);
  [[nodiscard]] int ChartType() const { return chartType_; }

  // The drawing attribute of a series; stored, not interpreted.
  void SetSeriesDrawingAttribute(int series, float value);
  [[nodiscard]] float SeriesDrawingAttribute(int series) const;

  // Rows 1 to count exist afterwards, each 0 without a label until a
  // series is bound; the series bound before is let go.
  void SetRowCount(int count);
  [[nodiscard]] int RowCount() const { return rowCount_; }

  // The category axis: automatic, or a label and a tick every n categories.
  void SetCategoryScaleAuto(bool automatic);
  [[nodiscard]] bool CategoryScaleAuto() const { return categoryAuto_; }
  void SetDivisionsPerLabel(int divisions);
  [[nodiscard]] int DivisionsPerLabel() const { return divisionsPerLabel_; }
  void SetDivisionsPerTick(int divisions);
  [[nodiscard]] int DivisionsPerTick() const { return divisionsPerTick_; }

  // The rows' values and labels: row i reads row i of `series` (rows past
  // its end read 0 without a label).
  void SetSeries(ChartSeries series);

  [[nodiscard]] double Data(int row) const;
  [[nodiscard]] QString RowLabel(int row) const;
  // The rows that carry a label, as the category scale says (1, 1 + n, ...).
  [[nodiscard]] int LabelStep() const;

  // A rectangle another control covers: category labels keep clear of it.
  void SetLabelsKeepClear(const QRect& place);
  // The rows whose labels the last drawing showed, in order.
  [[nodiscard]] const std::vector<int>& DrawnLabelRows() const { return drawnLabelRows_; }

  // The row on view in the main window, marked across the chart; 0 for none.
  void SetMarkedRow(int row);
  [[nodiscard]] int MarkedRow() const { return markedRow_; }
  // Where the last drawing marked that row, in widget pixels; none when it
  // was not drawn.
  [[nodiscard]] std::optional<int> MarkerX() const { return markerX_; }

  // Value axis numbers use this decimal separator.
  void SetDecimalSeparator(std::string separator) { decimalSeparator_ = std::move(separator); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Changed();
  // Rows bound to the series: 1 to this.
  [[nodiscard]] int SeriesRows() const { return std::min(rowCount_, series_.size()); }
  // The smallest and largest value of rows `first` to `last`.
  [[nodiscard]] std::pair<double, double> ValueRange(int first, int last) const;

  int chartType_ = kBar2d;
  float seriesAttribute_ = 1.0F;
  bool categoryAuto_ = true;
  int divisionsPerLabel_ = 1;
  int divisionsPerTick_ = 1;
  int rowCount_ = 0;
  ChartSeries series_;
  std::string decimalSeparator_ = ".";
  QRect keepClear_;
  std::vector<int> drawnLabelRows_;
  int markedRow_ = 0;
  std::optional<int> markerX_;
};

}  // namespace vornel
