// The alarms room: the rule over records in time order (each side and level,
// a warning raised to critical, the return told once it has held for the
// gap, re-opening within and after the gap, flicker, records without a
// time), returns confirmed by a live watch's clock, appends against one
// computation, a new rule, and the texts, program arguments and alarms CSV.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alarms/alarm_list.hpp"
#include "alarms/alarm_text.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::TempFolder;

// 2026-12-13 04:00:00 UTC.
constexpr std::int64_t kBaseMillis = 1'797'134'400'000;
// The gap a return must hold before it counts, and within which a new excursion on the same side
// re-opens the old alarm. In ReopenedAtTheGap the value returns at 1 minute and goes out again at
// 11, exactly one gap later, so the alarm re-opens. In NewAlarmAfterTheGap it goes out one second
// later than that, so a second alarm starts.
constexpr std::int64_t kGapMillis = 10 * kMinuteMillis;

// Channel 0 reads its raw byte as its value: warnings outside 10..20,
// critical outside 5..30.
LimitsTable ModeLimits() {
  // Value-initialised, so every channel but 0 keeps its default limits and cannot raise an alarm
  // in the rule cases.
  LimitsTable limits{};
  // The braces give warning low, warning high, critical low and critical high, in that order, as
  // the comment above reads them.
  limits[0] = {10.0, 20.0, 5.0, 30.0};
  return limits;
}

// One record: its channel-0 value and its reception time in seconds after
// the base (none: no time).
struct Step {
  int value;
  std::optional<int> seconds;
};

// A zeroed beacon with one channel's raw byte set, so every other channel reads raw 0; `raw` is
// cut to a byte.
BeaconData DataWith(int channel, int raw) {
  BeaconData data{};
  data[ChannelOffset(channel)] = static_cast<std::uint8_t>(raw);
  return data;
}

// Seconds become milliseconds after the base (seconds 2 gives base + 2000); a step without seconds
// gets a default stamp, which the store treats as having no time.
void AppendSteps(RecordStore& store, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    const ReceptionStamp stamp =
        step.seconds ? *ReceptionStamp::FromMillis(kBaseMillis + *step.seconds * 1000LL) : ReceptionStamp{};
    store.Append(DataWith(0, step.value), stamp);
  }
}

// Keeps only the kinds IsToldEvent accepts, so a Returning notice, which the live-watch test calls
// not told, leaves no trace in the text.
std::string Describe(const std::vector<AlarmEvent>& events) {
  std::string text;
  for (const AlarmEvent& event : events) {
    if (!IsToldEvent(event.kind)) {
      continue;
    }
    text += std::string(AlarmEventWord(event.kind)) + " " + std::string(AlarmLevelWord(event.level)) + " r" +
            std::to_string(event.record) + "; ";
  }
  return text;
}

// One entry per alarm in list order; AlarmValueText gives the worst value with two decimals, as in
// "worst 25.00".
std::string Describe(const std::vector<Alarm>& alarms) {
  std::string text;
  for (const Alarm& alarm : alarms) {
    text += std::string(AlarmLevelWord(alarm.level)) + " " + std::string(AlarmSideWord(alarm.side)) + " r" +
            std::to_string(alarm.firstRecord) + "-r" + std::to_string(alarm.lastRecord) + " worst " +
            AlarmValueText(alarm.worstValue) + " x" + std::to_string(alarm.records) + " " +
            std::string(AlarmStateWord(alarm.state)) + "; ";
  }
  return text;
}

struct RuleCase {
  const char* name;
  std::vector<Step> steps;
  // Tells nothing when the append recomputed (UntimedAfterTimed, TimeOrderNotStoreOrder), because
  // a recomputation stays silent.
  const char* events;  // of one append of every record in store order
  // The list after Finish: each alarm's level, side, first and last record, worst value, count of
  // records out of limits and state.
  const char* alarms;
};

class AlarmRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AlarmRule, EventsAndAlarms) {
  const RuleCase& rule = GetParam();
  RecordStore store;
  AppendSteps(store, rule.steps);
  AlarmList list(ModeLimits(), kGapMillis);
  // Record numbers start at 1 and the range is inclusive, so this takes every stored record in one
  // call.
  AlarmAppend append = list.Append(store, 1, store.RecordCount());
  // Without Finish a return that has not yet held for the gap would stay Returning, as in
  // HighWarning, where r4 returns only 1 second before the end.
  list.Finish(append.recomputed ? nullptr
                                : &append.events);  // the end of the file; a recomputation tells nothing
  EXPECT_EQ(Describe(append.events), rule.events);
  EXPECT_EQ(Describe(list.Alarms()), rule.alarms);

  // One computation over the whole store gives the same list.
  AlarmList again(ModeLimits(), kGapMillis);
  // Recompute reads the store in time order rather than appending, so it must give the same alarms
  // as the single append above.
  again.Recompute(store);
  again.Finish(nullptr);
  EXPECT_EQ(Describe(again.Alarms()), rule.alarms);
}

// Step times are in seconds, so a minute is 60 of them.
constexpr int kMinute = 60;

// In Flicker the value alternates between 21, above the 20 warning bound, and 20, on the bound and
// so inside, every 5 seconds. No return holds for the gap, so r1 to r5 stay one alarm with three
// records out of limits, and r6's return is told at the end. In RaisedToCriticalNeverBack the 25
// after 35 keeps the alarm critical.
INSTANTIATE_TEST_SUITE_P(
    Table, AlarmRule,
    ::testing::Values(
        RuleCase{"HighWarning",
                 {{15, 0}, {25, 1}, {22, 2}, {15, 3}},
                 "open warning r2; return warning r4; ",
                 "warning high r2-r3 worst 25.00 x2 returned; "},
        RuleCase{"LowWarning",
                 {{15, 0}, {8, 1}, {15, 2}},
                 "open warning r2; return warning r3; ",
                 "warning low r2-r2 worst 8.00 x1 returned; "},
        RuleCase{"HighCritical",
                 {{35, 0}, {40, 1}},
                 "open critical r1; ",
                 "critical high r1-r2 worst 40.00 x2 active; "},
        RuleCase{"LowCritical",
                 {{15, 0}, {3, 1}, {15, 2}},
                 "open critical r2; return critical r3; ",
                 "critical low r2-r2 worst 3.00 x1 returned; "},
        RuleCase{"RaisedToCriticalNeverBack",
                 {{22, 0}, {35, 1}, {25, 2}, {15, 3}},
                 "open warning r1; critical critical r2; return critical r4; ",
                 "critical high r1-r3 worst 35.00 x3 returned; "},
        RuleCase{"WorstIsTheFarthest",
                 {{4, 0}, {2, 1}, {8, 2}},
                 "open critical r1; ",
                 "critical low r1-r3 worst 2.00 x3 active; "},
        RuleCase{"ReopenedAtTheGap",
                 {{25, 0}, {15, kMinute}, {25, 11 * kMinute}, {15, 12 * kMinute}},
                 "open warning r1; return warning r4; ",
                 "warning high r1-r3 worst 25.00 x2 returned; "},
        RuleCase{"NewAlarmAfterTheGap",
                 {{25, 0}, {15, kMinute}, {25, 11 * kMinute + 1}, {15, 12 * kMinute}},
                 "open warning r1; return warning r2; open warning r3; return warning r4; ",
                 "warning high r1-r1 worst 25.00 x1 returned; warning high r3-r3 worst 25.00 x1 returned; "},
        RuleCase{"ReopenedOnlyOnItsSide",
                 {{25, 0}, {15, 1}, {8, 2}},
                 "open warning r1; open warning r3; return warning r2; ",
                 "warning high r1-r1 worst 25.00 x1 returned; warning low r3-r3 worst 8.00 x1 active; "},
        RuleCase{"OtherSideWhileOpen",
                 {{25, 0}, {8, 1}},
                 "open warning r1; open warning r2; return warning r2; ",
                 "warning high r1-r1 worst 25.00 x1 returned; warning low r2-r2 worst 8.00 x1 active; "},
        RuleCase{"Flicker",
                 {{21, 0}, {20, 5}, {21, 10}, {20, 15}, {21, 20}, {20, 25}},
                 "open warning r1; return warning r6; ",
                 "warning high r1-r5 worst 21.00 x3 returned; "},
        RuleCase{"FlickerAcrossTheGap",
                 {{21, 0},
                  {20, kMinute},
                  {21, 2 * kMinute},
                  {20, 3 * kMinute},
                  {15, 13 * kMinute + 1},
                  {21, 13 * kMinute + 20},
                  {20, 13 * kMinute + 30}},
                 "open warning r1; return warning r4; open warning r6; return warning r7; ",
                 "warning high r1-r3 worst 21.00 x2 returned; warning high r6-r6 worst 21.00 x1 returned; "},
        RuleCase{"CriticalThenFlickerThenReturn",
                 {{25, 0}, {35, 10}, {25, 20}, {15, 30}, {25, 40}, {15, 50}, {15, 11 * kMinute}},
                 "open warning r1; critical critical r2; return critical r6; ",
                 "critical high r1-r5 worst 35.00 x4 returned; "},
        RuleCase{"CriticalOnReopening",
                 {{25, 0}, {15, 1}, {35, 2}},
                 "open warning r1; critical critical r3; ",
                 "critical high r1-r3 worst 35.00 x2 active; "},
        RuleCase{"OnABoundIsInsideIt",
                 {{10, 0}, {20, 1}, {5, 2}},
                 "open warning r3; ",
                 "warning low r3-r3 worst 5.00 x1 active; "},
        RuleCase{"UntimedAfterTimed",
                 {{25, std::nullopt}, {15, 0}, {25, 1}, {15, 2}, {26, std::nullopt}},
                 "",
                 "warning high r3-r5 worst 26.00 x3 active; "},
        RuleCase{"TimeOrderNotStoreOrder",
                 {{15, 2 * kMinute}, {25, 0}, {26, kMinute}},
                 "",
                 "warning high r2-r3 worst 26.00 x2 returned; "}),
    [](const ::testing::TestParamInfo<RuleCase>& param) { return std::string(param.param.name); });

