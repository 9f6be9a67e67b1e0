/*
 * Fills an eight-column read-only table with one row per shown channel: its count, minimum and
 * maximum with their places on the axis, mean and standard deviation. Show keeps the statistics it
 * is given, which Values then returns. It reuses existing cell items, so each call overwrites
 * text, alignment, colour and weight. Row height is fixed from the font at construction, and
 * HeightFor relies on it. Minimum, maximum and mean take the colour of their limit level, and are
 * bold when critical.
 */
#include "ui/chart_window/chart_statistics.hpp"

#include <QHeaderView>
#include <QTableWidget>
#include <array>
#include <optional>
#include <utility>

#include "common/number_format.hpp"
#include "ui/chart_window/chart_look.hpp"
#include "ui/common/limit_colours.hpp"
#include "ui/common/path_text.hpp"

namespace vornel {
namespace {

// The two decimals of the record view's values.
constexpr int kDecimals = 2;
// Pixels added to the font's line height for each row.
constexpr int kRowPadding = 6;

}  // namespace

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
  // Rows as high as their text: seven channels in little room.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + kRowPadding);
}

int ChartStatisticsTab::HeightFor(int rows) const {
  const int rowHeight = table_->verticalHeader()->defaultSectionSize();
  // Header, rows and the frame on both edges: with a 24-pixel header, 20-pixel rows, 3 rows and a
  // 1-pixel frame, 24 + 60 + 2 = 86.
  return table_->horizontalHeader()->sizeHint().height() + rowHeight * rows + 2 * table_->frameWidth();
}

void ChartStatisticsTab::Show(ShownStatistics statistics, TimeAxis axis, const LimitsTable& limits) {
  statistics_ = std::move(statistics);
  const auto axisText = [axis](double x) { return QString::fromStdString(AxisValueText(x, axis)); };
  // Resizing keeps the items of rows that stay, so the loop below creates items only for rows that
  // are new.
  table_->setRowCount(static_cast<int>(statistics_.values.size()));
  for (std::size_t row = 0; row < statistics_.values.size(); ++row) {
    const RangeStatistics& s = statistics_.values[row];
    // Channels and values are parallel vectors, indexed by the same row.
    const int channel = statistics_.channels[row];
    const Channel& info = ChannelAt(channel);
    const QString unit = info.unit.empty() ? QString() : QStringLiteral(" ") + FromUtf8(info.unit);
    // Extremes as the record view shows values; the mean and deviation
    // with the same two decimals (the mode's mean is no mode).
    const auto valueText = [&](double value) {
      return QString::fromStdString(ValueFieldText(channel, value, decimalSeparator_)) + unit;
    };
    const auto fixedText = [&](double value) {
      return QString::fromStdString(FormatFixed(value, kDecimals, decimalSeparator_)) + unit;
    };
    // The limits are indexed by channel number, not by row.
    const ChannelLimits& channelLimits = limits[static_cast<std::size_t>(channel)];
    // With a count of zero, only the name and count cells get text; the rest are blank and carry
    // no value to colour.
    const bool any = s.count > 0;
    struct Cell {
      QString text;
      std::optional<double> value;  // coloured by its level
    };
    const std::array<Cell, 8> cells = {
        {{FromUtf8(info.name), std::nullopt},
         {QString::number(s.count), std::nullopt},
         {any ? valueText(s.min) : QString(), any ? std::optional(s.min) : std::nullopt},
         {any ? axisText(s.minX) : QString(), std::nullopt},
         {any ? valueText(s.max) : QString(), any ? std::optional(s.max) : std::nullopt},
         {any ? axisText(s.maxX) : QString(), std::nullopt},
         {any ? fixedText(s.mean) : QString(), any ? std::optional(s.mean) : std::nullopt},
         {any ? fixedText(s.stdDev) : QString(), std::nullopt}}};
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      const Cell& cell = cells[static_cast<std::size_t>(column)];
      auto* item = table_->item(static_cast<int>(row), column);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        table_->setItem(static_cast<int>(row), column, item);
      }
      item->setText(cell.text);
      // Count and deviation are always right-aligned; the value columns are right-aligned only
      // while they hold a value.
      const bool number = column == 1 || cell.value.has_value() || column == 7;
      item->setTextAlignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
      // A default brush clears a colour left on a reused item by an earlier call.
      QBrush brush;
      if (column == 0) {
        brush = QBrush(ChannelColour(channel));
      } else if (cell.value) {
        const LimitLevel level = channelLimits.Classify(*cell.value);
        if (level != LimitLevel::Normal) {
          brush = QBrush(LevelTextColour(level, QColor()));
        }
      }
      item->setForeground(brush);
      QFont font = item->font();
      // Set on every call, so a value that is no longer critical loses its bold.
      font.setBold(cell.value && channelLimits.Classify(*cell.value) == LimitLevel::Critical);
      item->setFont(font);
    }
  }
}

}  // namespace vornel
