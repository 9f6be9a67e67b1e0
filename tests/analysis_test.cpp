#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/chart_math.hpp"
#include "analysis/time_index.hpp"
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
                      TickCase{"months", 300 * kDay, 8, TickUnit::Day, 50 * kDay}),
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

}  // namespace
}  // namespace vornel
