/*
 * Turns a time index, the chosen channels and their limits into a chart plan: traces, shared value
 * axes, marks beyond limits, legend layout and statistics for the view. PlanChart makes one
 * ColumnEnvelopes pass for every shown channel, counting the raw bytes of visible records in the
 * same pass, then groups channels by unit into axes, with a separate pass per running average.
 * Values come from per-channel tables of all 256 raw bytes, built once. LimitBands, the legend
 * functions and ExtendReceptionBreaks serve the drawing and the gap breaks the planning functions
 * accept.
 */
#include "analysis/chart_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "common/date_time.hpp"

namespace vornel {
namespace {

constexpr int kColumnsPerPixel = 1;
constexpr double kFitMargin = 0.05;    // of a value axis's span
constexpr double kWholeMargin = 0.01;  // of the time axis's span
constexpr double kMillisPerSecond = 1000.0;
// Stands for a missing critical bound: beyond any value shown.
constexpr double kFar = 1e12;

// A channel's value of every raw byte, the tables built once.
const std::array<double, 256>& ValueTable(int channel) {
  // Built on the first call for every channel, from ChannelValue of each byte; C++ initialises the
  // static once even with several threads. channel must lie from 0 to kChannelCount - 1.
  static const auto tables = [] {
    std::array<std::array<double, 256>, kChannelCount> result{};
    for (int row = 0; row < kChannelCount; ++row) {
      for (int raw = 0; raw < 256; ++raw) {
        result[static_cast<std::size_t>(row)][static_cast<std::size_t>(raw)] =
            ChannelValue(row, static_cast<std::uint8_t>(raw));
      }
    }
    return result;
  }();
  return tables[static_cast<std::size_t>(channel)];
}

// Where each of `channels` lies in a record's bytes and what its bytes are worth.
struct ChannelBytes {
  std::vector<std::size_t> offsets;
  // Pointers into ValueTable's static tables, which live for the whole program, one per entry of
  // offsets.
  std::vector<const std::array<double, 256>*> tables;
};

ChannelBytes ChannelBytesOf(const std::vector<int>& channels) {
  ChannelBytes bytes;
  for (const int channel : channels) {
    bytes.offsets.push_back(ChannelOffset(channel));
    bytes.tables.push_back(&ValueTable(channel));
  }
  return bytes;
}

// "Batt Voltage [V]"; the text alone for a channel without a unit.
std::string WithUnit(std::string text, std::string_view unit) {
  if (!unit.empty()) {
    text.append(" [").append(unit).append("]");
  }
  return text;
}

// The smallest and largest value drawn on one value axis.
struct Extent {
  // Starting reversed, an extent nothing was drawn on fails low <= high, which Fitted reports as
  // none.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
};

// An envelope's points: a column's smallest value, then its largest where
// they differ, a break before a gap.
PlannedTrace TraceOf(std::string name, const std::vector<EnvelopeColumn>& envelope, int columns,
                     Extent& extent) {
  PlannedTrace trace{std::move(name), {}, {}, false};
  trace.points.reserve(envelope.size() * 3);
  for (const EnvelopeColumn& column : envelope) {
    if (column.breakBefore) {
      trace.points.push_back({column.x, std::numeric_limits<double>::quiet_NaN()});
    }
    trace.points.push_back({column.x, column.low});
    if (column.high != column.low) {
      trace.points.push_back({column.x, column.high});
    }
    extent.low = std::min(extent.low, column.low);
    extent.high = std::max(extent.high, column.high);
  }
  // With 800 columns a trace is dense past 200 points.
  trace.dense = trace.points.size() > static_cast<std::size_t>(columns / 4);
  return trace;
}

// The envelope of a running average over `records` records, from its own
// pass over the records in view. It starts afresh after each gap: a pass's
// first records are not averaged with the last pass's.
std::vector<EnvelopeColumn> AverageEnvelope(const TimeIndex& index, int channel, int records,
                                            const ChartView& view, int columns, double gap,
                                            std::span<const std::uint8_t> breaks) {
  const std::array<double, 256>& valueOf = ValueTable(channel);
  const std::size_t offset = ChannelOffset(channel);
  const auto rawValue = [&](std::size_t position) { return valueOf[index.Data(position)[offset]]; };
  // Breaks with one entry per record mark the runs; any other size falls back to steps longer than
  // gap, as ColumnEnvelopes does.
  const bool ownBreaks = breaks.size() == index.size();
  const auto gapBefore = [&](std::size_t position) {
    return position > 0 &&
           (ownBreaks ? breaks[position] != 0 : index.X(position) - index.X(position - 1) > gap);
  };
  RunningMean mean(static_cast<std::size_t>(records));
  bool warmed = false;
  const auto averageAt = [&](std::size_t position) {
    if (!warmed) {
      warmed = true;
      // The records before the first one shown fill the window, back to
      // the last gap.
      std::size_t from = position - std::min<std::size_t>(position, static_cast<std::size_t>(records - 1));
      // Walks back at most records - 1 records and stops at the latest gap, whose record starts
      // the warm-up. With records 5 and position 10, from is 6; a gap before 8 moves it to 8, so 8
      // and 9 are added before 10. A gap before position itself leaves no warm-up.
      for (std::size_t p = position; p > from; --p) {
        if (gapBefore(p)) {
          from = p;
          break;
        }
      }
      for (std::size_t p = from; p < position; ++p) {
        mean.Add(rawValue(p));
      }
    } else if (gapBefore(position)) {
      mean.Restart();
    }
    return mean.Add(rawValue(position));
  };
  return ColumnEnvelope(std::span<const double>(index.Xs()), view.first, view.last, columns, gap, averageAt,
                        breaks);
}

// The envelope's values beyond the limits, each column's smallest and
// largest value.
void MarkOutside(const ChannelLimits& limits, const std::vector<EnvelopeColumn>& envelope,
                 PlannedChannel& planned) {
  for (const EnvelopeColumn& column : envelope) {
    // Low and high are each classified; for a one-value column the break after the switch avoids a
    // second mark at the same point.
    for (const double value : {column.low, column.high}) {
      switch (limits.Classify(value)) {
        case LimitLevel::Warning:
          planned.warning.push_back({column.x, value});
          break;
        case LimitLevel::Critical:
          planned.critical.push_back({column.x, value});
          break;
        case LimitLevel::Normal:
          break;
      }
      if (column.low == column.high) {
        break;
      }
    }
  }
}

// Room above and below the visible values; none when nothing is visible.
std::optional<std::pair<double, double>> Fitted(const Extent& extent) {
  if (!(extent.low <= extent.high)) {
    return std::nullopt;
  }
  // Five per cent of the span each side; a flat extent gets five per cent of its value but at
  // least 1. 10 to 20 becomes 9.5 to 20.5, a flat 3 becomes 2 to 4, a flat 100 becomes 95 to 105.
  const double margin = extent.high > extent.low ? (extent.high - extent.low) * kFitMargin
                                                 : std::max(std::abs(extent.low) * kFitMargin, 1.0);
  return std::make_pair(extent.low - margin, extent.high + margin);
}

}  // namespace

std::vector<LegendEntry> LegendEntries(const ChartPlan& plan) {
  std::vector<LegendEntry> entries;
  const auto add = [&](const PlannedTrace& trace) {
    entries.push_back({trace.name, trace.shortName.empty() ? trace.name : trace.shortName});
  };
  for (const PlannedChannel& channel : plan.channels) {
    add(channel.trace);
    if (channel.average) {
      add(*channel.average);
    }
    if (channel.bands) {
      entries.push_back({channel.bandName, channel.bandName});
    }
  }
  return entries;
}

namespace {

// The most columns of `texts` that fit in `pixels`; 0 when not even one does.
std::size_t ColumnsThatFit(const std::vector<int>& widths, int pixels, int spacing) {
  // Entries fill rows, entry i going to column i modulo the count; counts are tried from all
  // entries down to one, each column as wide as its widest entry. Widths 50, 30, 40 with spacing
  // 10 in 100 pixels: three columns need 140, two need 50 + 30 + 10 = 90 and fit.
  for (std::size_t columns = widths.size(); columns >= 1; --columns) {
    int total = spacing * static_cast<int>(columns - 1);
    for (std::size_t column = 0; column < columns; ++column) {
      int widest = 0;
      for (std::size_t i = column; i < widths.size(); i += columns) {
        widest = std::max(widest, widths[i]);
      }
      total += widest;
    }
    if (total <= pixels) {
      return columns;
    }
  }
  return 0;
}

}  // namespace

LegendLayout LayOutLegend(const std::vector<LegendEntry>& entries, int pixels, int itemExtra, int spacing,
                          const std::function<int(const std::string&)>& widthOf, std::size_t maxRows) {
  LegendLayout layout;
  if (entries.empty()) {
    return layout;
  }
  // Full texts first, then short ones; the first that fits in at least one column and maxRows
  // wins. When neither does, the short texts stay with at least one column; rows round up, so 5
  // entries in 2 columns take 3 rows.
  for (const bool shortened : {false, true}) {
    std::vector<int> widths;
    layout.texts.clear();
    for (const LegendEntry& entry : entries) {
      layout.texts.push_back(shortened ? entry.shortText : entry.text);
      widths.push_back(widthOf(layout.texts.back()) + itemExtra);
    }
    const std::size_t columns = ColumnsThatFit(widths, pixels, spacing);
    layout.columns = std::max<std::size_t>(columns, 1);
    layout.rows = (entries.size() + layout.columns - 1) / layout.columns;
    layout.shortened = shortened;
    if (columns > 0 && layout.rows <= maxRows) {
      break;
    }
  }
  return layout;
}

std::vector<int> ShownChannels(const ChartChoice& choice) {
  std::vector<int> channels;
  for (const int channel : kChartChannels) {
    if (choice.shown[static_cast<std::size_t>(channel)]) {
      channels.push_back(channel);
    }
  }
  return channels;
}

void ExtendReceptionBreaks(const RecordStore& store, const TimeIndex& index, double gapMillis,
                           std::vector<std::uint8_t>& breaks) {
  // Entries before the index's first changed position stay; the rest are worked out again, each
  // from the reception time of the record before it.
  breaks.resize(std::min(breaks.size(), std::min(index.ChangedFrom(), index.size())));
  // The reception time of the record before; NaN for none.
  double before = std::numeric_limits<double>::quiet_NaN();
  if (!breaks.empty()) {
    before = AxisValue(store, index.Record(breaks.size() - 1), TimeAxis::Reception)
                 .value_or(std::numeric_limits<double>::quiet_NaN());
  }
  // The absolute difference breaks on a jump either way; a first record with none before gets 0.
  while (breaks.size() < index.size()) {
    const double time = AxisValue(store, index.Record(breaks.size()), TimeAxis::Reception)
                            .value_or(std::numeric_limits<double>::quiet_NaN());
    // NaN on either side compares false: no break beside an untimed record.
    breaks.push_back(std::abs(time - before) > gapMillis ? 1 : 0);
    before = time;
  }
}

double ValueAt(const TimeIndex& index, std::size_t position, int channel) {
  return ValueTable(channel)[index.Data(position)[ChannelOffset(channel)]];
}

ChartPlan PlanChart(const TimeIndex& index, const ChartChoice& choice, const LimitsTable& limits,
                    const ChartView& view, std::span<const std::uint8_t> breaks) {
  ChartPlan plan;
  const int columns = std::max(1, view.pixels * kColumnsPerPixel);
  const std::span<const double> xs(index.Xs());
  const std::vector<int> shown = ShownChannels(choice);
  const ChannelBytes channelBytes = ChannelBytesOf(shown);
  // Statistics cover only records inside the view, while the envelope also reads the nearest
  // record outside each side, hence the visible test in the pass.
  const std::size_t statisticsBegin = index.LowerBound(view.first);
  const std::size_t statisticsEnd = index.UpperBound(view.last);
  std::vector<RawByteCounter> counters(shown.size());
  // Every shown channel's envelope from one pass over the records.
  const std::vector<std::vector<EnvelopeColumn>> envelopes = ColumnEnvelopes(
      xs, view.first, view.last, columns, choice.gapMillis, shown.size(),
      [&](std::size_t position, double* values) {
        const BeaconData& bytes = index.Data(position);
        // The statistics of the visible records come from the same pass.
        const bool visible = position >= statisticsBegin && position < statisticsEnd;
        for (std::size_t k = 0; k < shown.size(); ++k) {
          const std::uint8_t raw = bytes[channelBytes.offsets[k]];
          values[k] = (*channelBytes.tables[k])[raw];
          if (visible) {
            counters[k].Add(position, raw);
          }
        }
      },
      breaks);

  // Channels of one unit share an axis, in the order they are listed.
  std::vector<std::string_view> units;
  std::vector<Extent> extents;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const int channel = shown[k];
    const Channel& info = ChannelAt(channel);
    // A unit not yet seen gets the index units.size(), the slot its axis takes through the
    // push_back below.
    const auto unit = std::find(units.begin(), units.end(), info.unit);
    const auto group = static_cast<std::size_t>(unit - units.begin());
    if (unit == units.end()) {
      units.push_back(info.unit);
      plan.axes.emplace_back();
      extents.emplace_back();
    }
    std::string& label = plan.axes[group].label;
    label.append(label.empty() ? "" : ", ").append(info.name);

    PlannedChannel planned;
    planned.channel = channel;
    planned.axis = group;
    planned.trace =
        TraceOf(WithUnit(std::string(info.name), info.unit), envelopes[k], columns, extents[group]);
    const int averaged = choice.average[static_cast<std::size_t>(channel)];
    // Only counts above one get an average trace, each from its own pass over the records.
    if (averaged > 1) {
      const std::string records = std::to_string(averaged);
      planned.average =
          TraceOf(std::string(info.name) + " (running average of " + records + " records)",
                  AverageEnvelope(index, channel, averaged, view, columns, choice.gapMillis, breaks), columns,
                  extents[group]);
      planned.average->shortName = std::string(info.name) + " avg " + records;
    }
    const ChannelLimits& channelLimits = limits[static_cast<std::size_t>(channel)];
    if (channelLimits.Any()) {
      planned.limited = true;
      planned.bands = choice.bands[static_cast<std::size_t>(channel)];
      planned.bandName = std::string(info.name) + " limits";
      // Marks beyond the limits come from the raw envelope, not from the average.
      MarkOutside(channelLimits, envelopes[k], planned);
    }
    plan.channels.push_back(std::move(planned));
  }
  for (std::size_t group = 0; group < units.size(); ++group) {
    // Labels gathered as "A, B" get their shared unit once: "A, B [V]".
    plan.axes[group].label = WithUnit(std::move(plan.axes[group].label), units[group]);
    plan.axes[group].fitted = Fitted(extents[group]);
  }
  for (std::size_t k = 0; k < shown.size(); ++k) {
    plan.statistics.values.push_back(counters[k].Result(xs, *channelBytes.tables[k]));
  }
  plan.statistics.channels = shown;
  return plan;
}

