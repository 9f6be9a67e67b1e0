// The status server's texts without Qt: the metrics text as the Prometheus
// format wants it, the address and query a user writes, the beacons of the
// last day and their pages.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "station_web/beacon_history.hpp"
#include "station_web/metrics_text.hpp"
#include "station_web/status_json.hpp"
#include "station_web/web_query.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

constexpr std::int64_t kNoon = 1797249600000;  // 2026-12-14 12:00:00 UTC

// The 28 generated bytes are copied into a zero-filled BeaconData; battRaw is Batt Voltage's raw
// byte, and the tests below expect 90 to read 7.50 V and 100 to read 8.0 V.
BeaconData Beacon(std::uint8_t battRaw) {
  const std::string bytes = testing::BeaconData28({1, battRaw, 127, 8, 4, 100, 0, 80});
  BeaconData data{};
  std::copy(bytes.begin(), bytes.end(), data.begin());
  return data;
}

// A label value has its backslash, double quote and newline escaped, so no name can end a sample
// line early; the version label goes through the same escaping in the build info line.
TEST(StationMetrics, LabelValuesCannotBreakALine) {
  struct Case {
    const char* value;
    const char* escaped;
  };
  const std::vector<Case> cases = {
      {"Batt Voltage", "Batt Voltage"},
      {R"(a "quoted" name)", R"(a \"quoted\" name)"},
      {R"(back\slash)", R"(back\\slash)"},
      {"two\nlines", R"(two\nlines)"},
      {"\\\"\n", R"(\\\"\n)"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(EscapeLabelValue(each.value), each.escaped) << each.value;
  }
  StationSnapshot snapshot;
  snapshot.version = "1.0 \"beta\"\nx";
  const std::string text = MetricsText(snapshot);
  EXPECT_NE(text.find(R"(vornel_build_info{version="1.0 \"beta\"\nx"} 1)"
                      "\n"),
            std::string::npos)
      << text;
}

// The worked numbers: the beacon at kNoon + 250 ms gives 1797249600.25 s, the start at kNoon − 60
// s gives 1797249540, and an offset of −1500 ms gives −1.5 s; the first alarm event count is the
// "open" one.
TEST(StationMetrics, TheLastBeaconInBaseUnitsAndEveryFamilyTyped) {
  StationSnapshot snapshot;
  snapshot.lastBeacon = StationSnapshot::Beacon{kNoon + 250, Beacon(90)};
  snapshot.startMillis = kNoon - 60'000;
  snapshot.link.state = StationLinkState::Connected;
  snapshot.counts.beacons = 100'000;
  snapshot.counts.otherPort = 7;
  Alarm alarm;
  alarm.channel = 1;
  alarm.level = LimitLevel::Critical;
  snapshot.activeAlarms.push_back(alarm);
  // Two alarms of one channel and level (its low and high side) are one
  // series with their count: Prometheus refuses a scrape with a series twice.
  Alarm low = alarm;
  low.channel = 2;
  low.level = LimitLevel::Warning;
  low.side = AlarmSide::Low;
  Alarm high = low;
  high.side = AlarmSide::High;
  snapshot.activeAlarms.push_back(low);
  snapshot.activeAlarms.push_back(high);
  snapshot.alarmEvents = {2, 1, 0};
  snapshot.clockOffsetMillis = -1500;
  const std::string text = MetricsText(snapshot);
  for (const char* line : {
           R"(vornel_channel_value{channel="Batt Voltage",unit="V"} 7.5)",
           R"(vornel_channel_value{channel="Batt Current",unit="A"} )",  // milliamperes as amperes
           "vornel_last_beacon_timestamp_seconds 1797249600.25",
           "vornel_beacons_total 100000",  // a count as a whole number
           R"(vornel_frames_ignored_total{reason="other_kiss_port"} 7)",
           "vornel_link_up 1",
           R"(vornel_alarms_active{channel="Batt Voltage",level="critical"} 1)",
           R"(vornel_alarms_active{channel="Batt Current",level="warning"} 2)",
           R"(vornel_alarm_events_total{event="open"} 2)",
           "vornel_clock_offset_seconds -1.5",
           "vornel_start_time_seconds 1797249540",
       }) {
    // The leading newline makes each expected sample match only from the start of a line, not as
    // the tail of another series.
    EXPECT_NE(text.find(std::string("\n") + line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find("NULL"), std::string::npos) << "the unused channel is no metric";
  // Every sample's family has its HELP and TYPE before it, and no series
  // stands twice.
  std::string family;
  std::set<std::string> series;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The family is the name between "# TYPE " and the next space; any later sample must begin
    // with it, which allows suffixes such as _total, and must not repeat its name and labels.
    if (line.rfind("# TYPE ", 0) == 0) {
      family = line.substr(7, line.find(' ', 7) - 7);
    } else if (line.rfind('#', 0) != 0) {
      EXPECT_EQ(line.rfind(family, 0), 0U) << line;
      // A series is the line up to its last space, that is the name with its labels but not the
      // value.
      EXPECT_TRUE(series.insert(line.substr(0, line.rfind(' '))).second) << "twice: " << line;
    }
  }
}

TEST(StationQuery, ListenAddresses) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
  };
  const std::vector<Case> cases = {
      {"8080", "127.0.0.1", 8080},
      {"0.0.0.0:8080", "0.0.0.0", 8080},
      {"[::]:9100", "::", 9100},
      {"[::1]:1", "::1", 1},
      {"0", "127.0.0.1", 0},
      {"65536", nullptr, 0},
      {"", nullptr, 0},
      {"http", nullptr, 0},
      {"::1:80", nullptr, 0},
      {"[::1]80", nullptr, 0},
      {"host:", nullptr, 0},
      {":8080", nullptr, 0},
      {"-1", nullptr, 0},
      {"+80", nullptr, 0},
  };
  for (const Case& each : cases) {
    const ListenAddressResult result = ParseListenAddress(each.text);
    if (each.host == nullptr) {
      EXPECT_FALSE(result.address) << each.text;
      EXPECT_EQ(result.error.rfind("needs [ADDRESS", 0), 0U) << result.error;
      continue;
    }
    ASSERT_TRUE(result.address) << each.text << ": " << result.error;
    EXPECT_EQ(result.address->host, each.host);
    EXPECT_EQ(result.address->port, each.port);
  }
}

