/*
 * Turns a finished Report into the report's text: single lines for the period, record counts, pass
 * count, limits source and the no-alarm note, and ReportTable values whose header is fixed at
 * construction and whose rows are added one per station, pass, channel or alarm. Each function
 * only reads the report, and ChannelPassTable also reads the record store through its time index,
 * so the functions can be called in any order. Times use the reception-time axis text, counts use
 * plain integer text, and values use fixed decimals with the caller's decimal separator. Pass
 * tables stop after `shown` rows, and MorePassesText counts the rest.
 */
#include "report/report_text.hpp"

#include <algorithm>
#include <cmath>

#include "alarms/alarm_text.hpp"
#include "analysis/chart_plan.hpp"
#include "common/number_format.hpp"

namespace vornel {
namespace {

constexpr int kValueDecimals = 3;  // as the chart's statistics table

// Times are printed exactly as the chart's reception-time axis labels them, so the report and the
// chart agree.
std::string TimeText(double millis) { return AxisValueText(millis, TimeAxis::Reception); }

std::string CountText(std::int64_t count) { return std::to_string(count); }

// Whole minutes without decimals, "2.5" for a fraction.
std::string MinutesText(double millis, std::string_view decimalSeparator) {
  const double minutes = millis / kMillisPerMinute;
  // One decimal only when the minutes have a fraction: a whole ten minutes prints "10", and two
  // and a half minutes prints "2.5" with the caller's separator.
  return FormatFixed(minutes, minutes == std::floor(minutes) ? 0 : 1, decimalSeparator);
}

}  // namespace

std::string PeriodText(const Report& report) {
  std::string text = TimeText(report.first) + " to " + TimeText(report.last);
  // When periodGiven is false, the user set neither end, so first and last are simply the span of
  // the timed records, and the note says so.
  if (!report.periodGiven) {
    text += " (every timed record)";
  }
  return text;
}

std::string RecordsText(const Report& report) {
  std::string text = CountText(report.timedRecords) + " timed, " + CountText(report.untimedRecords) +
                     " without reception time";
  // The suffix appears only when there is at least one untimed record; with zero, the line ends
  // after the count.
  if (report.untimedRecords > 0) {
    text += " (left out)";
  }
  return text;
}

std::string PassCountText(const Report& report, std::string_view decimalSeparator) {
  return CountText(static_cast<std::int64_t>(report.passes.size())) + " (a pause of more than " +
         MinutesText(report.request.gapMillis, decimalSeparator) + " minutes ends a pass)";
}

ReportTable StationTable(const Report& report) {
  ReportTable table{{"Station", "Logs", "Records"}, {}};
  for (const StationCount& station : report.stations) {
    std::string logs;
    for (const std::string& log : station.logs) {
      // Logs are joined with ", " and no separator before the first, so a station with one log
      // shows just that log and a station with none shows an empty cell.
      if (!logs.empty()) {
        logs += ", ";
      }
      logs += log;
    }
    table.rows.push_back({station.name, logs, CountText(station.records)});
  }
  return table;
}

ReportTable PassTable(const Report& report, std::size_t shown) {
  ReportTable table{{"Pass", "Start", "End", "Length", "Records"}, {}};
  // The loop is bounded by both `shown` and the pass count, so a report with fewer passes than
  // `shown` lists them all without reading past the end.
  for (std::size_t i = 0; i < std::min(shown, report.passes.size()); ++i) {
    const ReportPass& pass = report.passes[i];
    // The first cell is the pass's own number, not the row index.
    table.rows.push_back({CountText(static_cast<std::int64_t>(pass.number)), TimeText(pass.pass.start),
                          TimeText(pass.pass.finish), DurationText(pass.pass.Duration()),
                          CountText(static_cast<std::int64_t>(pass.pass.Count()))});
  }
  return table;
}

std::string MorePassesText(const Report& report, std::size_t shown) {
  // Equality counts as nothing left: 40 passes with 40 shown gives empty text, and 52 with 40
  // shown gives "and 12 more".
  if (report.passes.size() <= shown) {
    return {};
  }
  return "and " + CountText(static_cast<std::int64_t>(report.passes.size() - shown)) + " more";
}

ReportTable StatisticsTable(const Report& report, std::string_view decimalSeparator, int channel) {
  ReportTable table{{"Channel", "Count", "Minimum", "at", "Maximum", "at", "Mean", "Std. deviation"}, {}};
  for (const ChannelSummary& summary : report.channels) {
    // A negative channel keeps every row; otherwise only that channel's row is kept, in the
    // report's channel order.
    if (channel >= 0 && summary.channel != channel) {
      continue;
    }
    const RangeStatistics& s = summary.statistics;
    // A channel with no values gets empty cells for its minimum, maximum, their times, mean and
    // deviation; the count column still shows 0.
    const auto value = [&](double v) {
      return s.count > 0 ? FormatFixed(v, kValueDecimals, decimalSeparator) : std::string();
    };
    table.rows.push_back({ChannelTitle(summary.channel), CountText(s.count), value(s.min),
                          s.count > 0 ? TimeText(s.minX) : std::string(), value(s.max),
                          s.count > 0 ? TimeText(s.maxX) : std::string(), value(s.mean), value(s.stdDev)});
  }
  return table;
}

ReportTable ChannelPassTable(const Report& report, const RecordStore& store, const TimeIndex& index,
                             int channel, std::string_view decimalSeparator, std::size_t shown) {
  ReportTable table{{"Pass", "Start", "Length", "Records", "Minimum", "Maximum"}, {}};
  // The unit is looked up once; each minimum and maximum cell gets it after a space, or nothing
  // when the channel has none.
  const std::string_view unit = ChannelAt(channel).unit;
  const auto value = [&](double v) {
    std::string text = ValueFieldText(channel, v, decimalSeparator);
    if (!unit.empty()) {
      text += ' ';
      text += unit;
    }
    return text;
  };
  for (std::size_t i = 0; i < std::min(shown, report.passes.size()); ++i) {
    const ReportPass& pass = report.passes[i];
    // Each shown pass's extremes are found from the store through the time index, one lookup per
    // row, so the cost grows with `shown` rather than with the pass count.
    const PassDetails details = DetailsOfPass(store, index, pass.pass, channel);
    table.rows.push_back({CountText(static_cast<std::int64_t>(pass.number)), TimeText(pass.pass.start),
                          DurationText(pass.pass.Duration()),
                          CountText(static_cast<std::int64_t>(pass.pass.Count())), value(details.minimum),
                          value(details.maximum)});
  }
  return table;
}

ReportTable AlarmTable(const Report& report, std::string_view decimalSeparator, int channel) {
  ReportTable table{{"Level", "Channel", "Side", "First", "Last", "Worst", "Records", "State"}, {}};
  for (const Alarm& alarm : report.alarms) {
    if (channel >= 0 && alarm.channel != channel) {
      continue;
    }
    // The worst value uses the alarm value format, then gets the channel's unit as in the other
    // tables.
    std::string worst = AlarmValueText(alarm.worstValue, decimalSeparator);
    const std::string_view unit = ChannelAt(alarm.channel).unit;
    if (!unit.empty()) {
      worst += ' ';
      worst += unit;
    }
    table.rows.push_back({std::string(AlarmLevelWord(alarm.level)),
                          std::string(ChannelAt(alarm.channel).name), std::string(AlarmSideWord(alarm.side)),
                          TimeText(static_cast<double>(alarm.firstMillis)),
                          TimeText(static_cast<double>(alarm.lastMillis)), worst, CountText(alarm.records),
                          std::string(AlarmStateWord(alarm.state)) +
                              (OpenBeforePeriod(report, alarm) ? ", open before the period" : "")});
  }
  return table;
}

ReportTable AlarmSummaryTable(const Report& report) {
  ReportTable table{{"Channel", "Warning", "Critical", "All", "Active at the end"}, {}};
  // Rows follow the chart's channel list, not the alarm order; each channel scans every alarm, so
  // the work is channels times alarms.
  for (const int channel : kChartChannels) {
    std::int64_t warnings = 0;
    std::int64_t criticals = 0;
    std::int64_t active = 0;
    for (const Alarm& alarm : report.alarms) {
      if (alarm.channel == channel) {
        // Any level other than Critical counts as a warning; the conditional picks which counter
        // the increment applies to.
        ++(alarm.level == LimitLevel::Critical ? criticals : warnings);
        active += alarm.Active() ? 1 : 0;
      }
    }
    // Channels without alarms get no row, so a report with no alarms yields a table with only its
    // header.
    if (warnings + criticals > 0) {
      table.rows.push_back({std::string(ChannelAt(channel).name), CountText(warnings), CountText(criticals),
                            CountText(warnings + criticals), CountText(active)});
    }
  }
  return table;
}

std::string LimitsSourceText(const Report& report) {
  // Whether any channel sets at least one limit decides between naming the source and explaining
  // why no alarms are judged.
  const bool any = std::any_of(report.request.limits.begin(), report.request.limits.end(),
                               [](const ChannelLimits& limits) { return limits.Any(); });
  // An empty limitsFile means no file was read: limits that are set came as given, and otherwise
  // none were found.
  if (report.request.limitsFile.empty()) {
    return any ? "Limits as given" : "No limits: no limits.ini was found, so no alarms are judged.";
  }
  std::string text = any ? "From " : "";
  text += report.request.limitsFile;
  return any ? text : text + " sets no limit, so no alarms are judged.";
}

ReportTable LimitsSectionTable(const Report& report, std::string_view decimalSeparator) {
  ReportTable table{{"Channel", "Critical low", "Warning low", "Warning high", "Critical high"}, {}};
  for (const int channel : kChartChannels) {
    // The channel number indexes the request's limits directly, so each chart channel must be a
    // valid index into them.
    const ChannelLimits& limits = report.request.limits[static_cast<std::size_t>(channel)];
    const auto bound = [&](const std::optional<double>& value) {
      return value ? ValueFieldText(channel, *value, decimalSeparator) : std::string("none");
    };
    table.rows.push_back({ChannelTitle(channel), bound(limits.critLow), bound(limits.warnLow),
                          bound(limits.warnHigh), bound(limits.critHigh)});
  }
  return table;
}

std::string NoAlarmsText(const Report& report) {
  if (!report.alarms.empty()) {
    return {};
  }
  // With no alarms, the note depends on whether any channel has a limit: limits were set but never
  // crossed, or there was nothing to judge.
  for (const ChannelLimits& limits : report.request.limits) {
    if (limits.Any()) {
      return "No alarms in the period.";
    }
  }
  return "No limits are set.";
}

std::string ChannelTitle(int channel) {
  const Channel& entry = ChannelAt(channel);
  std::string title(entry.name);
  // The unit is added in brackets only when the channel has one; a unitless channel's title is its
  // bare name.
  if (!entry.unit.empty()) {
    title += " [" + std::string(entry.unit) + "]";
  }
  return title;
}

}  // namespace vornel
