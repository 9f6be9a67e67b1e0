#pragma once

#include <qcustomplot.h>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

#include "report/report_text.hpp"

class QPdfWriter;

namespace vornel {

// Text and tables down the pages of a PDF, a new page where the room runs
// out (a table goes on with its header again), each page with its number
// and `footer` at the bottom.
class PageWriter {
 public:
  PageWriter(QPdfWriter& writer, QString footer);
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;
  PageWriter(PageWriter&&) = delete;
  PageWriter& operator=(PageWriter&&) = delete;
  ~PageWriter();

  void Title(const QString& text);
  void Heading(const QString& text);
  // "Label: text" on one line.
  void Field(const QString& label, const QString& text);
  void Paragraph(const QString& text);
  void Table(const ReportTable& table);
  // Sets the one font size of every table: the largest at which each of
  // `tables` fits the page's width.
  void FitTables(const std::vector<ReportTable>& tables);
  // The height a heading and `table` below it take.
  [[nodiscard]] double SectionHeight(const ReportTable& table) const;
  // The height left on the current page; the height of a whole page.
  [[nodiscard]] double Remaining() const { return bottom_ - y_; }
  [[nodiscard]] double PageHeight() const { return bottom_; }
  // The rectangle of the next `height` device pixels across the page.
  QRectF Take(double height);
  void NewPage();
  [[nodiscard]] double Width() const { return width_; }
  // A plot's painter too: QCustomPlot draws onto nothing else.
  [[nodiscard]] QCPPainter& Painter() { return painter_; }

 private:
  void EnsureRoom(double height);
  void DrawFooter();
  double LineHeight(const QFont& font) const;
  // Each column's width at `points`: its widest cell.
  std::vector<double> ColumnWidths(const ReportTable& table, double points) const;

  QPdfWriter& writer_;
  QCPPainter painter_;
  QString footer_;
  QFont body_;
  double tablePoints_;
  double width_ = 0.0;
  double bottom_ = 0.0;  // above the footer
  double y_ = 0.0;
  int page_ = 1;
};

}  // namespace vornel
