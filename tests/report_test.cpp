// The report's content: period ends, channel lists and what a period holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "report/report_model.hpp"
#include "report/report_text.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::Frame;
using testing::TestDecoder;

constexpr std::int64_t kDecember1 = 1796083200000;  // 2026-12-01 00:00:00 UTC

// A From end is the first millisecond the text names. A To end given as a date alone is the last
// millisecond of that day: 86400000 - 1 after midnight. 10:30 adds 37800000 ms, and 10:30:15 adds
// 15000 more. Blanks around the text are ignored. An impossible day, a bare number or free text
// give no time.
TEST(ReportPeriod, EndsAreReadAsGoToReadsTimesBothIncluded) {
  struct Case {
    const char* text;
    PeriodEnd end;
    std::optional<std::int64_t> millis;
  };
  const std::vector<Case> cases = {
      {"2026-12-01", PeriodEnd::From, kDecember1},
      {"2026-12-01", PeriodEnd::To, kDecember1 + 86'400'000 - 1},
      {" 2026-12-01 10:30 ", PeriodEnd::To, kDecember1 + 37'800'000},
      {"2026-12-01 10:30:15", PeriodEnd::From, kDecember1 + 37'815'000},
      {"2026-02-30", PeriodEnd::From, std::nullopt},
      {"12", PeriodEnd::From, std::nullopt},
      {"pass 3", PeriodEnd::To, std::nullopt},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ParsePeriodEnd(test.text, test.end), test.millis) << test.text;
  }
}

TEST(ReportChannels, NamedAsTheWindowNamesThemEachOnce) {
  // Names match regardless of case and of blanks around them. Each channel is listed once, in the
  // order it is first named. An empty entry or an unknown name is an error.
  EXPECT_EQ(std::get<std::vector<int>>(ParseChannelList("battery temperature, Batt Voltage,Batt Voltage")),
            (std::vector<int>{7, 1}));
  for (const char* wrong : {"Batt Voltage,,SU Mode", "NULL", "Volts"}) {
    EXPECT_TRUE(std::holds_alternative<ChannelListError>(ParseChannelList(wrong))) << wrong;
  }
  // With no limit set, every default channel is listed. Once any limit is set, only channels with
  // a limit remain, in the default order: 1 comes before 7 although 7's limit was set first.
  LimitsTable limits{};
  EXPECT_EQ(DefaultReportChannels(limits), (std::vector<int>{1, 2, 3, 4, 5, 7, 0}));
  limits[7].critHigh = 40.0;
  limits[1].warnLow = 7.0;
  EXPECT_EQ(DefaultReportChannels(limits), (std::vector<int>{1, 7}));
}

// Records at the period's very ends are in it; untimed ones never are.
TEST(ReportContent, PeriodTakesItsEndsAndCountsUntimedApart) {
  // The first beacon comes before any time stamp, so it stays untimed. Each later beacon takes the
  // text stamp framed just before it.
  std::string log = Frame(BeaconData28());
  for (const char* time : {"2026-12-01 10:00:00", "2026-12-01 10:00:30", "2026-12-01 10:01:00"}) {
    log += Frame(std::string(time) + "\r\n") + Frame(BeaconData28());
  }
  TestDecoder decoder(log);
  TimeIndex index(TimeAxis::Reception);
  index.CatchUp(decoder.Records);
  ReportRequest request;
  request.from = kDecember1 + 36'000'000;  // 10:00:00
  request.to = kDecember1 + 36'030'000;    // 10:00:30
  const ReportResult result = MakeReport(decoder.Records, index, request);
  ASSERT_EQ(result.outcome, ReportResult::Outcome::Made);
  // Both ends are inclusive: the records at exactly 10:00:00 and 10:00:30 count, and the one at
  // 10:01:00 does not. The untimed record is counted apart, since no period can hold it.
  EXPECT_EQ(result.report.timedRecords, 2);
  EXPECT_EQ(result.report.untimedRecords, 1);
  ASSERT_EQ(result.report.stations.size(), 1U);
  EXPECT_EQ(result.report.stations[0].records, 2);
  // Seven channels: the default list when no limit is set, as DefaultReportChannels shows above.
  EXPECT_EQ(result.report.channels.size(), 7U);
  EXPECT_EQ(result.report.channels[0].statistics.count, 2);
  EXPECT_EQ(NoAlarmsText(result.report), "No limits are set.");

  // Moving each end 1 ms inward leaves no record. MakeReport reports this as its own outcome, not
  // as an empty report.
  request.from = kDecember1 + 36'000'001;
  request.to = kDecember1 + 36'029'999;
  EXPECT_EQ(MakeReport(decoder.Records, index, request).outcome, ReportResult::Outcome::EmptyPeriod);
  TestDecoder untimed(Frame(BeaconData28()));
  TimeIndex none(TimeAxis::Reception);
  none.CatchUp(untimed.Records);
  // A default request over nothing but an untimed record yields NoTimedRecord, which is distinct
  // from an empty period.
  EXPECT_EQ(MakeReport(untimed.Records, none, {}).outcome, ReportResult::Outcome::NoTimedRecord);
}

}  // namespace
}  // namespace vornel
