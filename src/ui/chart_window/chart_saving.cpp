/*
 * ChartSaving writes what the chart shows to a path the user picked. The plot is rendered by file
 * suffix into an in-memory SVG, PDF or PNG and then written atomically. The records whose axis
 * value lies in the visible range go out through the CSV table writer. Both savers first refuse a
 * path that names one of the store's logs. The "As" methods run a Save dialog seeded by
 * ProposedPath and turn the outcome into status text.
 */
#include "ui/chart_window/chart_saving.hpp"

#include <qcustomplot.h>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/output_guard.hpp"
#include "ui/chart_window/chart_plot.hpp"
#include "ui/common/path_text.hpp"

namespace vornel {
namespace {

// Why a name the user chose may not be written; empty when it may.
std::string LogNamedBy(const std::string& path, const RecordStore& store) {
  // The path is compared with the store's source files; the matched log's name goes into the
  // refusal.
  const std::optional<std::string> log = InputNamedBy(path, store.SourceFiles());
  return log ? "it is one of the logs read (" + *log + ")" : std::string();
}

}  // namespace

ChartSaving::ChartSaving(const RecordStore& store, const TimeIndex& shown, const ChartPlot& plot,
                         std::string decimalSeparator)
    : store_(store), shown_(shown), plot_(plot), decimalSeparator_(std::move(decimalSeparator)) {}

QString ChartSaving::SaveImage(const QString& path, const QString& title) const {
  // The refusal comes before any rendering, so nothing is drawn for a path that will not be
  // written.
  if (const std::string refused = LogNamedBy(LocalPath(path), store_); !refused.empty()) {
    return ShownPath(refused);
  }
  const QString suffix = QFileInfo(path).suffix().toLower();
  QCustomPlot& plot = *plot_.Widget();
  const int width = plot.width();
  const int height = plot.height();
  // The whole image is made in memory before the file is touched; a failure to render leaves any
  // existing file as it was.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (suffix == QStringLiteral("svg")) {
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setTitle(title);
    // Declared after the generator, the painter is destroyed first, which ends the SVG into the
    // buffer before the buffer closes.
    QCPPainter painter(&generator);
    plot.toPainter(&painter, width, height);
  } else if (suffix == QStringLiteral("pdf")) {
    QPdfWriter writer(&buffer);
    // At 72 dots per inch a pixel is one point, so an 800×600 plot fills an 800×600 pt page with
    // no margins.
    writer.setResolution(72);  // a pixel to a point
    writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QCPPainter painter(&writer);
    // Vectorized mode keeps the PDF drawing as vectors rather than pixels.
    painter.setMode(QCPPainter::pmVectorized);
    plot.toPainter(&painter, width, height);
  } else if (suffix == QStringLiteral("png")) {
    if (!plot.toPixmap(width, height).save(&buffer, "PNG")) {
      return QStringLiteral("the image could not be made");
    }
  } else {
    // The suffix is lowercased first, so "Chart.PNG" saves, while "chart.jpg" is refused as type
    // "jpg".
    return QStringLiteral("unknown image type \"%1\" (png, svg or pdf)").arg(suffix);
  }
  buffer.close();
  const std::string error = WriteFileAtomically(
      LocalPath(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return ShownPath(error);
}

ExportOutcome ChartSaving::SaveCsv(const std::string& path) const {
  if (const std::string refused = LogNamedBy(path, store_); !refused.empty()) {
    return {false, path, path + " could not be written: " + refused};
  }
  CsvTableWriter writer(path, DefaultChannelNames(), decimalSeparator_);
  const auto [first, last] = plot_.VisibleRange();
  // LowerBound and UpperBound give the positions whose axis value lies within [first, last],
  // written in index order.
  const std::size_t end = shown_.UpperBound(last);
  for (std::size_t position = shown_.LowerBound(first); position < end; ++position) {
    writer.Add(shown_.Data(position).data(), RxTimeField(store_.Stamp(shown_.Record(position))));
  }
  return writer.Finish();
}

// Beside the first log, named after it ("NAME-chart.png"); without a log
// the usual folder of the dialogs.
QString ChartSaving::ProposedPath(const char* ending) const {
  const std::vector<std::string> logs = store_.SourceFiles();
  if (logs.empty()) {
    // mid(1) drops the leading dash: "-chart.png" becomes the bare name "chart.png", which the
    // dialog places in its usual folder.
    return QString::fromUtf8(ending).mid(1);
  }
  return ShownPath(OutputPathFor(logs.front(), ending, logs, nullptr));
}

QString ChartSaving::SaveImageAs(QWidget* parent) const {
  const QString path = QFileDialog::getSaveFileName(
      parent, QStringLiteral("Save chart"), ProposedPath("-chart.png"),
      QStringLiteral("PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)"));
  if (path.isEmpty()) {
    return {};
  }
  // The parent's window title names the SVG, so `parent` must not be null here.
  const QString error = SaveImage(path, parent->windowTitle());
  return error.isEmpty() ? path + QStringLiteral(" saved")
                         : path + QStringLiteral(" could not be saved: ") + error;
}

QString ChartSaving::SaveCsvAs(QWidget* parent) const {
  const QString path =
      QFileDialog::getSaveFileName(parent, QStringLiteral("Save visible records"),
                                   ProposedPath("-visible.csv"), QStringLiteral("CSV table (*.csv)"));
  if (path.isEmpty()) {
    return {};
  }
  // The dialog's name is turned into a local path before saving; the outcome's status text is what
  // gets shown.
  return ShownPath(SaveCsv(LocalPath(path)).statusText);
}

}  // namespace vornel