// The same records appended in pieces: each piece newer than every record
// seen continues the list and tells its events; an older one, or one after
// records without a time, recomputes silently. The end is always the list
// of one computation.
struct AppendCase {
  const char* name;
  std::vector<std::vector<Step>> pieces;
  // Whether that piece's Append rebuilt the list rather than continuing it.
  std::vector<bool> recomputed;  // per piece
  const char* events;            // of every piece, in order
};

class AlarmAppends : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AlarmAppends, EndAsOneComputation) {
  const AppendCase& test = GetParam();
  RecordStore store;
  AlarmList list(ModeLimits(), kGapMillis);
  std::string events;
  for (std::size_t i = 0; i < test.pieces.size(); ++i) {
    // The piece's first record number, taken before appending, so Append below sees only the new
    // records.
    const std::int32_t first = store.RecordCount() + 1;
    AppendSteps(store, test.pieces[i]);
    // Only the piece's records are passed; the list decides from their times whether to continue
    // or recompute.
    const AlarmAppend append = list.Append(store, first, store.RecordCount());
    EXPECT_EQ(append.recomputed, test.recomputed[i]) << "piece " << i;
    events += Describe(append.events);
  }
  std::vector<AlarmEvent> atTheEnd;
  // Returns still waiting on the gap are told here. The pieces' texts and this one are joined into
  // one string, so the expected text does not say which call told each event.
  list.Finish(&atTheEnd);
  events += Describe(atTheEnd);
  EXPECT_EQ(events, test.events);
  AlarmList whole(ModeLimits(), kGapMillis);
  whole.Recompute(store);
  whole.Finish(nullptr);
  // Whatever mix of continuing and recomputing happened, the alarms must equal those of one
  // computation over the whole store.
  EXPECT_EQ(Describe(list.Alarms()), Describe(whole.Alarms()));
}

