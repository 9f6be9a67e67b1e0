#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// The chart control of the main window: one series over numbered rows, as
// bars or as a line, with a short label per row and a category axis that
// labels every n-th row. DrawChart fills it setting by setting: chart type,
// series attribute, row count, axis scale, then row by row. Rows live in
// two flat arrays, so a million rows cost 16 MB and draw in one pass: with
// more rows than pixel columns each column shows the rows' min/max envelope.
class MSChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBar2d = 1;
  static constexpr int kLine2d = 3;
  static constexpr std::size_t kRowLabelLength = 8;

  explicit MSChart(QWidget* parent = nullptr);

  void SetChartType(int type);
  [[nodiscard]] int ChartType() const { return chartType_; }

  // The drawing attribute of a series; stored, not interpreted.
  void SetSeriesDrawingAttribute(int series, float value);
  [[nodiscard]] float SeriesDrawingAttribute(int series) const;

  // Rows 1 to count exist afterwards; rows past the count are gone.
  void SetRowCount(int count);
  [[nodiscard]] int RowCount() const { return static_cast<int>(values_.size()); }

  // The category axis: automatic, or a label and a tick every n categories.
  void SetCategoryScaleAuto(bool automatic);
  [[nodiscard]] bool CategoryScaleAuto() const { return categoryAuto_; }
  void SetDivisionsPerLabel(int divisions);
  [[nodiscard]] int DivisionsPerLabel() const { return divisionsPerLabel_; }
  void SetDivisionsPerTick(int divisions);
  [[nodiscard]] int DivisionsPerTick() const { return divisionsPerTick_; }

  // The cell the next SetData and SetRowLabel go to (column 1 is the series).
  void SetRow(int row) { row_ = row; }
  void SetColumn(int column) { column_ = column; }
  void SetData(double value);
  void SetRowLabel(std::string_view label);

  [[nodiscard]] double Data(int row) const;
  [[nodiscard]] QString RowLabel(int row) const;
  // The rows that carry a label, as the category scale says (1, 1 + n, ...).
  [[nodiscard]] int LabelStep() const;

  // Value axis numbers use this decimal separator.
  void SetDecimalSeparator(std::string separator) { decimalSeparator_ = std::move(separator); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] bool ValidCell() const;
  void Changed();

  int chartType_ = kBar2d;
  float seriesAttribute_ = 1.0F;
  bool categoryAuto_ = true;
  int divisionsPerLabel_ = 1;
  int divisionsPerTick_ = 1;
  int row_ = 1;
  int column_ = 1;
  std::vector<double> values_;
  std::vector<std::array<char, kRowLabelLength>> labels_;
  std::string decimalSeparator_ = ".";
};

}  // namespace vornel
