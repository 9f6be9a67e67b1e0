#pragma once

// The report room: what a telemetry report tells of a store's records over
// a period, worked out without a display: the records timed and untimed,
// the stations, the passes, each channel's statistics and the alarms
// (report_model.hpp), and the texts of its lines and tables
// (report_text.hpp). Drawing it on paper is the report_pdf room's job.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "alarms/alarm_tracker.hpp"
#include "analysis/chart_math.hpp"
#include "analysis/passes.hpp"
#include "analysis/time_index.hpp"
#include "config/gap_default.hpp"
#include "config/limits_file.hpp"
#include "store/record_store.hpp"

namespace vornel {

// Which end of the period a time given by the user stands for.
enum class PeriodEnd : std::uint8_t { From, To };

// A period's end as "Go to" reads times ("YYYY-MM-DD[ hh:mm[:ss]]", UTC), in
// milliseconds since 1970; both ends are included, so a date alone as the
// end takes in that whole day. None for any other text.
std::optional<std::int64_t> ParsePeriodEnd(std::string_view text, PeriodEnd end);

// Channel names as the window gives them, separated by commas, blanks
// around each ignored, each once in the order first given.
struct ChannelListError {
  std::string name;  // the name of no channel, as given ("" for an empty entry)
};
std::variant<std::vector<int>, ChannelListError> ParseChannelList(std::string_view text);

struct ReportRequest {
  std::optional<std::int64_t> from;  // both included; none: from the first timed record
  std::optional<std::int64_t> to;    // none: to the last timed record
  std::vector<int> channels;         // empty: those with limits, else every chart channel
  LimitsTable limits{};
  std::string limitsFile;                // where the limits came from; empty: no file
  double gapMillis = kDefaultGapMillis;  // between passes; also re-opens an alarm
};

// The channels a report shows when the user named none: those with limits
// in the order the window lists them, else every one it lists.
std::vector<int> DefaultReportChannels(const LimitsTable& limits);

// A station as every part of the program names it: a log's folder, a
// server log's observer, a live link's host and port; its logs by file name.
struct StationCount {
  std::string name;
  std::vector<std::string> logs;  // file names, each once, as first met
  std::int64_t records = 0;       // records of the period it gave
};

struct ReportPass {
  std::size_t number = 0;  // from 1 over every timed record
  Pass pass;
};

struct ChannelSummary {
  int channel = 0;
  RangeStatistics statistics;
};

struct Report {
  double first = 0.0;  // the period, ms since 1970 UTC, both included
  double last = 0.0;
  bool periodGiven = false;         // --from or --to, else all timed records
  std::int64_t timedRecords = 0;    // in the period
  std::int64_t untimedRecords = 0;  // of the store, none of them in the period
  std::vector<StationCount> stations;
  std::vector<ReportPass> passes;  // sharing time with the period
  std::vector<ChannelSummary> channels;
  // Every alarm outside its limits within the period, in the order they
  // opened: the records before the period are judged too, so an alarm open
  // at its start keeps its first record (OpenBeforePeriod).
  std::vector<Alarm> alarms;
  ReportRequest request;
};

// Whether `alarm` was open already when the report's period began.
bool OpenBeforePeriod(const Report& report, const Alarm& alarm);

// The station of the source as the program names it (StationCount).
std::string StationName(const SourceInfo& source);

struct ReportResult {
  enum class Outcome : std::uint8_t { Made, NoTimedRecord, EmptyPeriod };
  Outcome outcome = Outcome::Made;
  Report report;  // Made only
};

// The report of `store` over the request's period; `index` is a reception
// time index of the store, caught up.
ReportResult MakeReport(const RecordStore& store, const TimeIndex& index, const ReportRequest& request);

}  // namespace vornel
