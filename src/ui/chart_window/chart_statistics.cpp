#include "ui/chart_window/chart_window.hpp"

#include <QTableWidget>

#include "common/number_format.hpp"
#include "ui/chart_window/chart_look.hpp"
#include "ui/common/path_text.hpp"

// The statistics table of the visible range and the texts of its cells.
namespace vornel {

QString ChartWindow::AxisText(double x) const {
  return QString::fromStdString(AxisValueText(x, index_.axis()));
}

QString ChartWindow::ValueText(double value) const {
  return QString::fromStdString(FormatFixed(value, 3, decimalSeparator_));
}

void ChartWindow::RefreshStatistics() {
  const auto [first, last] = VisibleRange();
  statistics_ = VisibleStatistics(index_, choice_, first, last);
  ShowStatistics();
}

void ChartWindow::ShowStatistics() {
  table_->setRowCount(static_cast<int>(statistics_.values.size()));
  for (std::size_t row = 0; row < statistics_.values.size(); ++row) {
    const RangeStatistics& s = statistics_.values[row];
    const int channel = statistics_.channels[row];
    const bool any = s.count > 0;
    const QStringList cells = {FromUtf8(ChannelAt(channel).name),   QString::number(s.count),
                               any ? ValueText(s.min) : QString(),  any ? AxisText(s.minX) : QString(),
                               any ? ValueText(s.max) : QString(),  any ? AxisText(s.maxX) : QString(),
                               any ? ValueText(s.mean) : QString(), any ? ValueText(s.stdDev) : QString()};
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = table_->item(static_cast<int>(row), column);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        table_->setItem(static_cast<int>(row), column, item);
      }
      item->setText(cells[column]);
      item->setForeground(column == 0 ? QBrush(ChannelColour(channel)) : QBrush());
    }
  }
}

}  // namespace vornel