// The same statistics as PlanChart's, for any range, without an envelope pass.
ShownStatistics VisibleStatistics(const TimeIndex& index, const ChartChoice& choice, double first,
                                  double last) {
  ShownStatistics statistics;
  statistics.channels = ShownChannels(choice);
  const ChannelBytes channelBytes = ChannelBytesOf(statistics.channels);
  // One pass over the records for every shown channel.
  statistics.values = RawStatistics(
      std::span<const double>(index.Xs()), index.LowerBound(first), index.UpperBound(last),
      [&](std::size_t position) { return index.Data(position).data(); }, channelBytes.offsets,
      channelBytes.tables);
  return statistics;
}

std::pair<double, double> WholeRange(const TimeIndex& index) {
  if (index.empty()) {
    return {0.0, 1.0};
  }
  const double first = index.X(0);
  const double last = index.X(index.size() - 1);
  // 1% of the span each side; with a single time, one record for record numbers, else a minute.
  // Times 0 to 10 000 ms give -100 to 10 100.
  const double margin = last > first ? (last - first) * kWholeMargin
                                     : (index.axis() == TimeAxis::RecordNumber ? 1.0 : kMillisPerMinute);
  return {first - margin, last + margin};
}

std::vector<LimitBand> LimitBands(const ChannelLimits& limits, double axisLow, double axisHigh) {
  std::vector<LimitBand> bands;
  const double span = axisHigh - axisLow;
  // Empty or reversed bands, NaN bounds too, are skipped; the rest are clamped to the axis range
  // widened by one span each way, and the last field tells whether anything is left. For axis 10
  // to 20, critHigh 25 gives 25 to 30, true; a critical band below 0 becomes 0 to 0, false.
  const auto band = [&](double low, double high, LimitLevel level) {
    if (!(high > low)) {
      return;
    }
    const double top = std::min(high, axisHigh + span);
    const double bottom = std::max(low, axisLow - span);
    bands.push_back({level, bottom, top, top > bottom});
  };
  // Without a critical bound on a side, that side's warning band runs out to kFar.
  const double critLow = limits.critLow.value_or(-kFar);
  const double critHigh = limits.critHigh.value_or(kFar);
  if (limits.critLow) {
    band(-kFar, critLow, LimitLevel::Critical);
  }
  if (limits.critHigh) {
    band(critHigh, kFar, LimitLevel::Critical);
  }
  if (limits.warnLow) {
    band(critLow, *limits.warnLow, LimitLevel::Warning);
  }
  if (limits.warnHigh) {
    band(*limits.warnHigh, critHigh, LimitLevel::Warning);
  }
  return bands;
}

std::string AxisValueText(double x, TimeAxis axis) {
  if (axis == TimeAxis::RecordNumber) {
    std::string text = "#";
    return text.append(std::to_string(static_cast<long long>(x)));
  }
  // Flooring keeps times before 1970 in their own second; a date DateOfUnixSeconds cannot give
  // leaves the text empty. OBC marks the on-board axis, UTC any other time axis.
  const std::optional<CivilDateTime> date =
      DateOfUnixSeconds(static_cast<std::int64_t>(std::floor(x / kMillisPerSecond)));
  if (!date) {
    return {};
  }
  return FormatIsoDateTime(*date) + (axis == TimeAxis::OnBoard ? " OBC" : " UTC");
}

}  // namespace vornel