// With no parameters the query starts one day before the now passed in, kNoon, and takes channels
// 0 to 5 and 7; names match in any case and keep the order given, so "Battery Temperature,SU Mode"
// gives {7, 0}, and ".5" is 500 ms.
TEST(StationQuery, RecordsQueries) {
  struct Case {
    std::optional<std::string> since;
    std::optional<std::string> channels;
    std::optional<std::int64_t> sinceMillis;  // none: refused
    std::vector<int> wanted;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, kNoon - 86'400'000, {0, 1, 2, 3, 4, 5, 7}},
      {"2026-12-14T12:00:00Z", "batt voltage", kNoon, {1}},
      {"2026-12-14 12:00:00.5", "Battery Temperature,SU Mode", kNoon + 500, {7, 0}},
      {"2026-12-14T12:00:00.123Z", "Batt Voltage", kNoon + 123, {1}},
      {"yesterday", std::nullopt, std::nullopt, {}},
      {"2026-12-14T12:00:00+01:00", std::nullopt, std::nullopt, {}},
      {"2026-02-30T12:00:00Z", std::nullopt, std::nullopt, {}},
      {std::nullopt, "Batt Voltage,", std::nullopt, {}},
      {std::nullopt, "NULL", std::nullopt, {}},
  };
  for (const Case& each : cases) {
    const RecordsQueryResult result = ParseRecordsQuery(each.since, each.channels, kNoon);
    SCOPED_TRACE(each.since.value_or("-") + " / " + each.channels.value_or("-"));
    if (!each.sinceMillis) {
      EXPECT_FALSE(result.query);
      EXPECT_FALSE(result.error.empty());
      continue;
    }
    ASSERT_TRUE(result.query) << result.error;
    EXPECT_EQ(result.query->sinceMillis, *each.sinceMillis);
    EXPECT_EQ(result.query->channels, each.wanted);
  }
  // IsoMillisText pads the milliseconds to three digits, and ParseUtcTime reads that text back to
  // the same count.
  EXPECT_EQ(IsoMillisText(kNoon + 5), "2026-12-14T12:00:00.005Z");
  EXPECT_EQ(ParseUtcTime(IsoMillisText(kNoon + 5)), kNoon + 5);
}

