#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/chart_math.hpp"
#include "analysis/chart_plan.hpp"
#include "analysis/go_to.hpp"
#include "analysis/passes.hpp"
#include "analysis/row_chart.hpp"
#include "analysis/time_index.hpp"
#include "config/gap_default.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"
#include "tools/log_generator.hpp"

namespace vornel {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
// 2026-12-13 00:00:00 UTC.
constexpr std::int64_t kMidnight = 1797120000LL * kSecond;

// Appends one record per entry: its reception time (none for nullopt) and
// on-board clock; channel 1 takes the record's number.
void AppendRecords(RecordStore& store, const std::vector<std::optional<std::int64_t>>& times) {
  for (const auto& millis : times) {
    BeaconFields fields;
    fields.obcSeconds = static_cast<std::uint32_t>(store.RecordCount() + 1);
    fields.channels[1] = static_cast<std::uint8_t>(store.RecordCount() + 1);
    store.Append(MakeBeaconData(fields), millis ? *ReceptionStamp::FromMillis(*millis) : ReceptionStamp{});
  }
}

std::vector<std::int32_t> Order(const TimeIndex& index) {
  std::vector<std::int32_t> records;
  for (std::size_t i = 0; i < index.size(); ++i) {
    records.push_back(index.Record(i));
  }
  return records;
}

struct IndexCase {
  const char* name;
  std::vector<std::vector<std::optional<std::int64_t>>> batches;  // appended one after the other
  std::vector<std::int32_t> order;
  std::int64_t skipped;
};

void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.name; }

class TimeIndexTest : public ::testing::TestWithParam<IndexCase> {};

