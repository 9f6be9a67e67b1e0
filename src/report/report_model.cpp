/*
 * Turns a store's time index and a report request into a Report, and parses the period ends and
 * channel lists the user types. MakeReport fixes the period from the request, or else from the
 * index's first and last times. It finds the index range that period covers and fills the
 * stations, passes and channel statistics from it. Alarms are tracked from the index's first
 * record, so an alarm already open when the period starts keeps its start. The anonymous-namespace
 * helpers count stations and summarise channels for it.
 */
#include "report/report_model.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "analysis/chart_plan.hpp"
#include "analysis/go_to.hpp"
#include "common/file_io.hpp"
#include "common/path_parts.hpp"
#include "common/text_trim.hpp"

namespace vornel {

std::optional<std::int64_t> ParsePeriodEnd(std::string_view text, PeriodEnd end) {
  const std::optional<GoToInput> input = ParseGoToInput(text);
  if (!input || input->kind != GoToInput::Kind::Time) {
    return std::nullopt;
  }
  // A date alone has no time of day: no ":" in it.
  const bool dateAlone = text.find(':') == std::string_view::npos;
  // A date D given as the end yields D's midnight plus 86 400 000 − 1 ms, the day's last
  // millisecond; a start date or any time with a clock part is taken as it is.
  if (end == PeriodEnd::To && dateAlone) {
    constexpr auto kDay = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::days{1});
    return input->value + kDay.count() - 1;
  }
  return input->value;
}

// Empty text or a trailing comma yields an empty entry and so an error naming ""; "x, y ,x" looks
// up "x" and "y" trimmed and returns their two channels once each.
std::variant<std::vector<int>, ChannelListError> ParseChannelList(std::string_view text) {
  std::vector<int> channels;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view name = TrimmedOf(
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    const std::optional<int> channel = ChannelNamed(name);
    if (!channel) {
      return ChannelListError{std::string(name)};
    }
    // A repeated name keeps its first position.
    if (std::find(channels.begin(), channels.end(), *channel) == channels.end()) {
      channels.push_back(*channel);
    }
    if (comma == std::string_view::npos) {
      return channels;
    }
    start = comma + 1;
  }
}

// Limits are indexed by channel number; only chart channels are looked at, in kChartChannels
// order.
std::vector<int> DefaultReportChannels(const LimitsTable& limits) {
  std::vector<int> channels;
  for (const int channel : kChartChannels) {
    if (limits[static_cast<std::size_t>(channel)].Any()) {
      channels.push_back(channel);
    }
  }
  if (channels.empty()) {
    channels.assign(kChartChannels.begin(), kChartChannels.end());
  }
  return channels;
}

namespace {

// The map orders sources by SourceId, so station rows appear in the order of each station's lowest
// source; records of every source with the same station name are summed into one row.
std::vector<StationCount> CountStations(const RecordStore& store, const TimeIndex& index, std::size_t begin,
                                        std::size_t end) {
  std::map<SourceId, std::int64_t> counts;
  for (std::size_t position = begin; position < end; ++position) {
    ++counts[store.Source(index.Record(position))];
  }
  // Sources of one station (two logs of one folder) make one row.
  std::vector<StationCount> stations;
  for (const auto& [source, records] : counts) {
    const SourceInfo& info = store.SourceOf(source);
    const std::string name = StationName(info);
    auto station = std::find_if(stations.begin(), stations.end(),
                                [&name](const StationCount& each) { return each.name == name; });
    if (station == stations.end()) {
      station = stations.insert(stations.end(), StationCount{name, {}, 0});
    }
    station->records += records;
    // Only file sources add a log name; other sources count records only.
    if (info.kind == SourceInfo::Kind::File) {
      const std::string log(FileNamePart(info.name));
      if (std::find(station->logs.begin(), station->logs.end(), log) == station->logs.end()) {
        station->logs.push_back(log);
      }
    }
  }
  return stations;
}

// Every requested channel is marked shown so that one VisibleStatistics call yields them all; the
// summaries then follow the order of `channels`, not the order of `shown`.
std::vector<ChannelSummary> SummariseChannels(const TimeIndex& index, const std::vector<int>& channels,
                                              double first, double last) {
  ChartChoice choice;
  for (const int channel : channels) {
    choice.shown[static_cast<std::size_t>(channel)] = true;
  }
  const ShownStatistics shown = VisibleStatistics(index, choice, first, last);
  std::vector<ChannelSummary> summaries;
  for (const int channel : channels) {
    const auto at = std::find(shown.channels.begin(), shown.channels.end(), channel);
    summaries.push_back({channel, shown.values[static_cast<std::size_t>(at - shown.channels.begin())]});
  }
  return summaries;
}

}  // namespace