// With room for five, eight beacons one second apart keep kNoon + 3 s to + 7 s; adding one at
// kNoon + window + 5 s drops those before kNoon + 5 s, and the one exactly a window older stays,
// which leaves four.
TEST(StationHistory, BoundedByTheDayAndByCountAndPagedWithoutLoss) {
  BeaconHistory history(5);
  for (int i = 0; i < 8; ++i) {
    history.Add(kNoon + i * 1000, Beacon(static_cast<std::uint8_t>(100 + i)).data());
  }
  EXPECT_EQ(history.Size(), 5U) << "the oldest beyond the count leave";
  history.Add(kNoon + BeaconHistory::kWindowMillis + 5000, Beacon(90).data());
  EXPECT_EQ(history.Size(), 4U) << "those more than a day before the newest leave, one a day before stays";

  BeaconHistory day;
  // Two passes today (an hour apart), one beacon yesterday.
  for (const std::int64_t at : {kNoon - 86'400'000, kNoon, kNoon + 30'000, kNoon + 3'600'000}) {
    day.Add(at, Beacon(100).data());
  }
  // From twelve hours before noon, yesterday's beacon is left out; with 10 × 60'000 as the second
  // argument, beacons 30 s apart make one pass and the one an hour later a second pass.
  const BeaconHistory::Day today = day.DayFrom(kNoon - 12 * 3'600'000, 10 * 60'000.0);
  EXPECT_EQ(today.beacons, 3U);
  EXPECT_EQ(today.passes, 2U);

  // Records one millisecond apart overflow one answer by three; the first answer is full with
  // "more" set and gives in "next" the time to ask from, and the second answer begins exactly at
  // the first record not yet sent.
  BeaconHistory many;
  for (std::size_t i = 0; i < kMaxRecordsAnswer + 3; ++i) {
    many.Add(kNoon + static_cast<std::int64_t>(i), Beacon(100).data());
  }
  RecordsQuery query{kNoon, {1}};
  const nlohmann::json first = nlohmann::json::parse(RecordsJson(many, query));
  ASSERT_EQ(first["records"].size(), kMaxRecordsAnswer);
  ASSERT_TRUE(first["more"].get<bool>());
  EXPECT_EQ(first["records"][0]["v"][0].get<double>(), 8.0);
  query.sinceMillis = *ParseUtcTime(first["next"].get<std::string>());
  const nlohmann::json rest = nlohmann::json::parse(RecordsJson(many, query));
  EXPECT_EQ(rest["records"].size(), 3U);
  EXPECT_FALSE(rest["more"].get<bool>());
  EXPECT_EQ(rest["records"][0]["t"].get<std::int64_t>(),
            kNoon + static_cast<std::int64_t>(kMaxRecordsAnswer));
}

// The beacon's 7.5 V is below warnLow 7.6 and above critLow 7.2, so it reads as warning; channel 0
// has no limits and reads normal; unset limits come out as JSON null, and the age is the twelve
// seconds from the beacon to nowMillis.
TEST(StationStatus, TheLastBeaconWithItsLevelsAndTheAlarms) {
  StationSnapshot snapshot;
  snapshot.nowMillis = kNoon + 12'000;
  snapshot.lastBeacon = StationSnapshot::Beacon{kNoon, Beacon(90)};
  snapshot.limits[1].warnLow = 7.6;
  snapshot.limits[1].critLow = 7.2;
  Alarm alarm;
  alarm.channel = 1;
  alarm.side = AlarmSide::Low;
  alarm.firstMillis = kNoon;
  alarm.worstValue = 7.5;
  snapshot.activeAlarms.push_back(alarm);
  const nlohmann::json status = nlohmann::json::parse(StatusJson(snapshot));
  EXPECT_EQ(status["lastBeacon"]["time"], "2026-12-14T12:00:00Z");
  EXPECT_EQ(status["lastBeacon"]["ageSeconds"], 12);
  const nlohmann::json& batt = status["lastBeacon"]["channels"][1];
  EXPECT_EQ(batt["name"], "Batt Voltage");
  EXPECT_EQ(batt["text"], "7.50");
  EXPECT_EQ(batt["level"], "warning");
  EXPECT_EQ(status["lastBeacon"]["channels"][0]["level"], "normal");
  EXPECT_EQ(status["alarms"]["active"][0]["side"], "low");
  EXPECT_EQ(status["channels"][1]["limits"]["critLow"], 7.2);
  EXPECT_TRUE(status["channels"][1]["limits"]["warnHigh"].is_null());
}

}  // namespace
}  // namespace vornel
