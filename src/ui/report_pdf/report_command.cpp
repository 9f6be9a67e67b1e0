/*
 * Writes the "Write report..." PDF for the records in the chart window's visible range.
 * WriteReportAsked first checks that there is something to report, then proposes a path and asks
 * for one in a save dialog. Once a path is chosen, it passes it to WriteReportTo. WriteReportTo
 * refuses any path that names a log. It then makes the report again and writes the PDF, and every
 * outcome comes back as status line text.
 */
#include "ui/report_pdf/report_command.hpp"

#include <QDateTime>
#include <QFileDialog>
#include <cmath>
#include <vector>

#include "analysis/time_index.hpp"
#include "common/output_guard.hpp"
#include "report/report_model.hpp"
#include "ui/common/path_text.hpp"
#include "ui/report_pdf/report_pdf.hpp"

namespace vornel {
namespace {

// The report over the store as it is now, from `index` (reception times).
ReportResult MakeWindowReport(const RecordStore& store, TimeIndex& index, const WindowReport& what) {
  // The index must cover every record the store holds now before the report reads it.
  index.CatchUp(store);
  ReportRequest request;
  if (what.range) {
    // The range is widened outward to whole milliseconds so that records at its edges stay inside,
    // e.g. 10.4 to 20.2 becomes 10 to 21.
    request.from = static_cast<std::int64_t>(std::floor(what.range->first));
    request.to = static_cast<std::int64_t>(std::ceil(what.range->second));
  }
  request.limits = what.limits;
  request.limitsFile = what.limitsFile;
  request.gapMillis = what.gapMillis;
  return MakeReport(store, index, request);
}

// The path and why no report is written; empty when one is made.
std::string NothingToReport(const std::string& path, ReportResult::Outcome outcome) {
  switch (outcome) {
    case ReportResult::Outcome::NoTimedRecord:
      return path + " was not written: no record has a reception time";
    case ReportResult::Outcome::EmptyPeriod:
      return path + " was not written: no record lies in the chart's visible range";
    // Only this outcome gives the empty string that callers read as "something to report".
    case ReportResult::Outcome::Made:
      break;
  }
  return {};
}

std::vector<std::string> LogsOf(std::string_view currentFile, const RecordStore& store) {
  std::vector<std::string> logs = store.SourceFiles();
  // The current file is checked along with the store's source files, so neither can be proposed or
  // overwritten.
  logs.emplace_back(currentFile);
  return logs;
}

}  // namespace

std::optional<std::string> WriteReportAsked(QWidget* parent, std::string_view currentFile,
                                            const RecordStore& store, const WindowReport& what) {
  if (currentFile.empty()) {
    return "no input file";
  }
  const std::string proposed =
      OutputPathFor(currentFile, "-report.pdf", LogsOf(currentFile, store), IsReportPdfFile);
  // A fresh reception-time index is built on each call, and the report built here only tests
  // whether anything would be written.
  TimeIndex index(TimeAxis::Reception);
  if (std::string nothing = NothingToReport(proposed, MakeWindowReport(store, index, what).outcome);
      !nothing.empty()) {
    return nothing;
  }
  const QString chosen = QFileDialog::getSaveFileName(
      parent, QStringLiteral("Write report"), ShownPath(proposed), QStringLiteral("PDF document (*.pdf)"));
  // An empty choice means the dialog was cancelled, which gives no status text at all.
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return WriteReportTo(LocalPath(chosen), currentFile, store, what);
}

std::string WriteReportTo(const std::string& path, std::string_view currentFile, const RecordStore& store,
                          const WindowReport& what) {
  // A path that names any input log is refused before anything is built.
  if (const std::optional<std::string> log = InputNamedBy(path, LogsOf(currentFile, store))) {
    return path + " was not written: it is one of the logs read (" + *log + ")";
  }
  // Made anew: records may have come in while the dialog was open.
  TimeIndex index(TimeAxis::Reception);
  const ReportResult result = MakeWindowReport(store, index, what);
  if (std::string nothing = NothingToReport(path, result.outcome); !nothing.empty()) {
    return nothing;
  }
  // The report is stamped with the time of writing, in milliseconds since the epoch.
  const ReportPaper paper{what.decimalSeparator, static_cast<double>(QDateTime::currentMSecsSinceEpoch())};
  const std::string error = WriteReportPdf(path, store, index, result.report, paper);
  return error.empty() ? path + " has been written" : path + " could not be written: " + error;
}

}  // namespace vornel
