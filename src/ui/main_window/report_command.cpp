/*
 * Builds the status-line text for "Write report...": it indexes the store's records by reception
 * time, widens the chart's visible range to whole bounds, asks the report model for a report and
 * writes it as a PDF beside the current file. Every outcome, including each way of not writing,
 * returns a sentence naming the path.
 */
#include "ui/main_window/report_command.hpp"

#include <QDateTime>
#include <cmath>

#include "analysis/time_index.hpp"
#include "export/output_names.hpp"
#include "report/report_model.hpp"
#include "ui/report_pdf/report_pdf.hpp"

namespace vornel {

std::string WriteReportBeside(std::string_view currentFile, const RecordStore& store,
                              const WindowReport& what) {
  // Without a current file there is no name to build an output path from, so nothing is indexed or
  // written.
  if (currentFile.empty()) {
    return "no input file";
  }
  TimeIndex index(TimeAxis::Reception);
  index.CatchUp(store);
  ReportRequest request;
  if (what.range) {
    // Floor and ceil widen the range outward so the whole visible span is covered, e.g. 1000.4 to
    // 1999.6 becomes 1000 to 2000.
    request.from = static_cast<std::int64_t>(std::floor(what.range->first));
    request.to = static_cast<std::int64_t>(std::ceil(what.range->second));
  }
  request.limits = what.limits;
  request.gapMillis = what.gapMillis;
  const ReportResult result = MakeReport(store, index, request);
  const std::string path = OutputPathFor(currentFile, "-report.pdf", store.SourceFiles());
  switch (result.outcome) {
    case ReportResult::Outcome::NoTimedRecord:
      return path + " was not written: no record has a reception time";
    case ReportResult::Outcome::EmptyPeriod:
      return path + " was not written: no record lies in the chart's visible range";
    case ReportResult::Outcome::Made:
      break;
  }
  // The paper carries the current time as milliseconds since the epoch.
  const ReportPaper paper{what.decimalSeparator, static_cast<double>(QDateTime::currentMSecsSinceEpoch())};
  const std::string error = WriteReportPdf(path, store, index, result.report, paper);
  return error.empty() ? path + " has been written" : path + " could not be written: " + error;
}

}  // namespace vornel