// EqualTimesContinue shows that a piece at the same time as the newest record counts as not older
// and continues the list. UntimedContinue shows that untimed records after untimed ones do not
// force a recomputation.
INSTANTIATE_TEST_SUITE_P(
    Table, AlarmAppends,
    ::testing::Values(AppendCase{"InOrder",
                                 {{{15, 0}, {25, 1}}, {{35, 2}}, {{15, 3}, {25, 4}}},
                                 {false, false, false},
                                 "open warning r2; critical critical r3; "},
                      AppendCase{"EqualTimesContinue",
                                 {{{25, 5}}, {{15, 5}}},
                                 {false, false},
                                 "open warning r1; return warning r2; "},
                      AppendCase{"OlderLogRecomputes",
                                 {{{15, 100}, {25, 101}}, {{8, 0}, {15, 1}}, {{15, 102}}},
                                 {false, true, false},
                                 "open warning r2; return warning r4; return warning r5; "},
                      AppendCase{"TimedAfterUntimedRecomputes",
                                 {{{15, 0}, {25, std::nullopt}}, {{15, 1}}},
                                 {false, true},
                                 "open warning r2; "},
                      AppendCase{"UntimedContinue",
                                 {{{15, 0}}, {{25, std::nullopt}}, {{15, std::nullopt}}},
                                 {false, false, false},
                                 "open warning r2; return warning r3; "}),
    [](const ::testing::TestParamInfo<AppendCase>& param) { return std::string(param.param.name); });

// On a live link a return is confirmed by the watch's clock, once the gap
// has passed since it arrived: only the return it was told of, and only
// while the alarm has not re-opened.
TEST(AlarmTrackerTest, ALiveWatchConfirmsTheReturnItWasToldOf) {
  AlarmTracker tracker(ModeLimits(), kGapMillis);
  std::vector<AlarmEvent> events;
  // Takes one record: its number, its reception time in milliseconds and a pointer to its raw
  // bytes; events are appended to `events`.
  const auto take = [&](std::int32_t record, int value, int seconds) {
    tracker.Take(record, kBaseMillis + seconds * 1000LL, DataWith(0, value).data(), &events);
  };
  take(1, 25, 0);
  take(2, 15, 10);  // returning: not told
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[1].kind, AlarmEventKind::Returning);
  // A returning alarm still counts as active until its return is confirmed.
  EXPECT_EQ(tracker.Alarms()[0].state, AlarmState::Returning);
  EXPECT_TRUE(tracker.Alarms()[0].Active());
  take(3, 25, 20);  // re-opened within the gap, silently
  take(4, 15, 30);  // returning again, from record 4
  events.clear();
  // The confirmation names the record the return started at; record 2's return was overtaken by
  // the re-opening at record 3, so it tells nothing.
  tracker.ConfirmReturn(0, 2, &events);  // the first return's time came: it re-opened since
  EXPECT_EQ(Describe(events), "");
  tracker.ConfirmReturn(0, 4, &events);
  EXPECT_EQ(Describe(events), "return warning r4; ");
  EXPECT_EQ(tracker.Alarms()[0].state, AlarmState::Returned);
  tracker.ConfirmReturn(0, 4, &events);  // told once
  // Finish adds nothing, because the only return has already been told.
  tracker.Finish(&events);
  EXPECT_EQ(Describe(events), "return warning r4; ");
}

TEST(AlarmListTest, NewRuleRecomputesAndResetForgets) {
  RecordStore store;
  AppendSteps(store, {{15, 0}, {25, 1}, {15, 2}});
  // A list built without a rule has no limits, so Append finds no alarms.
  AlarmList list;
  EXPECT_TRUE(list.Append(store, 1, 3).events.empty());  // no limits: nothing
  // SetRule recomputes over the store at once. The return at r3 is only 1 second old and has not
  // held for the gap, so the alarm stays returning.
  list.SetRule(store, ModeLimits(), kGapMillis);
  EXPECT_EQ(Describe(list.Alarms()), "warning high r2-r2 worst 25.00 x1 returning; ");

  LimitsTable tighter = ModeLimits();
  // With the critical high bound at 24, the 25 at r2 becomes critical under the same
  // recomputation.
  tighter[0].critHigh = 24.0;
  list.SetRule(store, tighter, kGapMillis);
  EXPECT_EQ(Describe(list.Alarms()), "critical high r2-r2 worst 25.00 x1 returning; ");
  AppendSteps(store, {{26, 3600}});  // an hour after the return: it has held
  // The new record's time first confirms the pending return at r3, then its own value of 26 opens
  // a new alarm; the events come in that order.
  EXPECT_EQ(Describe(list.Append(store, 4, 4).events), "return critical r3; open critical r4; ");

  store.Reset();
  // The list is reset along with the store, since the store's record numbers start again at 1 and
  // old alarms would point at records that no longer exist.
  list.Reset();
  EXPECT_TRUE(list.Alarms().empty());
  AppendSteps(store, {{25, 0}});
  // Reset keeps the rule: 25 is still above the tightened critical bound of 24.
  EXPECT_EQ(Describe(list.Append(store, 1, 1).events), "open critical r1; ");
}

