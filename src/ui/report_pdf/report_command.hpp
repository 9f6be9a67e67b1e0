#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/gap_default.hpp"
#include "config/limits_file.hpp"
#include "store/record_store.hpp"

class QWidget;

namespace vornel {

// What the report of the window's records covers and how.
struct WindowReport {
  // The chart window's visible reception times; none: every timed record.
  std::optional<std::pair<double, double>> range;
  LimitsTable limits{};
  double gapMillis = kDefaultGapMillis;
  std::string decimalSeparator = ".";
  std::string limitsFile;  // where `limits` came from; empty: no file
};

// "Write report...": when there is something to report, asks where to save
// it in a save dialog that proposes NAME-report.pdf beside `currentFile`
// (never a log, nor a PDF that is no report of ours: OutputPathFor), then
// writes it there (WriteReportTo). The status line's text: the path and
// " has been written", or why nothing was; none when the user cancelled.
std::optional<std::string> WriteReportAsked(QWidget* parent, std::string_view currentFile,
                                            const RecordStore& store, const WindowReport& what);

// The report of `store` written to `path`, which the user chose: never over
// `currentFile` or a log of the store. The status line's text.
std::string WriteReportTo(const std::string& path, std::string_view currentFile, const RecordStore& store,
                          const WindowReport& what);

}  // namespace vornel
