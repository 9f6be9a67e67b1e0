/*
 * Checks the functions that pick the chart's x-axis range: following the newest record, centring
 * on a point, margins around a pass or the kept records, stepping from pass to pass, and carrying
 * a range from one axis to another. Each test runs a table of cases through one function. Ranges
 * are compared as text from Text, so a failure prints both ranges. Times are in milliseconds. The
 * last test first fills a RecordStore, then brings one TimeIndex per axis up to date with CatchUp
 * before any case reads them.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/chart_view_range.hpp"
#include "store/record_store.hpp"
#include "tools/log_generator.hpp"

namespace vornel {
namespace {

// Every time here is in milliseconds: kSecond is 1000, so kMinute is 60,000 and kDay is
// 86,400,000.
constexpr double kSecond = 1000.0;
constexpr double kMinute = 60 * kSecond;
constexpr double kHour = 60 * kMinute;
constexpr double kDay = 24 * kHour;
// 2026-12-13 00:00:00 UTC.
constexpr double kMidnight = 1797120000.0 * kSecond;

// A range as text, to the millisecond, for readable failures.
std::string Text(const std::optional<AxisRange>& range) {
  // An empty optional prints "none", so an expected nullopt matches only a result with no range.
  if (!range) {
    return "none";
  }
  std::ostringstream text;
  // Fixed notation with three decimals prints millisecond values such as 1797120000000.000 in full
  // rather than in exponent form. Results that differ only beyond the third decimal print alike
  // and so compare equal.
  text << std::fixed << std::setprecision(3) << "[" << range->first << ", " << range->second << "]";
  return text.str();
}

// The view showed [-1 h, 0] of a link; a record comes 10 s later.
constexpr AxisRange kShown{kMidnight - kHour, kMidnight};
// kNext is a record arriving 10 s after the shown end, and kOldest lies a day before that end.
constexpr double kNext = kMidnight + 10 * kSecond;
constexpr double kOldest = kMidnight - kDay;

TEST(ChartViewRange, FollowsTheNewestRecord) {
  struct FollowCase {
    const char* name;
    NewestRecords records;
    FollowView follow;
    std::optional<AxisRange> expected;
  };
  // In ViewPastTheNewestEndScrollsAlong the newest goes from 50 to 60, so [0, 100] moves by 10 to
  // [10, 110]. In AllFromTheOldest the span runs from kOldest to a day past midnight, which is two
  // days. Its 0.04-day margin is 2% of that span. A pass of 20 s would get only 0.4 s from the 2%
  // rule, so the one-second floor applies. A pass of zero length, or no known start, gets a 60 s
  // window centred on kNext.
  for (const FollowCase& each : std::vector<FollowCase>{
           FollowCase{
               "ViewOffTheNewestEndStays",
               {{kMidnight - kHour, kMidnight - kSecond}, kMidnight, kNext, kOldest, true, std::nullopt},
               FollowView::LastHour,
               std::nullopt},
           FollowCase{"NoNewerRecordStays",
                      {kShown, kMidnight, kMidnight, kOldest, true, std::nullopt},
                      FollowView::LastHour,
                      std::nullopt},
           FollowCase{"OlderRecordStays",
                      {kShown, kMidnight, kMidnight - kMinute, kOldest, true, std::nullopt},
                      FollowView::All,
                      std::nullopt},
           // A log added, or the record numbers: the view keeps its width.
           FollowCase{"NotFollowedScrollsAlong",
                      {kShown, kMidnight, kNext, kOldest, false, kMidnight - kMinute},
                      FollowView::CurrentPass,
                      AxisRange{kShown.first + 10 * kSecond, kShown.second + 10 * kSecond}},
           FollowCase{"ViewPastTheNewestEndScrollsAlong",
                      {{0.0, 100.0}, 50.0, 60.0, 1.0, false, std::nullopt},
                      FollowView::All,
                      AxisRange{10.0, 110.0}},
           FollowCase{"CurrentPassFromItsStart",
                      {kShown, kMidnight, kNext, kOldest, true, kNext - 10 * kMinute},
                      FollowView::CurrentPass,
                      AxisRange{kNext - 10 * kMinute - 12 * kSecond, kNext + 12 * kSecond}},
           // A short pass: at least a second of room at each end.
           FollowCase{"ShortPassHasASecondOfRoom",
                      {kShown, kMidnight, kNext, kOldest, true, kNext - 20 * kSecond},
                      FollowView::CurrentPass,
                      AxisRange{kNext - 21 * kSecond, kNext + kSecond}},
           // A pass of one record (or none known): a minute around it.
           FollowCase{"PassOfOneRecordShowsAMinute",
                      {kShown, kMidnight, kNext, kOldest, true, kNext},
                      FollowView::CurrentPass,
                      AxisRange{kNext - 30 * kSecond, kNext + 30 * kSecond}},
           FollowCase{"NoPassKnownShowsAMinute",
                      {kShown, kMidnight, kNext, kOldest, true, std::nullopt},
                      FollowView::CurrentPass,
                      AxisRange{kNext - 30 * kSecond, kNext + 30 * kSecond}},
           FollowCase{"LastTenMinutes",
                      {kShown, kMidnight, kNext, kOldest, true, std::nullopt},
                      FollowView::LastTenMinutes,
                      AxisRange{kNext - 10 * kMinute - 12 * kSecond, kNext + 12 * kSecond}},
           FollowCase{"LastHour",
                      {kShown, kMidnight, kNext, kOldest, true, std::nullopt},
                      FollowView::LastHour,
                      AxisRange{kNext - kHour - 72 * kSecond, kNext + 72 * kSecond}},
           FollowCase{"LastDay",
                      {kShown, kMidnight, kNext, kOldest, true, std::nullopt},
                      FollowView::LastDay,
                      AxisRange{kNext - kDay - 0.02 * kDay, kNext + 0.02 * kDay}},
           FollowCase{"AllFromTheOldest",
                      {kShown, kMidnight, kMidnight + kDay, kOldest, true, std::nullopt},
                      FollowView::All,
                      AxisRange{kOldest - 0.04 * kDay, kMidnight + kDay + 0.04 * kDay}},
       }) {
    EXPECT_EQ(Text(FollowNewest(each.records, each.follow)), Text(each.expected)) << each.name;
  }
}

// CentredOn moves the shown range so its middle is x and keeps its width. [0, 100] centred on 500
// gives [450, 550], and a zero-width range stays zero-width at x.
TEST(ChartViewRange, CentresKeepTheWidth) {
  struct Case {
    AxisRange shown;
    double x;
    AxisRange expected;
  };
  for (const Case& each : std::vector<Case>{
           {{0.0, 100.0}, 500.0, {450.0, 550.0}},
           {{0.0, 100.0}, 0.0, {-50.0, 50.0}},
           {{10.0, 10.0}, 3.0, {3.0, 3.0}},
           {{kMidnight, kMidnight + kHour},
            kMidnight - kDay,
            {kMidnight - kDay - kHour / 2, kMidnight - kDay + kHour / 2}},
       }) {
    EXPECT_EQ(Text(CentredOn(each.shown, each.x)), Text(each.expected)) << each.x;
  }
}

// The margins in these cases, worked out: a 100 s span gets 5 s (5%) around a pass and 2 s (2%)
// around the kept records. On record numbers, the 200-record span gets 10 and 4. A single moment
// gets ±30 s for a pass but only ±1 ms for kept records. A single record gets ±1 either way.
TEST(ChartViewRange, MarginsAroundPassesAndKeptRecords) {
  struct Case {
    const char* name;
    AxisRange range;
    TimeAxis axis;
    AxisRange pass;
    AxisRange kept;
  };
  for (const Case& each : std::vector<Case>{
           {"time span",
            {kMidnight, kMidnight + 100 * kSecond},
            TimeAxis::Reception,
            {kMidnight - 5 * kSecond, kMidnight + 105 * kSecond},
            {kMidnight - 2 * kSecond, kMidnight + 102 * kSecond}},
           {"one moment",
            {kMidnight, kMidnight},
            TimeAxis::OnBoard,
            {kMidnight - 30 * kSecond, kMidnight + 30 * kSecond},
            {kMidnight - 1, kMidnight + 1}},
           {"records", {100.0, 300.0}, TimeAxis::RecordNumber, {90.0, 310.0}, {96.0, 304.0}},
           {"one record", {7.0, 7.0}, TimeAxis::RecordNumber, {6.0, 8.0}, {6.0, 8.0}},
       }) {
    EXPECT_EQ(Text(PassView(each.range, each.axis)), Text(each.pass)) << each.name;
    EXPECT_EQ(Text(KeptView(each.range)), Text(each.kept)) << each.name;
  }
}

// Passes at [100, 200], [300, 400] and [500, 600] on the reception axis.
TEST(ChartViewRange, StepsBetweenPasses) {
  // The last two numbers of each Pass are its start and end on the reception axis, per the comment
  // above the test.
  const std::vector<Pass> passes{{0, 2, 100.0, 200.0}, {2, 4, 300.0, 400.0}, {4, 6, 500.0, 600.0}};
  struct Case {
    const char* name;
    // Going by the case names, a PassStepFrom holds the shown range, whether the whole view is
    // shown, the index of the pass last shown (or none), and whether the axis compares times.
    PassStepFrom from;
    int step;
    std::size_t expected;
  };
  // Worked cases. The view [350, 450] has its middle at 400. Pass 1 starts at 300, before the
  // middle, so back returns 1 and forward returns 2. With [250, 350] the middle equals pass 1's
  // start, which gives the same answers. Steps stop at the ends, so forward from index 2 stays 2.
  // With no pass shown, back gives 1 and forward gives 2.
  for (const Case& each : std::vector<Case>{
           {"from the whole view forward: the first", {{0.0, 700.0}, true, 1, true}, 1, 0},
           {"from the whole view back: the last", {{0.0, 700.0}, true, 1, true}, -1, 2},
           {"a pass in view, forward", {{290.0, 410.0}, false, 1, true}, 1, 2},
           {"a pass in view, back", {{290.0, 410.0}, false, 1, true}, -1, 0},
           {"a pass in view, two on", {{290.0, 410.0}, false, 0, true}, 2, 2},
           {"beyond the last stays there", {{590.0, 610.0}, false, 2, true}, 1, 2},
           {"before the first stays there", {{90.0, 210.0}, false, 0, true}, -1, 0},
           // A pass starting before the middle, partly in view: back shows it whole.
           {"partly in view, back: that pass", {{350.0, 450.0}, false, 1, true}, -1, 1},
           {"partly in view, forward: the next", {{350.0, 450.0}, false, 1, true}, 1, 2},
           {"starting at the middle, forward: the next", {{250.0, 350.0}, false, 1, true}, 1, 2},
           {"starting at the middle, back: that pass", {{250.0, 350.0}, false, 1, true}, -1, 1},
           // The gap before a pass: forward shows that pass.
           {"in the gap, forward: the pass after it", {{210.0, 290.0}, false, 1, true}, 1, 1},
           {"in the gap, back: the pass before it", {{210.0, 290.0}, false, 1, true}, -1, 0},
           // Other axes compare no times: always a whole step.
           {"partly in view on another axis", {{350.0, 450.0}, false, 1, false}, -1, 0},
           {"in the gap on another axis", {{210.0, 290.0}, false, 1, false}, 1, 2},
           {"none shown, back: before the last", {{0.0, 1.0}, false, std::nullopt, false}, -1, 1},
           {"none shown, forward: the last", {{0.0, 1.0}, false, std::nullopt, false}, 1, 2},
       }) {
    EXPECT_EQ(PassAfterStep(passes, each.from, each.step), each.expected) << each.name;
  }
}

// Records 1 to 4 received at 30 s, 10 s, never and 20 s.
TEST(ChartViewRange, RangeOnAnotherAxis) {
  // Four records, each with obcSeconds set to its own record number. The third gets a default
  // ReceptionStamp, meaning no reception time.
  RecordStore store;
  for (const std::optional<double> seconds :
       {std::optional(30.0), std::optional(10.0), std::optional<double>(), std::optional(20.0)}) {
    BeaconFields fields;
    fields.obcSeconds = static_cast<std::uint32_t>(store.RecordCount() + 1);
    // value_or(0.0) only keeps this arithmetic valid for the record without a time. That record's
    // stamp stays empty.
    const auto millis = static_cast<std::int64_t>(kMidnight + seconds.value_or(0.0) * kSecond);
    store.Append(MakeBeaconData(fields), seconds ? *ReceptionStamp::FromMillis(millis) : ReceptionStamp{});
  }
  // The default-constructed index is the reception-time source in the cases below. Both indexes
  // are caught up only after all four appends, so each one covers every record.
  TimeIndex reception;
  reception.CatchUp(store);
  TimeIndex numbers(TimeAxis::RecordNumber);
  numbers.CatchUp(store);
  struct Case {
    const char* name;
    const TimeIndex& from;
    AxisRange range;
    TimeAxis axis;
    std::optional<AxisRange> expected;
  };
  // [5 s, 25 s] holds records 2 (10 s) and 4 (20 s), giving [2, 4]. [15 s, 35 s] holds records 1
  // (30 s) and 4 (20 s), so the result spans 1 to 4 even though record 1 is the later one. Going
  // the other way, [0.5, 2.5] covers records 1 and 2, whose times give 10 s to 30 s. [1, 3]
  // reaches record 3, which has no time, so the result is none.
  for (const Case& each : std::vector<Case>{
           {"in time order",
            reception,
            {kMidnight + 5 * kSecond, kMidnight + 25 * kSecond},
            TimeAxis::RecordNumber,
            AxisRange{2.0, 4.0}},
           {"the ends out of order",
            reception,
            {kMidnight + 15 * kSecond, kMidnight + 35 * kSecond},
            TimeAxis::RecordNumber,
            AxisRange{1.0, 4.0}},
           {"no record between",
            reception,
            {kMidnight + 40 * kSecond, kMidnight + kMinute},
            TimeAxis::RecordNumber,
            std::nullopt},
           {"to reception times",
            numbers,
            {0.5, 2.5},
            TimeAxis::Reception,
            AxisRange{kMidnight + 10 * kSecond, kMidnight + 30 * kSecond}},
           {"an end without reception time", numbers, {1.0, 3.0}, TimeAxis::Reception, std::nullopt},
       }) {
    EXPECT_EQ(Text(RangeOnAxis(store, each.from, each.range.first, each.range.second, each.axis)),
              Text(each.expected))
        << each.name;
  }
}

}  // namespace
}  // namespace vornel