// Each batch is one append notice; the index stays in time order throughout.
TEST_P(TimeIndexTest, KeepsRecordsInTimeOrder) {
  const IndexCase& c = GetParam();
  RecordStore store;
  TimeIndex index;
  for (const auto& batch : c.batches) {
    const std::int32_t first = store.RecordCount() + 1;
    AppendRecords(store, batch);
    index.Append(store, first, store.RecordCount());
    EXPECT_TRUE(std::is_sorted(index.Xs().begin(), index.Xs().end()));
  }
  EXPECT_EQ(Order(index), c.order);
  EXPECT_EQ(index.SkippedCount(), c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Appends, TimeIndexTest,
    ::testing::Values(IndexCase{"in_order", {{10, 20}, {30}}, {1, 2, 3}, 0},
                      IndexCase{"second_station_earlier", {{100, 200, 300}, {150, 50}}, {5, 1, 4, 2, 3}, 0},
                      IndexCase{"unsorted_inside_one_batch", {{30, 10, 20}}, {2, 3, 1}, 0},
                      IndexCase{"equal_times_keep_store_order", {{10, 20}, {10, 20}}, {1, 3, 2, 4}, 0},
                      IndexCase{"untimed_skipped", {{std::nullopt, 10}, {std::nullopt}}, {2}, 2},
                      IndexCase{"empty_batch_of_untimed_only", {{std::nullopt}}, {}, 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TimeIndex, OtherAxesAndLookups) {
  RecordStore store;
  AppendRecords(store, {300, std::nullopt, 100});
  TimeIndex onBoard(TimeAxis::OnBoard);
  onBoard.CatchUp(store);
  // The on-board clock counts from 2000-01-01: record 1 at second 1.
  EXPECT_EQ(Order(onBoard), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(onBoard.X(0), (946684800.0 + 1.0) * 1000.0);
  EXPECT_EQ(onBoard.SkippedCount(), 0);

  TimeIndex numbers(TimeAxis::RecordNumber);
  numbers.CatchUp(store);
  EXPECT_EQ(numbers.Xs(), (std::vector<double>{1, 2, 3}));

  TimeIndex reception;
  reception.CatchUp(store);
  reception.CatchUp(store);  // nothing new: nothing taken twice
  EXPECT_EQ(Order(reception), (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(reception.PositionOf(store, 1), std::optional<std::size_t>(1));
  EXPECT_EQ(reception.PositionOf(store, 2), std::nullopt);  // untimed
  EXPECT_EQ(reception.PositionOf(store, 4), std::nullopt);

  struct NearestCase {
    double x;
    std::size_t position;
  };
  for (const NearestCase& c : {NearestCase{-1000, 0}, NearestCase{100, 0}, NearestCase{200, 0},
                               NearestCase{201, 1}, NearestCase{1e9, 1}}) {
    EXPECT_EQ(reception.Nearest(c.x), std::optional<std::size_t>(c.position)) << c.x;
  }
  reception.Clear();
  EXPECT_EQ(reception.Nearest(0), std::nullopt);
  EXPECT_EQ(reception.SkippedCount(), 0);
}

struct TickCase {
  const char* name;
  std::int64_t span;
  int maxTicks;
  TickUnit unit;
  std::int64_t step;
};

void PrintTo(const TickCase& c, std::ostream* out) { *out << c.name; }

class TickTest : public ::testing::TestWithParam<TickCase> {};

// From a 10-second view to months: the finest round step that fits,
// ticks on round UTC clock times.
TEST_P(TickTest, ChoosesRoundStep) {
  const TickCase& c = GetParam();
  const double first = static_cast<double>(kMidnight) + 7 * kSecond + 123;
  const TimeTicks ticks = ChooseTimeTicks(first, first + static_cast<double>(c.span), c.maxTicks);
  EXPECT_EQ(ticks.unit, c.unit);
  EXPECT_EQ(ticks.stepMillis, c.step);
  ASSERT_FALSE(ticks.positions.empty());
  EXPECT_LE(static_cast<int>(ticks.positions.size()), c.maxTicks);
  EXPECT_GE(ticks.positions.front(), first);
  for (const double tick : ticks.positions) {
    EXPECT_EQ(std::fmod(tick, static_cast<double>(c.step)), 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, TickTest,
    ::testing::Values(TickCase{"seconds", 10 * kSecond, 11, TickUnit::Second, kSecond},
                      TickCase{"half_minute", 100 * kSecond, 8, TickUnit::Second, 15 * kSecond},
                      TickCase{"minutes", 40 * kMinute, 10, TickUnit::Minute, 5 * kMinute},
                      TickCase{"hours", 20 * kHour, 8, TickUnit::Hour, 3 * kHour},
                      TickCase{"days", 10 * kDay, 8, TickUnit::Day, 2 * kDay},
                      TickCase{"months", 300 * kDay, 8, TickUnit::Day, 50 * kDay},
                      // 620 pixels, a label at least every 80: every 2 minutes.
                      TickCase{"ten_minutes_on_620_pixels", 10 * kMinute, 620 / 80 + 1, TickUnit::Minute,
                               2 * kMinute}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Ticks, LabelsAndDegenerateRanges) {
  const double t = static_cast<double>(kMidnight + 14 * kHour + 5 * kMinute + 30 * kSecond + 999);
  EXPECT_EQ(TickLabel(t, TickUnit::Day), "2026-12-13");
  EXPECT_EQ(TickLabel(t, TickUnit::Hour), "12-13 14:05");
  EXPECT_EQ(TickLabel(t, TickUnit::Minute), "14:05");
  EXPECT_EQ(TickLabel(t, TickUnit::Second), "14:05:30");
  EXPECT_EQ(TickLabel(-1e18, TickUnit::Day), "");
  EXPECT_TRUE(ChooseTimeTicks(10, 5, 10).positions.empty());
  EXPECT_TRUE(ChooseTimeTicks(0, std::nan(""), 10).positions.empty());
  EXPECT_EQ(ChooseTimeTicks(5000, 5000, 10).positions, std::vector<double>{5000});
}

// The date under the first label and wherever the day changes.
TEST(Ticks, DateOnTheFirstLabelAndAtEachNewDay) {
  const auto at = [](std::int64_t millis) { return static_cast<double>(kMidnight + millis); };
  struct Case {
    TickUnit unit;
    std::vector<double> positions;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {TickUnit::Hour,
       {at(-2 * kHour), at(-kHour), at(0), at(kHour)},
       {"22:00\n2026-12-12", "23:00", "00:00\n2026-12-13", "01:00"}},
      {TickUnit::Second, {at(30 * kSecond), at(kMinute)}, {"00:00:30\n2026-12-13", "00:01:00"}},
      {TickUnit::Day, {at(0), at(kDay)}, {"2026-12-13", "2026-12-14"}},
      {TickUnit::Minute, {}, {}},
  };
  for (const Case& c : cases) {
    TimeTicks ticks;
    ticks.unit = c.unit;
    ticks.positions = c.positions;
    EXPECT_EQ(TickLabels(ticks), c.labels);
  }
}

// Lines cut where they cross the box's edges, a break where one leaves and
// comes back; points outside left out.
TEST(ClipToBox, NothingPastTheAxes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PlotBox box{0, 10, 0, 10};
  struct Case {
    const char* name;
    std::vector<PlotPoint> points;
    bool joined;
    std::vector<PlotPoint> kept;  // a NaN value: a break
  };
  const std::vector<Case> cases = {
      {"inside", {{1, 1}, {2, 2}}, true, {{1, 1}, {2, 2}}},
      {"through the right edge", {{8, 5}, {12, 5}}, true, {{8, 5}, {10, 5}}},
      {"from the left", {{-10, 0}, {10, 10}}, true, {{0, 5}, {10, 10}}},
      {"out over the top and back",
       {{1, 5}, {3, 15}, {5, 5}},
       true,
       {{1, 5}, {2, 10}, {4, nan}, {4, 10}, {5, 5}}},
      {"wholly outside", {{-5, 1}, {-1, 1}, {-1, 20}, {20, 20}}, true, {}},
      {"a break kept", {{1, 1}, {2, nan}, {2, 2}, {3, 3}}, true, {{1, 1}, {2, nan}, {2, 2}, {3, 3}}},
      {"a lone point inside and one outside", {{1, 1}, {2, nan}, {11, 1}}, true, {{1, 1}}},
      {"points", {{-1, 1}, {1, 1}, {1, 11}, {10, 10}}, false, {{1, 1}, {10, 10}}},
  };
  for (const Case& c : cases) {
    const std::vector<PlotPoint> kept = ClipToBox(c.points, box, c.joined);
    ASSERT_EQ(kept.size(), c.kept.size()) << c.name;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_DOUBLE_EQ(kept[i].x, c.kept[i].x) << c.name << " " << i;
      if (std::isnan(c.kept[i].value)) {
        EXPECT_TRUE(std::isnan(kept[i].value)) << c.name << " " << i;
      } else {
        EXPECT_DOUBLE_EQ(kept[i].value, c.kept[i].value) << c.name << " " << i;
      }
    }
  }
}

TEST(Gaps, SplitWhereStepExceedsThreshold) {
  struct Case {
    std::vector<double> xs;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
  };
  const double threshold = 10 * kMinute;
  const std::vector<Case> cases = {
      {{}, {}},
      {{0}, {{0, 1}}},
      {{0, 10 * kMinute, 20 * kMinute}, {{0, 3}}},  // exactly the threshold: no gap
      {{0, kMinute, kMinute + 2 * kHour, kMinute + 2 * kHour + 1}, {{0, 2}, {2, 4}}},
      {{0, kHour, 2 * kHour}, {{0, 1}, {1, 2}, {2, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitAtGaps(c.xs, threshold), c.runs) << c.xs.size();
  }
}

TEST(RunningAverage, MeanOfTheLastValues) {
  struct Case {
    std::vector<double> values;
    std::size_t count;
    std::vector<double> averages;
  };
  const std::vector<Case> cases = {
      {{2, 4, 6, 8}, 1, {2, 4, 6, 8}},
      {{2, 4, 6, 8}, 2, {2, 3, 5, 7}},
      {{2, 4, 6, 8}, 3, {2, 3, 4, 6}},
      {{2, 4}, 10, {2, 3}},
      {{5}, 0, {5}},  // 0 counts as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunningAverage(c.values, c.count), c.averages) << c.count;
  }
  // A large value passing through the window leaves no rounding behind.
  std::vector<double> values(1000, 0.1);
  values[10] = 1e12;
  EXPECT_NEAR(RunningAverage(values, 4).back(), 0.1, 1e-12);
}

TEST(Envelope, ColumnsHoldMinAndMaxAndGapsBreak) {
  // Ten thousand points in 0..9999, a gap of 2 hours after point 4999.
  std::vector<double> xs;
  std::vector<double> values;
  for (int i = 0; i < 10000; ++i) {
    xs.push_back(i < 5000 ? i : i + 2.0 * kHour);
    values.push_back(i % 7);
  }
  std::vector<std::size_t> asked;
  const auto valueAt = [&](std::size_t position) {
    asked.push_back(position);
    return values[position];
  };
  const double x1 = xs.back();
  const std::vector<EnvelopeColumn> envelope = ColumnEnvelope(xs, 0, x1, 100, 10.0 * kMinute, valueAt);
  EXPECT_LE(envelope.size(), 102U);
  EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
  EXPECT_EQ(asked.size(), xs.size());
  int breaks = 0;
  for (const EnvelopeColumn& column : envelope) {
    breaks += column.breakBefore ? 1 : 0;
    if (column.last - column.first >= 6) {
      EXPECT_EQ(column.low, 0);
      EXPECT_EQ(column.high, 6);
    }
  }
  EXPECT_EQ(breaks, 1);
  const auto broken =
      std::find_if(envelope.begin(), envelope.end(), [](const auto& c) { return c.breakBefore; });
  EXPECT_EQ(broken->first, 5000U);
  EXPECT_EQ(std::prev(broken)->last, 4999U);

  // Zoomed in: one entry per record, with one neighbour outside each side.
  const std::vector<EnvelopeColumn> close = ColumnEnvelope(xs, 100, 104, 800, 10.0 * kMinute, valueAt);
  ASSERT_EQ(close.size(), 7U);
  EXPECT_EQ(close.front().first, 99U);
  EXPECT_EQ(close.back().last, 105U);
  EXPECT_EQ(close[3].low, values[102]);
  EXPECT_TRUE(ColumnEnvelope(xs, 5, 5, 100, 1.0, valueAt).empty());
  EXPECT_TRUE(ColumnEnvelope({}, 0, 1, 100, 1.0, valueAt).empty());
}

struct ScaleCase {
  double minimum;
  double maximum;
  double low;
  double high;
  double step;
  int decimals;
};

// The record chart's value axis: round steps, ticks on the ends, and no
// "-0" at the top of a negative range.
TEST(RowChart, RoundValueScale) {
  const ScaleCase cases[] = {
      {0, 255, 0, 300, 100, 0},   {0, 1, 0, 1, 0.2, 1},
      {5, 5, 4, 6, 0.5, 1},       {0, 0, -1, 1, 0.5, 1},
      {-3.3, 12.7, -5, 15, 5, 0}, {0.0012, 0.0042, 0.001, 0.005, 0.001, 3},
      {-7, -0.5, -8, 0, 2, 0},    {12.5, 13.1, 12.4, 13.2, 0.2, 1},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.minimum << " to " << c.maximum);
    const ValueScale scale = RoundValueScale(c.minimum, c.maximum);
    EXPECT_NEAR(scale.low, c.low, 1e-12);
    EXPECT_NEAR(scale.high, c.high, 1e-12);
    EXPECT_DOUBLE_EQ(scale.step, c.step);
    EXPECT_EQ(scale.decimals, c.decimals);
    EXPECT_NEAR(scale.Tick(scale.Divisions()), scale.high, 1e-9);
    EXPECT_FALSE(std::signbit(scale.high));
  }
}

TEST(RowChart, EnvelopeOfRowsPerColumn) {
  const std::vector<double> values{1, 5, 2, 2, 9, 0, 4};  // rows 1 to 7
  int ranges = 0;
  const auto rangeOf = [&](int first, int last) {
    ++ranges;
    const auto [low, high] = std::minmax_element(values.begin() + first - 1, values.begin() + last);
    return std::pair(*low, *high);
  };
  const auto valueAt = [&](int row) { return values[static_cast<std::size_t>(row - 1)]; };
  using Extent = std::vector<std::pair<double, double>>;
  const auto extents = [](const std::vector<RowColumn>& columns) {
    Extent out;
    for (const RowColumn& column : columns) {
      out.emplace_back(column.low, column.high);
    }
    return out;
  };

  // Bars reach the base; a line's column joins the last value before it.
  EXPECT_EQ(extents(RowEnvelope(6, 3, 0.0, rangeOf, valueAt)), (Extent{{0, 5}, {0, 2}, {0, 9}}));
  EXPECT_EQ(extents(RowEnvelope(6, 3, 3.0, rangeOf, valueAt)), (Extent{{1, 5}, {2, 3}, {0, 9}}));
  EXPECT_EQ(extents(RowEnvelope(6, 3, std::nullopt, rangeOf, valueAt)), (Extent{{1, 5}, {2, 5}, {0, 9}}));
  EXPECT_EQ(ranges, 9);  // one summary a column, never a row at a time

  // Uneven groups cover every row once, in order.
  const std::vector<RowColumn> uneven = RowEnvelope(7, 3, std::nullopt, rangeOf, valueAt);
  ASSERT_EQ(uneven.size(), 3U);
  EXPECT_EQ(uneven[0].first, 1);
  for (std::size_t k = 1; k < uneven.size(); ++k) {
    EXPECT_EQ(uneven[k].column, static_cast<int>(k));
    EXPECT_EQ(uneven[k].first, uneven[k - 1].last + 1);
  }
  EXPECT_EQ(uneven.back().last, 7);
  EXPECT_TRUE(RowEnvelope(0, 3, std::nullopt, rangeOf, valueAt).empty());
  EXPECT_TRUE(RowEnvelope(7, 0, std::nullopt, rangeOf, valueAt).empty());
}

TEST(Statistics, CountExtremesMeanDeviation) {
  struct Case {
    std::vector<double> values;  // at x = 10, 20, 30, ...
    RangeStatistics expected;
  };
  const std::vector<Case> cases = {
      {{}, {0, 0, 0, 0, 0, 0, 0}},
      {{5}, {1, 5, 10, 5, 10, 5, 0}},
      {{2, 4, 4, 4, 5, 5, 7, 9}, {8, 2, 10, 9, 80, 5, std::sqrt(32.0 / 7.0)}},
      {{3, 1, 1, 3}, {4, 1, 20, 3, 10, 2, std::sqrt(4.0 / 3.0)}},  // first of equal extremes
      // Far from zero: a sum of squares would lose every digit.
      {{1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16}, {4, 1e9 + 4, 10, 1e9 + 16, 40, 1e9 + 10, std::sqrt(30.0)}},
  };
  for (const Case& c : cases) {
    StatisticsAccumulator accumulator;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      accumulator.Add(10.0 * static_cast<double>(i + 1), c.values[i]);
    }
    const RangeStatistics r = accumulator.Result();
    EXPECT_EQ(r.count, c.expected.count);
    EXPECT_EQ(r.min, c.expected.min);
    EXPECT_EQ(r.minX, c.expected.minX);
    EXPECT_EQ(r.max, c.expected.max);
    EXPECT_EQ(r.maxX, c.expected.maxX);
    EXPECT_NEAR(r.mean, c.expected.mean, 1e-9);
    EXPECT_NEAR(r.stdDev, c.expected.stdDev, 1e-9);
  }
}

// Counting raw bytes, several channels in one pass, gives what adding
// every value gives.
TEST(Statistics, RawBytesAgreeWithValues) {
  std::vector<double> xs;
  std::vector<std::uint8_t> raws;
  for (int i = 0; i < 5000; ++i) {
    xs.push_back(i * 3.0);
    raws.push_back(static_cast<std::uint8_t>((i * 37 + i / 100) % 251));
  }
  std::array<double, 256> valueOf{};
  for (std::size_t raw = 0; raw < valueOf.size(); ++raw) {
    valueOf[raw] = ChannelValue(2, static_cast<std::uint8_t>(raw));
  }
  StatisticsAccumulator direct;
  for (std::size_t i = 100; i < 4000; ++i) {
    direct.Add(xs[i], valueOf[raws[i]]);
  }
  const RangeStatistics expected = direct.Result();
  // The bytes read as the second of two channels.
  std::vector<std::array<std::uint8_t, 2>> records;
  for (const std::uint8_t raw : raws) {
    records.push_back({0, raw});
  }
  const std::array<std::size_t, 2> offsets{0, 1};
  const std::array<double, 256> zeros{};
  const std::array<const std::array<double, 256>*, 2> tables{&zeros, &valueOf};
  const std::vector<RangeStatistics> both = RawStatistics(
      xs, 100, 4000, [&](std::size_t i) { return records[i].data(); }, offsets, tables);
  ASSERT_EQ(both.size(), 2U);
  EXPECT_EQ(both[0].count, 3900);
  EXPECT_EQ(both[0].max, 0.0);
  const RangeStatistics& r = both[1];
  EXPECT_EQ(r.count, expected.count);
  EXPECT_EQ(r.min, expected.min);
  EXPECT_EQ(r.minX, expected.minX);
  EXPECT_EQ(r.max, expected.max);
  EXPECT_EQ(r.maxX, expected.maxX);
  EXPECT_NEAR(r.mean, expected.mean, 1e-9);
  EXPECT_NEAR(r.stdDev, expected.stdDev, 1e-9);
}

// ---- The chart plan -----------------------------------------------------

// A record `minute` minutes after kMidnight with this Batt Voltage raw byte:
// (raw + 60) / 20 V, so 0 is 3 V, 20 is 4 V, 30 is 4.5 V, 40 is 5 V, 60 is 6 V.
struct Sample {
  std::int64_t minute;
  std::uint8_t volts;
};

double MinuteX(std::int64_t minute) { return static_cast<double>(kMidnight + minute * kMinute); }

// The store stays beside the index it was read into.
struct PlanFixture {
  explicit PlanFixture(const std::vector<Sample>& samples) {
    for (const Sample& sample : samples) {
      BeaconFields fields;
      fields.channels[1] = sample.volts;
      store.Append(MakeBeaconData(fields), *ReceptionStamp::FromMillis(kMidnight + sample.minute * kMinute));
    }
    index.CatchUp(store);
  }
  RecordStore store;
  TimeIndex index;
};

ChartChoice Showing(const std::vector<int>& channels) {
  ChartChoice choice;
  for (const int channel : channels) {
    choice.shown[static_cast<std::size_t>(channel)] = true;
  }
  return choice;
}

// Points compared with NaN (a break) equal to NaN.
void ExpectPoints(const std::vector<PlotPoint>& points, const std::vector<PlotPoint>& expected) {
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, expected[i].x) << i;
    if (std::isnan(expected[i].value)) {
      EXPECT_TRUE(std::isnan(points[i].value)) << i;
    } else {
      EXPECT_EQ(points[i].value, expected[i].value) << i;
    }
  }
}

constexpr double kBreak = std::numeric_limits<double>::quiet_NaN();

// Channels of one unit share an axis; axes and traces follow the window's
// listing order, whatever order they were chosen in.
TEST(ChartPlan, OneValueAxisPerUnit) {
  struct Case {
    std::vector<int> shown;
    std::vector<std::string> axisLabels;
    std::vector<int> channels;
    std::vector<std::size_t> axes;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{0, 5, 3, 2, 1},
       {"Batt Voltage [V]", "Batt Current, 3V3 Bus Current [mA]", "TRX Temperature [C]", "SU Mode"},
       {1, 2, 3, 5, 0},
       {0, 1, 1, 2, 3},
       {"Batt Voltage [V]", "Batt Current [mA]", "3V3 Bus Current [mA]", "TRX Temperature [C]", "SU Mode"}},
      {{7, 4, 5},
       {"5V Bus Current [mA]", "TRX Temperature, Battery Temperature [C]"},
       {4, 5, 7},
       {0, 1, 1},
       {"5V Bus Current [mA]", "TRX Temperature [C]", "Battery Temperature [C]"}},
      {{}, {}, {}, {}, {}},
  };
  const PlanFixture fixture({{0, 0}, {1, 20}});
  for (const Case& c : cases) {
    const ChartPlan plan =
        PlanChart(fixture.index, Showing(c.shown), LimitsTable{}, {MinuteX(0), MinuteX(1), 500});
    std::vector<std::string> labels;
    for (const PlannedAxis& axis : plan.axes) {
      labels.push_back(axis.label);
    }
    EXPECT_EQ(labels, c.axisLabels);
    std::vector<int> channels;
    std::vector<std::size_t> axes;
    std::vector<std::string> names;
    for (const PlannedChannel& channel : plan.channels) {
      channels.push_back(channel.channel);
      axes.push_back(channel.axis);
      names.push_back(channel.trace.name);
    }
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(axes, c.axes);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(plan.statistics.channels, c.channels);
    EXPECT_EQ(plan.statistics.values.size(), c.channels.size());
  }
}

// Ten records a minute apart, two hours of nothing, ten more: the line
// breaks once, before the first record after the gap; a column holding many
// records gives its smallest and largest value.
TEST(ChartPlan, EnvelopeBreaksAtTheGap) {
  std::vector<Sample> samples;
  for (std::int64_t minute = 0; minute < 10; ++minute) {
    samples.push_back({minute, static_cast<std::uint8_t>(minute % 2 == 0 ? 0 : 40)});
    samples.push_back({minute + 130, static_cast<std::uint8_t>(minute % 2 == 0 ? 0 : 40)});
  }
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.minute < b.minute; });
  const PlanFixture fixture(samples);
  const ChartChoice volts = Showing({1});

  // Wide: a column a record, every value a point.
  const ChartPlan wide = PlanChart(fixture.index, volts, LimitsTable{}, {MinuteX(0), MinuteX(139), 1000});
  ASSERT_EQ(wide.channels.size(), 1U);
  std::vector<PlotPoint> expected;
  for (const Sample& sample : samples) {
    if (sample.minute == 130) {
      expected.push_back({MinuteX(130), kBreak});
    }
    expected.push_back({MinuteX(sample.minute), sample.volts == 0 ? 3.0 : 5.0});
  }
  ExpectPoints(wide.channels[0].trace.points, expected);
  EXPECT_FALSE(wide.channels[0].trace.dense);
  EXPECT_EQ(wide.axes[0].fitted, std::make_pair(3.0 - 0.1, 5.0 + 0.1));

  // Two columns: each side of the gap one column.
  const ChartPlan narrow = PlanChart(fixture.index, volts, LimitsTable{}, {MinuteX(0), MinuteX(140), 2});
  ExpectPoints(narrow.channels[0].trace.points, {{MinuteX(0), 3.0},
                                                 {MinuteX(0), 5.0},
                                                 {MinuteX(130), kBreak},
                                                 {MinuteX(130), 3.0},
                                                 {MinuteX(130), 5.0}});
  EXPECT_TRUE(narrow.channels[0].trace.dense);

  // A gap threshold above two hours joins the passes.
  ChartChoice joined = volts;
  joined.gapMillis = 3.0 * kHour;
  const ChartPlan whole = PlanChart(fixture.index, joined, LimitsTable{}, {MinuteX(0), MinuteX(139), 1000});
  EXPECT_EQ(whole.channels[0].trace.points.size(), samples.size());
  for (const PlotPoint& point : whole.channels[0].trace.points) {
    EXPECT_FALSE(std::isnan(point.value)) << point.x;
  }
}

// A trace with more points than a quarter of the pixel columns is dense:
// four records, each in a column of its own.
TEST(ChartPlan, DenseFromAQuarterOfTheColumns) {
  const PlanFixture fixture({{0, 0}, {1, 20}, {2, 40}, {3, 60}});
  for (const auto& [pixels, dense] : {std::pair{12, true}, std::pair{16, false}, std::pair{1000, false}}) {
    const ChartPlan plan =
        PlanChart(fixture.index, Showing({1}), LimitsTable{}, {MinuteX(0), MinuteX(3), pixels});
    EXPECT_EQ(plan.channels.at(0).trace.points.size(), 4U) << pixels;
    EXPECT_EQ(plan.channels.at(0).trace.dense, dense) << pixels;
  }
}

// The running average over N records; in a zoomed view the records before
// the first one drawn fill its window.
TEST(ChartPlan, RunningAverages) {
  const PlanFixture fixture({{0, 0}, {1, 20}, {2, 40}, {3, 60}});  // 3, 4, 5, 6 V
  struct Case {
    const char* name;
    int records;
    double first;
    double last;
    std::vector<PlotPoint> average;  // none when empty
  };
  const std::vector<Case> cases = {
      {"all",
       2,
       MinuteX(0),
       MinuteX(3),
       {{MinuteX(0), 3.0}, {MinuteX(1), 3.5}, {MinuteX(2), 4.5}, {MinuteX(3), 5.5}}},
      {"longer_than_the_records",
       10,
       MinuteX(0),
       MinuteX(3),
       {{MinuteX(0), 3.0}, {MinuteX(1), 3.5}, {MinuteX(2), 4.0}, {MinuteX(3), 4.5}}},
      // From minute 1, the neighbour left of the view: minute 0 warms it up.
      {"zoomed", 2, MinuteX(2), MinuteX(3), {{MinuteX(1), 3.5}, {MinuteX(2), 4.5}, {MinuteX(3), 5.5}}},
      {"one_record_is_none", 1, MinuteX(0), MinuteX(3), {}},
      {"off", 0, MinuteX(0), MinuteX(3), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartChoice choice = Showing({1});
    choice.average[1] = c.records;
    const ChartPlan plan = PlanChart(fixture.index, choice, LimitsTable{}, {c.first, c.last, 1000});
    ASSERT_EQ(plan.channels.size(), 1U);
    const PlannedChannel& channel = plan.channels[0];
    if (c.average.empty()) {
      EXPECT_FALSE(channel.average.has_value());
      continue;
    }
    ASSERT_TRUE(channel.average.has_value());
    EXPECT_EQ(channel.average->name,
              "Batt Voltage (running average of " + std::to_string(c.records) + " records)");
    EXPECT_EQ(channel.average->shortName, "Batt Voltage avg " + std::to_string(c.records));
    ExpectPoints(channel.average->points, c.average);
  }
}

// A gap longer than the gap setting starts the average afresh: a pass's
// first records are never averaged with the pass before, also where the
// view begins after the gap (the warm-up stops at it).
TEST(ChartPlan, RunningAverageRestartsAfterAGap) {
  // 3, 4, 5 V at minutes 0 to 2; 80 minutes later 6, 3, 4 V.
  const PlanFixture fixture({{0, 0}, {1, 20}, {2, 40}, {82, 60}, {83, 0}, {84, 20}});
  struct Case {
    const char* name;
    double gapMillis;
    double first;
    std::vector<PlotPoint> average;
  };
  const std::vector<Case> cases = {
      {"restarts_at_the_gap",
       10 * kMinute,
       MinuteX(0),
       {{MinuteX(0), 3.0},
        {MinuteX(1), 3.5},
        {MinuteX(2), 4.0},
        {MinuteX(82), kBreak},
        {MinuteX(82), 6.0},
        {MinuteX(83), 4.5},
        {MinuteX(84), 13.0 / 3.0}}},
      // The view starts after the gap: its left neighbour is the last record
      // of the pass before, which starts no average of its own.
      {"zoomed_into_the_second_pass",
       10 * kMinute,
       MinuteX(83),
       {{MinuteX(82), 6.0}, {MinuteX(83), 4.5}, {MinuteX(84), 13.0 / 3.0}}},
      // A gap setting above 80 minutes: one pass, one average across it.
      {"no_gap_at_a_longer_setting",
       100 * kMinute,
       MinuteX(0),
       {{MinuteX(0), 3.0},
        {MinuteX(1), 3.5},
        {MinuteX(2), 4.0},
        {MinuteX(82), 5.0},
        {MinuteX(83), 14.0 / 3.0},
        {MinuteX(84), 13.0 / 3.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartChoice choice = Showing({1});
    choice.average[1] = 3;
    choice.gapMillis = c.gapMillis;
    const ChartPlan plan = PlanChart(fixture.index, choice, LimitsTable{}, {c.first, MinuteX(84), 100000});
    ASSERT_TRUE(plan.channels.at(0).average.has_value());
    const std::vector<PlotPoint>& points = plan.channels[0].average->points;
    ASSERT_EQ(points.size(), c.average.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(points[i].x, c.average[i].x) << i;
      if (std::isnan(c.average[i].value)) {
        EXPECT_TRUE(std::isnan(points[i].value)) << i;
      } else {
        EXPECT_NEAR(points[i].value, c.average[i].value, 1e-12) << i;
      }
    }
  }
}

// Each column's smallest and largest value is marked by its level; a value
// on a bound lies inside; a channel without limits has no marks.
TEST(ChartPlan, ValuesBeyondTheLimits) {
  const PlanFixture fixture({{0, 0}, {1, 20}, {2, 40}, {3, 60}, {4, 30}});  // 3, 4, 5, 6, 4.5 V
  LimitsTable limits{};
  limits[1].warnHigh = 4.5;
  limits[1].critHigh = 5.5;
  struct Case {
    const char* name;
    int pixels;
    std::vector<PlotPoint> warning;
    std::vector<PlotPoint> critical;
  };
  const std::vector<Case> cases = {
      {"a_column_a_record", 1000, {{MinuteX(2), 5.0}}, {{MinuteX(3), 6.0}}},
      // One column holds 3 to 6 V: only its ends are classified.
      {"one_column", 1, {}, {{MinuteX(0), 6.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChartPlan plan =
        PlanChart(fixture.index, Showing({1, 2}), limits, {MinuteX(0), MinuteX(4), c.pixels});
    ASSERT_EQ(plan.channels.size(), 2U);
    EXPECT_TRUE(plan.channels[0].limited);
    ExpectPoints(plan.channels[0].warning, c.warning);
    ExpectPoints(plan.channels[0].critical, c.critical);
    EXPECT_FALSE(plan.channels[1].limited);
    EXPECT_TRUE(plan.channels[1].warning.empty() && plan.channels[1].critical.empty());
  }
}

// On the record-number axis the reception times say where a pass ends: the
// line and the running average break there, also for records appended
// later and for a log added out of time order.
TEST(ChartPlan, RecordNumbersBreakBetweenPasses) {
  // Records 1 to 3 at minutes 0 to 2, 4 and 5 at 130 and 131.
  PlanFixture fixture({{0, 0}, {1, 20}, {2, 40}, {130, 60}, {131, 0}});
  TimeIndex numbers(TimeAxis::RecordNumber);
  numbers.CatchUp(fixture.store);
  std::vector<std::uint8_t> breaks;
  ExtendReceptionBreaks(fixture.store, numbers, 10 * kMinute, breaks);
  EXPECT_EQ(breaks, (std::vector<std::uint8_t>{0, 0, 0, 1, 0}));

  ChartChoice choice = Showing({1});
  choice.average[1] = 2;
  const ChartPlan plan = PlanChart(numbers, choice, LimitsTable{}, {0.5, 5.5, 1000}, breaks);
  ExpectPoints(plan.channels.at(0).trace.points,
               {{1, 3.0}, {2, 4.0}, {3, 5.0}, {4, kBreak}, {4, 6.0}, {5, 3.0}});
  ExpectPoints(plan.channels.at(0).average->points,
               {{1, 3.0}, {2, 3.5}, {3, 4.5}, {4, kBreak}, {4, 6.0}, {5, 4.5}});
  // Without the breaks, record numbers alone never break.
  const ChartPlan joined = PlanChart(numbers, choice, LimitsTable{}, {0.5, 5.5, 1000});
  EXPECT_EQ(joined.channels.at(0).trace.points.size(), 5U);

  // Appended: a record back at minute 3 (another station's log), then one
  // at minute 131 again; each step of more than the gap breaks.
  fixture.store.Append(MakeBeaconData({}), *ReceptionStamp::FromMillis(kMidnight + 3 * kMinute));
  fixture.store.Append(MakeBeaconData({}), *ReceptionStamp::FromMillis(kMidnight + 131 * kMinute));
  numbers.CatchUp(fixture.store);
  ExtendReceptionBreaks(fixture.store, numbers, 10 * kMinute, breaks);
  EXPECT_EQ(breaks, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1, 1}));
  // A gap above two hours: one pass, no break (worked out anew).
  breaks.clear();
  ExtendReceptionBreaks(fixture.store, numbers, 200 * kMinute, breaks);
  EXPECT_EQ(breaks, (std::vector<std::uint8_t>(7, 0)));
}

// Bands are drawn for the chosen channels that have limits, each named after
// its channel, and the legend lists trace, average and bands in the order
// drawn.
TEST(ChartPlan, BandsOfTheChosenChannelsNamedInTheLegend) {
  const PlanFixture fixture({{0, 0}, {1, 20}});
  LimitsTable limits{};
  limits[1].warnHigh = 4.5;
  limits[2].critLow = -500;
  struct Case {
    const char* name;
    std::vector<int> bands;
    std::vector<LegendEntry> legend;
  };
  const std::vector<Case> cases = {
      {"none",
       {},
       {{"Batt Voltage [V]", "Batt Voltage [V]"},
        {"Batt Voltage (running average of 20 records)", "Batt Voltage avg 20"},
        {"Batt Current [mA]", "Batt Current [mA]"},
        {"TRX Temperature [C]", "TRX Temperature [C]"}}},
      // TRX Temperature has no limits: nothing to draw for it.
      {"two_channels_and_one_without_limits",
       {1, 2, 5},
       {{"Batt Voltage [V]", "Batt Voltage [V]"},
        {"Batt Voltage (running average of 20 records)", "Batt Voltage avg 20"},
        {"Batt Voltage limits", "Batt Voltage limits"},
        {"Batt Current [mA]", "Batt Current [mA]"},
        {"Batt Current limits", "Batt Current limits"},
        {"TRX Temperature [C]", "TRX Temperature [C]"}}},
      // A channel not shown draws nothing, bands or not.
      {"a_hidden_channel", {4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartChoice choice = Showing({1, 2, 5});
    choice.average[1] = 20;
    for (const int channel : c.bands) {
      choice.bands[static_cast<std::size_t>(channel)] = true;
    }
    const ChartPlan plan = PlanChart(fixture.index, choice, limits, {MinuteX(0), MinuteX(1), 500});
    ASSERT_EQ(plan.channels.size(), 3U);
    for (const PlannedChannel& channel : plan.channels) {
      const bool chosen = std::find(c.bands.begin(), c.bands.end(), channel.channel) != c.bands.end();
      EXPECT_EQ(channel.bands, chosen && channel.limited) << channel.channel;
    }
    const std::vector<LegendEntry> legend = LegendEntries(plan);
    if (c.legend.empty()) {
      EXPECT_EQ(legend.size(), 4U);  // as with no bands
      continue;
    }
    ASSERT_EQ(legend.size(), c.legend.size());
    for (std::size_t i = 0; i < legend.size(); ++i) {
      EXPECT_EQ(legend[i].text, c.legend[i].text) << i;
      EXPECT_EQ(legend[i].shortText, c.legend[i].shortText) << i;
    }
  }
}

// The legend takes as many columns as fit, every column as wide as its
// widest entry; where the full texts need more than the rows allowed, the
// short ones; no entry is ever wider than the room (when any layout fits).
TEST(ChartPlan, LegendWrapsIntoRowsOrShortens) {
  // Ten pixels a character, 20 for an entry's icon and margins, 5 between columns.
  const auto widthOf = [](const std::string& text) { return static_cast<int>(text.size()) * 10; };
  const std::vector<LegendEntry> four = {
      {"Batt Voltage [V]", "Batt Voltage [V]"},
      {"Batt Voltage (running average of 20 records)", "Batt Voltage avg 20"},
      {"Batt Current [mA]", "Batt Current [mA]"},
      {"Batt Voltage limits", "Batt Voltage limits"}};
  struct Case {
    const char* name;
    std::vector<LegendEntry> entries;
    int pixels;
    std::size_t maxRows;
    std::size_t columns;
    std::size_t rows;
    bool shortened;
  };
  const std::vector<Case> cases = {
      // 180 + 460 + 190 + 210 and three spacings: 1055 pixels in a row.
      {"one_row", four, 1055, 2, 4, 1, false},
      {"one_pixel_short_two_rows", four, 1054, 2, 3, 2, false},
      // Two columns: 190 + 460 + 5 = 655; in 600, one column (4 rows, too
      // many): shortened, 190 + 210 + 5 = 405 fits two columns.
      {"shortened_for_the_rows", four, 600, 2, 2, 2, true},
      {"one_column_allowed_four_rows", four, 600, 4, 1, 4, false},
      // Not even the short texts fit one in a row: one column, short.
      {"too_narrow_for_anything", four, 100, 2, 1, 4, true},
      {"no_entries", {}, 600, 2, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LegendLayout layout = LayOutLegend(c.entries, c.pixels, 20, 5, widthOf, c.maxRows);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.shortened, c.shortened);
    ASSERT_EQ(layout.texts.size(), c.entries.size());
    for (std::size_t i = 0; i < layout.texts.size(); ++i) {
      EXPECT_EQ(layout.texts[i], c.shortened ? c.entries[i].shortText : c.entries[i].text);
    }
  }
}

TEST(ChartPlan, LimitBandsCutToTheAxis) {
  struct Case {
    const char* name;
    ChannelLimits limits;
    double axisLow;
    double axisHigh;
    std::vector<LimitBand> bands;
  };
  const std::vector<Case> cases = {
      {"none", {}, 0, 10, {}},
      {"warnings_and_a_critical_low",
       {6.5, 8.2, 6.0, std::nullopt},
       7,
       8,
       {{LimitLevel::Critical, 6.0, 6.0, false},
        {LimitLevel::Warning, 6.0, 6.5, true},
        {LimitLevel::Warning, 8.2, 9.0, true}}},
      {"all_four",
       {2, 8, 1, 9},
       0,
       10,
       {{LimitLevel::Critical, -10, 1, true},
        {LimitLevel::Critical, 9, 20, true},
        {LimitLevel::Warning, 1, 2, true},
        {LimitLevel::Warning, 8, 9, true}}},
      {"above_the_axis",
       {std::nullopt, 8.2, std::nullopt, std::nullopt},
       0,
       1,
       {{LimitLevel::Warning, 8.2, 2, false}}},
      // A warning bound beyond its critical one leaves no warning band.
      {"warning_below_critical",
       {5, std::nullopt, 6, std::nullopt},
       0,
       10,
       {{LimitLevel::Critical, -10, 6, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LimitBand> bands = LimitBands(c.limits, c.axisLow, c.axisHigh);
    ASSERT_EQ(bands.size(), c.bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].level, c.bands[i].level) << i;
      EXPECT_EQ(bands[i].low, c.bands[i].low) << i;
      EXPECT_EQ(bands[i].high, c.bands[i].high) << i;
      EXPECT_EQ(bands[i].visible, c.bands[i].visible) << i;
    }
  }
}

// The statistics count the visible records only, not the neighbours the
// envelope draws lines to; the plan and the statistics alone agree.
TEST(ChartPlan, StatisticsOfTheVisibleRecords) {
  // 5, 3, 6, 4, 6, 5 V; minutes 1 to 4 visible: 3, 6, 4, 6.
  const PlanFixture fixture({{0, 40}, {1, 0}, {2, 60}, {3, 20}, {4, 60}, {5, 40}});
  const ChartChoice choice = Showing({2, 1});
  const ChartPlan plan = PlanChart(fixture.index, choice, LimitsTable{}, {MinuteX(1), MinuteX(4), 800});
  EXPECT_EQ(plan.channels[0].trace.points.size(), 6U);  // the neighbours drawn
  const ShownStatistics alone = VisibleStatistics(fixture.index, choice, MinuteX(1), MinuteX(4));
  for (const ShownStatistics& statistics : {plan.statistics, alone}) {
    EXPECT_EQ(statistics.channels, (std::vector<int>{1, 2}));
    ASSERT_EQ(statistics.values.size(), 2U);
    const RangeStatistics& volts = statistics.values[0];
    EXPECT_EQ(volts.count, 4);
    EXPECT_EQ(volts.min, 3.0);
    EXPECT_EQ(volts.minX, MinuteX(1));
    EXPECT_EQ(volts.max, 6.0);
    EXPECT_EQ(volts.maxX, MinuteX(2));  // the first of two
    EXPECT_DOUBLE_EQ(volts.mean, 4.75);
    EXPECT_DOUBLE_EQ(volts.stdDev, 1.5);
    const RangeStatistics& current = statistics.values[1];  // raw 0: -1000 mA throughout
    EXPECT_EQ(current.count, 4);
    EXPECT_EQ(current.min, -1000.0);
    EXPECT_EQ(current.max, -1000.0);
    EXPECT_EQ(current.stdDev, 0.0);
  }
}

// No records, a view between two records, a view of no width: nothing
// counted, no value range to fit; between records the line still runs
// from one neighbour to the other.
TEST(ChartPlan, EmptyRanges) {
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    double first;
    double last;
    std::vector<PlotPoint> points;
  };
  const std::vector<Case> cases = {
      {"no_records", {}, MinuteX(0), MinuteX(10), {}},
      {"between_records",
       {{0, 0}, {10, 40}},
       MinuteX(4),
       MinuteX(6),
       {{MinuteX(0), 3.0}, {MinuteX(10), 5.0}}},
      {"no_width", {{0, 0}, {10, 40}}, MinuteX(0), MinuteX(0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanFixture fixture(c.samples);
    const ChartChoice choice = Showing({1});
    const ChartPlan plan = PlanChart(fixture.index, choice, LimitsTable{}, {c.first, c.last, 600});
    ASSERT_EQ(plan.axes.size(), 1U);
    EXPECT_EQ(plan.axes[0].label, "Batt Voltage [V]");
    ASSERT_EQ(plan.channels.size(), 1U);
    ExpectPoints(plan.channels[0].trace.points, c.points);
    EXPECT_EQ(plan.axes[0].fitted.has_value(), !c.points.empty());
    EXPECT_EQ(plan.statistics.values.at(0).count, 0);
  }
}

// The range "Show all" gives, and the axis values as hover and table name them.
TEST(ChartPlan, WholeRangeAndAxisTexts) {
  EXPECT_EQ(WholeRange(TimeIndex()), std::make_pair(0.0, 1.0));
  const PlanFixture one({{0, 0}});
  EXPECT_EQ(WholeRange(one.index), std::make_pair(MinuteX(-1), MinuteX(1)));
  const PlanFixture two({{0, 0}, {100, 0}});
  EXPECT_EQ(WholeRange(two.index), std::make_pair(MinuteX(-1), MinuteX(101)));
  TimeIndex numbers(TimeAxis::RecordNumber);
  numbers.CatchUp(one.store);
  EXPECT_EQ(WholeRange(numbers), std::make_pair(0.0, 2.0));

  const double t = static_cast<double>(kMidnight + 14 * kHour + 5 * kMinute + 30 * kSecond + 999);
  EXPECT_EQ(AxisValueText(t, TimeAxis::Reception), "2026-12-13 14:05:30 UTC");
  EXPECT_EQ(AxisValueText(t, TimeAxis::OnBoard), "2026-12-13 14:05:30 OBC");
  EXPECT_EQ(AxisValueText(12, TimeAxis::RecordNumber), "#12");
  EXPECT_EQ(AxisValueText(-1e18, TimeAxis::Reception), "");
}

// Passes as [begin, end) positions, in time order.
std::vector<std::pair<std::size_t, std::size_t>> Spans(const std::vector<Pass>& passes) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const Pass& pass : passes) {
    spans.emplace_back(pass.begin, pass.end);
  }
  return spans;
}

// Passes are the gap runs; their times are their first and last record's.
TEST(Passes, RunsOfTimesWithinTheGap) {
  struct Case {
    std::vector<double> xs;
    std::vector<std::pair<std::size_t, std::size_t>> passes;
  };
  const double gap = 10 * kMinute;
  const std::vector<Case> cases = {
      {{}, {}},
      {{5}, {{0, 1}}},
      {{0, 10 * kMinute, 20 * kMinute}, {{0, 3}}},  // exactly the gap: one pass
      {{0, kMinute, 100 * kMinute, 100 * kMinute, 200 * kMinute + 1}, {{0, 2}, {2, 4}, {4, 5}}},
  };
  for (const Case& c : cases) {
    const std::vector<Pass> passes = FindPasses(c.xs, gap);
    EXPECT_EQ(Spans(passes), c.passes) << c.xs.size();
    for (const Pass& pass : passes) {
      EXPECT_EQ(pass.start, c.xs[pass.begin]);
      EXPECT_EQ(pass.finish, c.xs[pass.end - 1]);
    }
  }
}

// Grown with each append, the passes are those found over the whole index
// at once: a record continuing the last pass, starting a new one, or
// arriving late from another station and joining or splitting earlier ones.
TEST(Passes, GrowWithAppendsAsIfFoundAnew) {
  const std::int64_t gap = 10 * kMinute;
  const std::vector<std::vector<std::vector<std::optional<std::int64_t>>>> cases = {
      {{0, kMinute}, {2 * kMinute}, {kHour}, {kHour + kMinute, std::nullopt}},
      {{0, kHour}, {30 * kMinute}},         // a late record between: a pass of its own
      {{0, 20 * kMinute}, {10 * kMinute}},  // a late record joins two passes
      {{2 * kHour, 2 * kHour + kMinute, 4 * kHour}, {0, 5 * kHour}, {}},  // before all and after all
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    RecordStore store;
    TimeIndex index;
    std::vector<Pass> passes;
    for (const auto& batch : cases[k]) {
      const std::int32_t first = store.RecordCount() + 1;
      AppendRecords(store, batch);
      index.Append(store, first, store.RecordCount());
      ExtendPasses(passes, index.Xs(), static_cast<double>(gap), index.ChangedFrom());
      EXPECT_EQ(Spans(passes), Spans(FindPasses(index.Xs(), static_cast<double>(gap)))) << "case " << k;
    }
  }
  // A record continuing the last pass leaves the passes before it as they
  // were, not found anew.
  std::vector<double> xs = {0, kMinute, kHour, kHour + kMinute};
  std::vector<Pass> passes = FindPasses(xs, 10 * kMinute);
  passes.front().finish = -1;  // a mark a new finding would not keep
  xs.push_back(kHour + 2 * kMinute);
  ExtendPasses(passes, xs, 10 * kMinute, xs.size() - 1);
  ASSERT_EQ(passes.size(), 2U);
  EXPECT_EQ(passes.front().finish, -1);
  EXPECT_EQ(passes.back().end, 5U);
}

TEST(Passes, DurationTexts) {
  struct Case {
    double millis;
    const char* text;
  };
  for (const Case& c :
       {Case{0, "0:00"}, Case{65 * kSecond + 999, "1:05"}, Case{kHour + 4 * kMinute + 5 * kSecond, "1:04:05"},
        Case{2 * kDay + kHour + 4 * kMinute, "2 d 01:04:00"}}) {
    EXPECT_EQ(DurationText(c.millis), c.text) << c.millis;
  }
}

// How far apart, for the hover in a gap and a go-to outside the records.
TEST(Passes, DistanceTexts) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0 s"},
      {40 * kSecond, "40 s"},
      {-40 * kSecond, "40 s"},
      {59.4 * kSecond, "59 s"},
      {60 * kSecond, "1 min"},
      {15 * kMinute + 20 * kSecond, "15 min"},
      {59 * kMinute + 40 * kSecond, "1 h"},
      {2 * kHour + 5 * kMinute, "2 h 5 min"},
      {24 * kHour, "1 day"},
      {9 * 24 * kHour + 3 * kHour + 10 * kMinute, "9 days 3 h"},
  };
  for (const auto& [millis, text] : cases) {
    EXPECT_EQ(DistanceText(millis), text) << millis;
  }
}

// The passes a view shares time with, and where Page Up and Page Down land.
TEST(Passes, LookupsByTime) {
  const std::vector<double> xs = {0, 1, 100, 101, 200};
  const std::vector<Pass> passes = FindPasses(xs, 10);
  ASSERT_EQ(passes.size(), 3U);
  struct BetweenCase {
    double first;
    double last;
    std::pair<std::size_t, std::size_t> indices;
  };
  for (const BetweenCase& c :
       {BetweenCase{-5, -1, {0, 0}}, BetweenCase{1, 1, {0, 1}}, BetweenCase{0.5, 100, {0, 2}},
        BetweenCase{2, 99, {1, 1}}, BetweenCase{-1e9, 1e9, {0, 3}}, BetweenCase{300, 400, {3, 3}}}) {
    EXPECT_EQ(PassesBetween(passes, c.first, c.last), c.indices) << c.first << " " << c.last;
  }
  struct AtCase {
    double x;
    std::size_t index;
  };
  for (const AtCase& c : {AtCase{-7, 0}, AtCase{1, 0}, AtCase{50, 1}, AtCase{101, 1}, AtCase{500, 2}}) {
    EXPECT_EQ(PassAtOrAfter(passes, c.x), std::optional<std::size_t>(c.index)) << c.x;
  }
  EXPECT_EQ(PassAtOrAfter({}, 0), std::nullopt);
}

// A pass's stations are every source of its records; its extremes those of
// the chosen channel over its records alone.
TEST(Passes, DetailsOfAPass) {
  RecordStore store;
  store.BeginSource({SourceInfo::Kind::File, "a.kss"});
  AppendRecords(store, {0, kMinute, kHour});
  store.BeginSource({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
  AppendRecords(store, {2 * kMinute, std::nullopt});
  TimeIndex index;
  index.CatchUp(store);
  const std::vector<Pass> passes = FindPasses(index.Xs(), 10 * kMinute);
  ASSERT_EQ(passes.size(), 2U);
  // Channel 1 holds the record number.
  const PassDetails first = DetailsOfPass(store, index, passes[0], 1);
  EXPECT_EQ(first.heardBy.size(), 2U);
  EXPECT_EQ(first.minimum, ChannelValue(1, 1));
  EXPECT_EQ(first.maximum, ChannelValue(1, 4));
  const PassDetails second = DetailsOfPass(store, index, passes[1], 1);
  EXPECT_EQ(second.heardBy.size(), 1U);
  EXPECT_EQ(second.minimum, ChannelValue(1, 3));
  EXPECT_EQ(second.maximum, second.minimum);

  // "Go to pass N": the first record in time of pass N.
  using Outcome = GoToResult::Outcome;
  struct GoToCase {
    const char* input;
    Outcome outcome;
    std::int32_t record;
  };
  for (const GoToCase& c :
       {GoToCase{"pass 1", Outcome::Found, 1}, GoToCase{"pass 2", Outcome::Found, 3},
        GoToCase{"pass 3", Outcome::PassOutOfRange, 2},
        GoToCase{"pass 99999999999999", Outcome::PassOutOfRange, 2}, GoToCase{"2", Outcome::Found, 2}}) {
    const GoToResult result = ResolveGoTo(store, c.input, 10 * kMinute);
    EXPECT_EQ(result.outcome, c.outcome) << c.input;
    EXPECT_EQ(result.record, c.record) << c.input;
  }
  RecordStore untimed;
  AppendRecords(untimed, {std::nullopt});
  EXPECT_EQ(ResolveGoTo(untimed, "pass 1", 10 * kMinute).outcome, Outcome::NoTimedRecord);
}

// ---------------------------------------------------------------------------
// Go to record or time

// Every row of the window's go-to table, without a window: record 1 comes
// before any time stamp, 2 to 6 at 10:00, 10:01, 10:02, 10:03 and 10:04:
// one pass at the default gap.
TEST(GoTo, FindsTheRecordOrTheNearestTimeOrSaysWhyNot) {
  constexpr std::int64_t kTen = 1797069600000;  // 2026-12-12 10:00:00 UTC
  RecordStore store;
  AppendRecords(store, {std::nullopt, kTen, kTen + kMinute, kTen + 2 * kMinute, kTen + 3 * kMinute,
                        kTen + 4 * kMinute});
  using Outcome = GoToResult::Outcome;
  struct Case {
    const char* name;
    std::string input;
    Outcome outcome;
    std::int32_t record;  // Found: the record
    std::int64_t pass = 0;
  };
  const std::vector<Case> cases = {
      {"a number", "3", Outcome::Found, 3},
      {"a number among blanks", " 5 ", Outcome::Found, 5},
      {"the last record", "6", Outcome::Found, 6},
      {"record 0", "0", Outcome::RecordOutOfRange, 0},
      {"past the last", "7", Outcome::RecordOutOfRange, 0},
      {"a huge number", "99999999999999999999", Outcome::RecordOutOfRange, 0},
      {"a time exactly", "2026-12-12 10:02:00", Outcome::Found, 4},
      {"a time to the minute", "2026-12-12 10:02", Outcome::Found, 4},
      {"ISO with T and Z, nearest", "2026-12-12T10:02:40Z", Outcome::Found, 5},
      {"fractions of a second", "2026-12-12 10:01:29.999", Outcome::Found, 3},
      {"a day: the earliest timed record, not the untimed one", "2026-12-12", Outcome::Found, 2},
      {"after every record: the latest", "2030-01-01", Outcome::Found, 6},
      {"before every record: the earliest", "2026-12-11 10:00", Outcome::Found, 2},
      {"words", "abc", Outcome::NotRecordOrTime, 0},
      {"month 13", "2026-13-01", Outcome::NotRecordOrTime, 0},
      {"text after the time", "2026-12-12 10:02:00x", Outcome::NotRecordOrTime, 0},
      {"a negative number", "-2", Outcome::NotRecordOrTime, 0},
      {"nothing", "", Outcome::NotRecordOrTime, 0},
      {"a pass: its first timed record", "pass 1", Outcome::Found, 2, 1},
      {"a pass beyond the last: how many there are", "pass 2", Outcome::PassOutOfRange, 1, 2},
      {"a pass in capitals among blanks", " PASS  1 ", Outcome::Found, 2, 1},
      {"pass 0", "pass 0", Outcome::PassOutOfRange, 1, 0},
      {"a pass without a number", "pass", Outcome::NotRecordOrTime, 0},
      {"a pass run into its number", "pass1", Outcome::Found, 2, 1},
      {"a pass of words", "pass two", Outcome::NotRecordOrTime, 0},
  };
  for (const Case& c : cases) {
    const GoToResult result = ResolveGoTo(store, c.input, kDefaultGapMillis);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.record, c.record) << c.name;
    EXPECT_EQ(result.pass, c.pass) << c.name;
  }

  // A time outside the timed records says how far outside; inside, nothing.
  const std::vector<std::pair<std::string, std::int64_t>> outside = {
      {"2026-12-12 10:02:40", 0},
      {"2026-12-12 10:00", 0},
      {"2026-12-12 10:04", 0},
      {"2026-12-12 10:04:01", kSecond},
      {"2026-12-12 09:45", -15 * kMinute},
      {"2026-12-21 13:04", 9 * 24 * kHour + 3 * kHour},
  };
  for (const auto& [input, millis] : outside) {
    EXPECT_EQ(ResolveGoTo(store, input, kDefaultGapMillis).outsideMillis, millis) << input;
  }

  // A time, where no record has one.
  RecordStore untimed;
  AppendRecords(untimed, {std::nullopt});
  EXPECT_EQ(ResolveGoTo(untimed, "2026-12-12", kDefaultGapMillis).outcome, Outcome::NoTimedRecord);
  EXPECT_EQ(ResolveGoTo(untimed, "1", kDefaultGapMillis).record, 1);
}

}  // namespace
}  // namespace vornel
