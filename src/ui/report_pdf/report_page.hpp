#pragma once

#include <qcustomplot.h>
#include <QFont>
#include <QRectF>
#include <QString>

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

  QPdfWriter& writer_;
  QCPPainter painter_;
  QString footer_;
  QFont body_;
  double width_ = 0.0;
  double bottom_ = 0.0;  // above the footer
  double y_ = 0.0;
  int page_ = 1;
};

}  // namespace vornel
