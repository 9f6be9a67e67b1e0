#pragma once

// The report_pdf room: a Report (src/report) on A4 paper as PDF, its text
// as text and its plots as vector drawings from the chart window's own
// plotting code. Needs a QApplication (the offscreen platform will do).

#include <QByteArray>
#include <string>
#include <string_view>

#include "analysis/time_index.hpp"
#include "report/report_model.hpp"
#include "store/record_store.hpp"

namespace vornel {

struct ReportPaper {
  std::string decimalSeparator = ".";
  double madeAtMillis = 0.0;  // the time in the footer, ms since 1970 UTC
};

// The PDF of `report` of `store`; `index` is the reception time index the
// report was made from.
QByteArray ReportPdf(const RecordStore& store, const TimeIndex& index, const Report& report,
                     const ReportPaper& paper);

// The same written to `path` (UTF-8; see OutputPathFor) through the atomic
// file writer: empty on success, else the reason.
std::string WriteReportPdf(const std::string& path, const RecordStore& store, const TimeIndex& index,
                           const Report& report, const ReportPaper& paper);

// Whether the file at `path` is a report of ours: a PDF whose document
// information names this program as its creator (an OwnOutputTest).
bool IsReportPdfFile(const std::string& path);

}  // namespace vornel
