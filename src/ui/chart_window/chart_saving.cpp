#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <optional>
#include <string>

#include "common/atomic_file.hpp"
#include "common/output_guard.hpp"
#include "ui/common/path_text.hpp"

// Saving what the window shows: the plot as a picture, the visible records
// as the CSV export writes them. The name is the user's: it replaces any
// file (the dialog asks first) but a log the chart shows.
namespace vornel {
namespace {

// Why a name the user chose may not be written; empty when it may.
std::string LogNamedBy(const std::string& path, const RecordStore& store) {
  const std::optional<std::string> log = InputNamedBy(path, store.SourceFiles());
  return log ? "it is one of the logs read (" + *log + ")" : std::string();
}

}  // namespace

QString ChartWindow::SaveImage(const QString& path) {
  if (const std::string refused = LogNamedBy(LocalPath(path), store_); !refused.empty()) {
    return ShownPath(refused);
  }
  const QString suffix = QFileInfo(path).suffix().toLower();
  const int width = plot_->width();
  const int height = plot_->height();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (suffix == QStringLiteral("svg")) {
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setTitle(windowTitle());
    QCPPainter painter(&generator);
    plot_->toPainter(&painter, width, height);
  } else if (suffix == QStringLiteral("pdf")) {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // a pixel to a point
    writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QCPPainter painter(&writer);
    painter.setMode(QCPPainter::pmVectorized);
    plot_->toPainter(&painter, width, height);
  } else if (suffix == QStringLiteral("png")) {
    if (!plot_->toPixmap(width, height).save(&buffer, "PNG")) {
      return QStringLiteral("the image could not be made");
    }
  } else {
    return QStringLiteral("unknown image type \"%1\" (png, svg or pdf)").arg(suffix);
  }
  buffer.close();
  const std::string error = WriteFileAtomically(
      LocalPath(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return ShownPath(error);
}

ExportOutcome ChartWindow::SaveCsv(const std::string& path) {
  if (const std::string refused = LogNamedBy(path, store_); !refused.empty()) {
    return {false, path, path + " could not be written: " + refused};
  }
  CsvTableWriter writer(path, DefaultChannelNames(), decimalSeparator_);
  const auto [first, last] = VisibleRange();
  const std::size_t end = index_.UpperBound(last);
  for (std::size_t position = index_.LowerBound(first); position < end; ++position) {
    writer.Add(index_.Data(position).data(), RxTimeField(store_.Stamp(index_.Record(position))));
  }
  return writer.Finish();
}

// Beside the first log, named after it ("NAME-chart.png"); without a log
// the usual folder of the dialogs.
QString ChartWindow::ProposedPath(const char* ending) const {
  const std::vector<std::string> logs = store_.SourceFiles();
  if (logs.empty()) {
    return QString::fromUtf8(ending).mid(1);
  }
  return ShownPath(OutputPathFor(logs.front(), ending, logs, nullptr));
}

void ChartWindow::SaveImageAs() {
  ShowMessage({});
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save chart"), ProposedPath("-chart.png"),
      QStringLiteral("PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)"));
  if (path.isEmpty()) {
    return;
  }
  const QString error = SaveImage(path);
  ShowMessage(error.isEmpty() ? path + QStringLiteral(" saved")
                              : path + QStringLiteral(" could not be saved: ") + error);
}

void ChartWindow::SaveCsvAs() {
  ShowMessage({});
  const QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Save visible records"), ProposedPath("-visible.csv"),
                                   QStringLiteral("CSV table (*.csv)"));
  if (path.isEmpty()) {
    return;
  }
  ShowMessage(ShownPath(SaveCsv(LocalPath(path)).statusText));
}

}  // namespace vornel
