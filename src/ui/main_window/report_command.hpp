#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/limits_file.hpp"
#include "store/record_store.hpp"

namespace vornel {

// What the report of the window's records covers and how.
struct WindowReport {
  // The chart window's visible reception times; none: every timed record.
  std::optional<std::pair<double, double>> range;
  LimitsTable limits{};
  double gapMillis = 10.0 * 60'000.0;
  std::string decimalSeparator = ".";
};

// "Write report...": the report of `store` as NAME-report.pdf where the CSV
// export would go (beside `currentFile`, never over a log). The status
// line's text: the path and " has been written", or the reason it failed.
std::string WriteReportBeside(std::string_view currentFile, const RecordStore& store,
                              const WindowReport& what);

}  // namespace vornel