TEST(AlarmTextTest, LineArgumentsAndTimes) {
  // Batt Voltage: (raw + 60) / 20 volts.
  const AlarmEvent event{
      AlarmEventKind::Open, LimitLevel::Critical, 1, 6.2, 1234, kBaseMillis + 5 * kMinuteMillis + 6'999};
  // 6.999 seconds past the minute prints as second 06, so the time is cut to whole seconds, not
  // rounded.
  EXPECT_EQ(AlarmEventLine(event),
            R"(ALARM open critical "Batt Voltage" 6.20 V at 2026-12-13T04:05:06Z record 1234)");
  EXPECT_EQ(AlarmEventArguments(event), (std::vector<std::string>{"open", "critical", "Batt Voltage", "6.20",
                                                                  "V", "2026-12-13T04:05:06Z", "1234"}));

  // With no time, the line leaves the time out and its argument is empty; SU Mode has no unit, so
  // the unit argument is empty too.
  const AlarmEvent untimed{AlarmEventKind::Return, LimitLevel::Warning, 0, 3, 7, ReceptionStamp::kNoTime};
  EXPECT_EQ(AlarmEventLine(untimed), R"(ALARM return warning "SU Mode" 3.00 record 7)");
  EXPECT_EQ(AlarmEventArguments(untimed),
            (std::vector<std::string>{"return", "warning", "SU Mode", "3.00", "", "", "7"}));
}

// The decimal separator "," turns 6.25 into 6,25, while fields stay apart with ';' and rows end in
// CRLF.
TEST(AlarmTextTest, CsvFile) {
  LimitsTable limits{};
  limits[0] = ModeLimits()[0];
  limits[1].warnLow = 7.0;  // Batt Voltage: (raw + 60) / 20 volts
  BeaconData timed = DataWith(0, 15);
  timed[ChannelOffset(1)] = 70;  // 6.5 V
  BeaconData untimed = DataWith(0, 2);
  // Still below the 7 V warning bound, so record 2 extends the Batt Voltage alarm to two records
  // with 6.25 as its worst value. That record's missing time leaves the last-time field empty.
  untimed[ChannelOffset(1)] = 65;  // 6.25 V
  RecordStore store;
  store.Append(timed, *ReceptionStamp::FromMillis(kBaseMillis));
  store.Append(untimed, {});
  AlarmList list(limits, kGapMillis);
  // No Finish here, so both alarms stay active, as the file's state column shows.
  list.Append(store, 1, 2);

  const TempFolder folder;
  // TempFolder's `/` yields a path string under the temporary folder.
  const std::string path = folder / "pass-alarms.csv";
  ASSERT_EQ(WriteAlarmsCsv(path, list.Alarms(), ","), "");
  EXPECT_EQ(testing::ReadFile(path),
            "level;channel;side;first time;last time;worst value;unit;records;state\r\n"
            "warning;Batt Voltage;low;2026-12-13T04:00:00Z;;6,25;V;2;active\r\n"
            "critical;SU Mode;low;;;2,00;;1;active\r\n");
}

TEST(BadInput, AlarmsCsvInAMissingFolderSaysWhy) {
  const TempFolder folder;
  // Writing into a folder that does not exist must fail with a reason even for an empty list.
  const std::string reason = WriteAlarmsCsv(folder / "none/a.csv", {}, ".");
  EXPECT_NE(reason, "");
}

}  // namespace
}  // namespace vornel