std::string StationName(const SourceInfo& source) {
  return source.kind == SourceInfo::Kind::File ? LogFolderName(source.name) : source.name;
}

// An alarm with no time stamp never counts as open before the period.
bool OpenBeforePeriod(const Report& report, const Alarm& alarm) {
  return alarm.firstMillis != ReceptionStamp::kNoTime &&
         static_cast<double>(alarm.firstMillis) < report.first;
}

ReportResult MakeReport(const RecordStore& store, const TimeIndex& index, const ReportRequest& request) {
  ReportResult result;
  // Every other outcome leaves the report default.
  if (index.empty()) {
    result.outcome = ReportResult::Outcome::NoTimedRecord;
    return result;
  }
  Report& report = result.report;
  report.request = request;
  report.periodGiven = request.from || request.to;
  report.first = request.from ? static_cast<double>(*request.from) : index.X(0);
  report.last = request.to ? static_cast<double>(*request.to) : index.X(index.size() - 1);
  // begin is the first position at or after `first`, end the first position after `last`; a `from`
  // later than `to`, or a period between two records, gives begin >= end.
  const std::size_t begin = index.LowerBound(report.first);
  const std::size_t end = index.UpperBound(report.last);
  if (begin >= end) {
    result.outcome = ReportResult::Outcome::EmptyPeriod;
    return result;
  }
  // Only the report's copy of the request is filled in; the caller's request stays as it was.
  if (report.request.channels.empty()) {
    report.request.channels = DefaultReportChannels(request.limits);
  }
  report.timedRecords = static_cast<std::int64_t>(end - begin);
  // Untimed records are counted for the whole store, since they have no place in any period.
  report.untimedRecords = index.SkippedCount();
  report.stations = CountStations(store, index, begin, end);

  // Passes are found over every timed record, so a pass keeps the same number (i + 1) whatever
  // period is asked for.
  const std::vector<Pass> passes = FindPasses(index.Xs(), request.gapMillis);
  const auto [firstPass, endPass] = PassesBetween(passes, report.first, report.last);
  for (std::size_t i = firstPass; i < endPass; ++i) {
    report.passes.push_back({i + 1, passes[i]});
  }
  report.channels = SummariseChannels(index, report.request.channels, report.first, report.last);

  // From the first record: an alarm open when the period begins is the one
  // that opened before it, not a new one at its first record.
  AlarmTracker alarms(request.limits, static_cast<std::int64_t>(request.gapMillis));
  if (alarms.HasLimits()) {
    // The loop runs from position 0, not from begin, up to the period's end.
    for (std::size_t position = 0; position < end; ++position) {
      alarms.Take(index.Record(position), static_cast<std::int64_t>(index.X(position)),
                  index.Data(position).data(), nullptr);
    }
    alarms.Finish(nullptr);  // the period is complete: its pending returns stand
  }
  // Those back inside before the period began are no part of it.
  const auto inPeriod = [&report](std::int64_t millis) {
    return static_cast<double>(millis) >= report.first;
  };
  // An alarm is dropped only when it returned and both its last record and its return fell before
  // the period; alarms still open are kept even if they opened earlier.
  for (const Alarm& alarm : alarms.Alarms()) {
    if (alarm.state != AlarmState::Returned || inPeriod(alarm.lastMillis) || inPeriod(alarm.returnMillis)) {
      report.alarms.push_back(alarm);
    }
  }
  return result;
}

}  // namespace vornel
