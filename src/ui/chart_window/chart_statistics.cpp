#include "ui/chart_window/chart_statistics.hpp"

#include <QHeaderView>
#include <QTableWidget>
#include <utility>

#include "common/number_format.hpp"
#include "ui/chart_window/chart_look.hpp"
#include "ui/common/path_text.hpp"

namespace vornel {

ChartStatisticsTab::ChartStatisticsTab(std::string decimalSeparator)
    : table_(new QTableWidget(0, 8)), decimalSeparator_(std::move(decimalSeparator)) {
  table_->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Count"),
                                     QStringLiteral("Minimum"), QStringLiteral("at"),
                                     QStringLiteral("Maximum"), QStringLiteral("at"), QStringLiteral("Mean"),
                                     QStringLiteral("Std. deviation")});
  table_->verticalHeader()->setVisible(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int ChartStatisticsTab::FullHeight() const {
  const int rowHeight = table_->verticalHeader()->defaultSectionSize();
  return table_->horizontalHeader()->sizeHint().height() +
         rowHeight * static_cast<int>(kChartChannels.size()) + 2 * table_->frameWidth();
}

void ChartStatisticsTab::Show(ShownStatistics statistics, TimeAxis axis) {
  statistics_ = std::move(statistics);
  const auto axisText = [axis](double x) { return QString::fromStdString(AxisValueText(x, axis)); };
  const auto valueText = [this](double value) {
    return QString::fromStdString(FormatFixed(value, 3, decimalSeparator_));
  };
  table_->setRowCount(static_cast<int>(statistics_.values.size()));
  for (std::size_t row = 0; row < statistics_.values.size(); ++row) {
    const RangeStatistics& s = statistics_.values[row];
    const int channel = statistics_.channels[row];
    const bool any = s.count > 0;
    const QStringList cells = {FromUtf8(ChannelAt(channel).name),   QString::number(s.count),
                               any ? valueText(s.min) : QString(),  any ? axisText(s.minX) : QString(),
                               any ? valueText(s.max) : QString(),  any ? axisText(s.maxX) : QString(),
                               any ? valueText(s.mean) : QString(), any ? valueText(s.stdDev) : QString()};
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
