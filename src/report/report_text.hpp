#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_model.hpp"
#include "store/record_store.hpp"

// The words of a report: its lines and the cells of its tables, numbers
// through the one number formatter, times as the chart names them.
namespace vornel {

// The passes the first page lists before "and N more".
inline constexpr std::size_t kReportPassRows = 40;

struct ReportTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// "2026-12-01 00:00:00 UTC to 2026-12-07 23:59:59 UTC", with
// " (every timed record)" when the user set neither end.
std::string PeriodText(const Report& report);
// "1234 timed, 5 without reception time (left out)"
std::string RecordsText(const Report& report);
// "12 (a pause of more than 10 minutes ends a pass)"
std::string PassCountText(const Report& report, std::string_view decimalSeparator);

// A row per station: its name, its logs, its records.
ReportTable StationTable(const Report& report);
// The first `shown` passes.
ReportTable PassTable(const Report& report, std::size_t shown = kReportPassRows);
// "and 12 more" below a pass table of `shown` rows; empty when none are left.
std::string MorePassesText(const Report& report, std::size_t shown = kReportPassRows);
// One row per channel; `channel` alone when not negative.
ReportTable StatisticsTable(const Report& report, std::string_view decimalSeparator, int channel = -1);
// A row per alarm; the state of one open when the period began says so
// ("active, open before the period").
ReportTable AlarmTable(const Report& report, std::string_view decimalSeparator, int channel = -1);
// The first `shown` passes with the channel's minimum and maximum in each.
ReportTable ChannelPassTable(const Report& report, const RecordStore& store, const TimeIndex& index,
                             int channel, std::string_view decimalSeparator,
                             std::size_t shown = kReportPassRows);
// A row per channel with alarms: its warning and critical alarms (by the
// highest level each reached), both, and those still active at the end.
ReportTable AlarmSummaryTable(const Report& report);
// Where the limits came from: "From /path/limits.ini", or why there are none.
std::string LimitsSourceText(const Report& report);
// Every chart channel's four limits ("none" for a missing one).
ReportTable LimitsSectionTable(const Report& report, std::string_view decimalSeparator);
// What stands instead of an empty alarm table: "No limits are set." or
// "No alarms in the period."; empty when there are alarms.
std::string NoAlarmsText(const Report& report);
// "Batt Voltage [V]"
std::string ChannelTitle(int channel);

}  // namespace vornel
