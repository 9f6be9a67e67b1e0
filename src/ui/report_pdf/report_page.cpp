/*
 * Lays text and tables down the pages of a PDF, using a vertical cursor y_ that each Take advances
 * by the height it reserves. When a reserved height would cross bottom_, a new page begins, and
 * the page just left gets its footer first. The destructor draws the last page's footer and ends
 * the painter, so the PDF is only finished once the PageWriter is gone. FitTables sets the single
 * table font size that Table and SectionHeight use, so it has to run before them.
 */
#include "ui/report_pdf/report_page.hpp"

#include <QFontMetricsF>
#include <QPdfWriter>
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/common/path_text.hpp"

namespace vornel {
namespace {

// Font sizes are in points and the padding is in device pixels.
constexpr double kBodyPoints = 9.0;
constexpr double kTablePoints = 8.0;
constexpr double kHeadingPoints = 11.0;
constexpr double kCellPadding = 8.0;

// Works on a copy, so the font passed in keeps its own size and weight.
QFont Sized(QFont font, double points, bool bold = false) {
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace

PageWriter::PageWriter(QPdfWriter& writer, QString footer)
    : writer_(writer), painter_(&writer), footer_(std::move(footer)), tablePoints_(kTablePoints) {
  body_ = Sized(QFont(QStringLiteral("DejaVu Sans")), kBodyPoints);
  width_ = writer_.width();
  // Two body lines are kept free below bottom_ for the footer.
  bottom_ = writer_.height() - 2.0 * LineHeight(body_);
}

PageWriter::~PageWriter() {
  DrawFooter();
  painter_.end();
}

double PageWriter::LineHeight(const QFont& font) const {
  // Lines are spaced at 1.15 times the font's own line spacing.
  return QFontMetricsF(font, &writer_).lineSpacing() * 1.15;
}

void PageWriter::EnsureRoom(double height) {
  // A page that is still empty is never broken, so a block taller than a whole page cannot start
  // endless blank pages.
  if (y_ + height > bottom_ && y_ > 0.0) {
    NewPage();
  }
}

void PageWriter::NewPage() {
  // The footer goes on before the page changes, because it shows page_ for the page being left.
  DrawFooter();
  writer_.newPage();
  ++page_;
  y_ = 0.0;
}

void PageWriter::DrawFooter() {
  const QFont font = Sized(body_, kTablePoints);
  painter_.setFont(font);
  painter_.setPen(Qt::black);
  // The footer sits on the device's last line, inside the room kept below bottom_.
  const QRectF line(0.0, writer_.height() - LineHeight(font), width_, LineHeight(font));
  painter_.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, footer_);
  // One rectangle drawn twice puts the footer text at the left and the page number at the right.
  painter_.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(page_));
}

QRectF PageWriter::Take(double height) {
  EnsureRoom(height);
  const QRectF room(0.0, y_, width_, height);
  y_ += height;
  return room;
}

void PageWriter::Title(const QString& text) {
  const QFont font = Sized(body_, 16.0, true);
  painter_.setFont(font);
  painter_.drawText(Take(LineHeight(font) * 1.4), Qt::AlignLeft | Qt::AlignTop, text);
}

void PageWriter::Heading(const QString& text) {
  const QFont font = Sized(body_, kHeadingPoints, true);
  EnsureRoom(LineHeight(font) * 3.0);  // never alone at the foot of a page
  // The 0.4-line gap above a heading is added after the room check, so the heading and the two
  // lines under it still fit.
  y_ += LineHeight(font) * 0.4;
  painter_.setFont(font);
  painter_.drawText(Take(LineHeight(font)), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void PageWriter::Field(const QString& label, const QString& text) {
  const QFont bold = Sized(body_, kBodyPoints, true);
  const QRectF line = Take(LineHeight(body_));
  painter_.setFont(bold);
  const QString shownLabel = label + QStringLiteral(": ");
  painter_.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shownLabel);
  painter_.setFont(body_);
  // The text begins where the bold label with its ": " ends.
  const double indent = QFontMetricsF(bold, &writer_).horizontalAdvance(shownLabel);
  painter_.drawText(line.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void PageWriter::Paragraph(const QString& text) {
  painter_.setFont(body_);
  painter_.drawText(Take(LineHeight(body_)), Qt::AlignLeft | Qt::AlignVCenter, text);
}

std::vector<double> PageWriter::ColumnWidths(const ReportTable& table, double points) const {
  const QFontMetricsF plain(Sized(body_, points), &writer_);
  const QFontMetricsF heavy(Sized(body_, points, true), &writer_);
  // The header decides the number of columns, and each row is read at those same column indices.
  std::vector<double> widths(table.header.size(), 0.0);
  for (std::size_t column = 0; column < widths.size(); ++column) {
    widths[column] = heavy.horizontalAdvance(FromUtf8(table.header[column])) + kCellPadding;
    for (const auto& row : table.rows) {
      widths[column] =
          std::max(widths[column], plain.horizontalAdvance(FromUtf8(row[column])) + kCellPadding);
    }
  }
  return widths;
}

void PageWriter::FitTables(const std::vector<ReportTable>& tables) {
  // Reset on each call, then lowered to the smallest size any table needs, e.g. widths totalling
  // 600 on a 500-wide page give 8 × 500 / 600 ≈ 6.67 points.
  tablePoints_ = kTablePoints;
  for (const ReportTable& table : tables) {
    const std::vector<double> widths = ColumnWidths(table, kTablePoints);
    double total = 0.0;
    for (const double width : widths) {
      total += width;
    }
    if (total > width_) {
      tablePoints_ = std::min(tablePoints_, kTablePoints * width_ / total);
    }
  }
}

double PageWriter::SectionHeight(const ReportTable& table) const {
  const QFont heading = Sized(body_, kHeadingPoints, true);
  // The heading's 1.4 lines cover its 0.4-line gap plus its own line, and the table adds one line
  // per row plus one for its header.
  return LineHeight(heading) * 1.4 +
         LineHeight(Sized(body_, tablePoints_)) * static_cast<double>(table.rows.size() + 1);
}

// Columns as wide as their widest cell, in the one table font (FitTables).
void PageWriter::Table(const ReportTable& table) {
  const QFont font = Sized(body_, tablePoints_);
  const QFont bold = Sized(body_, tablePoints_, true);
  const std::vector<double> widths = ColumnWidths(table, tablePoints_);
  const double rowHeight = LineHeight(font);
  const auto drawRow = [&](const std::vector<std::string>& cells, bool header) {
    const QRectF line = Take(rowHeight);
    painter_.setFont(header ? bold : font);
    double x = 0.0;
    for (std::size_t column = 0; column < cells.size(); ++column) {
      painter_.drawText(QRectF(x, line.top(), widths[column], rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                        FromUtf8(cells[column]));
      x += widths[column];
    }
    if (header) {
      // A thin grey rule under the header, after which the pen goes back to black for the text
      // that follows.
      painter_.setPen(QPen(Qt::gray, 0.5));
      painter_.drawLine(QPointF(0.0, line.bottom()), QPointF(x, line.bottom()));
      painter_.setPen(Qt::black);
    }
  };
  // The header needs room for itself and one row, so it never stands alone at the foot of a page.
  EnsureRoom(rowHeight * 2.0);
  drawRow(table.header, true);
  for (const auto& row : table.rows) {
    // A row that does not fit starts a new page, and the header is drawn again above it.
    if (y_ + rowHeight > bottom_) {
      NewPage();
      drawRow(table.header, true);
    }
    drawRow(row, false);
  }
}

}  // namespace vornel
