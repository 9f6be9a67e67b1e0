// Logs of several stations merged into one: which frames are kept, in which
// order, with which reception time, and what the summaries and report say.
#include "export/merge.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Bytes;
using testing::Frame;
using testing::ReadFile;
using testing::TempFolder;

// Every time in these tests is in milliseconds since the epoch; kSecond and kDay scale seconds and
// days into that unit.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kDay = 86400 * kSecond;
// FrameList prints each reception time as seconds after this instant.
constexpr std::int64_t kTen = 1797069600000;  // 2026-12-12 10:00:00 UTC

// Beacon number `n`: its on-board clock tells it apart.
std::string Beacon(std::uint32_t n) { return Frame(BeaconData28({1, 100, 127, 8, 4, 100, 0, 80}, n)); }
// A frame of another station (not 29 bytes long).
std::string Foreign(char tag) { return Frame(std::string("APRS>") + tag); }

// Reads a log back through the decoder: each frame as "B<clock>" (a
// beacon) or "F<length>", then "@" and its reception time in seconds after
// 10:00 (or "-" without one).
class FrameList final : public DataFrameSink {
 public:
  // The decoder calls this once per data frame, in log order. A frame of beacon length is named by
  // its on-board clock, read starting one byte past the frame start. Any other frame is named by
  // the length the decoder reports, so the list shows both order and identity.
  void OnDataFrame(const std::uint8_t* frame, std::size_t /*kept*/, std::int64_t length,
                   const StampInForce& stamp) override {
    std::string item = length == kBeaconFrameLength ? "B" + std::to_string(ObcSeconds(frame + 1))
                                                    : "F" + std::to_string(length);
    const std::optional<std::int64_t> millis = stamp.Stamp().Millis();
    // std::to_string prints six decimals and substr keeps six characters. For example, 9.9 s
    // becomes "9.900000", then "9.9000", and the stripping below leaves "9.9". Zero becomes
    // "0.0000" and ends as "0".
    item += millis ? "@" + std::to_string(static_cast<double>(*millis - kTen) / kSecond).substr(0, 6) : "@-";
    // Trailing zeros aside: "3.0000" reads "3".
    while (item.back() == '0' && item.find('.') != std::string::npos) {
      item.pop_back();
    }
    if (item.back() == '.') {
      item.pop_back();
    }
    items.push_back(item);
  }
  std::vector<std::string> items;
};

// A fresh decoder takes the whole log in one call. A stamp earlier in this log times the frames
// after it, and nothing carries over between calls.
std::vector<std::string> FramesOf(const std::string& log) {
  FrameList list;
  KissDecoder decoder;
  decoder.SetDataFrameSink(&list);
  decoder.DecodeKissBytes(reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
  return list.items;
}

struct Station {
  std::string name;
  std::string log;
};

// Writes the merged log into a temporary folder and returns its bytes. The report is written only
// when a path is given. A failed write or commit fails the test and shows the writer's error.
std::string MergedLog(const LogMerger& merger, const std::string& report = "") {
  const TempFolder folder;
  AtomicFileWriter writer(folder / "out.kss");
  EXPECT_TRUE(merger.WriteLog(writer) && writer.Commit()) << writer.error();
  if (!report.empty()) {
    AtomicFileWriter reportWriter(report);
    EXPECT_TRUE(merger.WriteReport(reportWriter) && reportWriter.Commit()) << reportWriter.error();
  }
  return ReadFile(folder / "out.kss");
}

// Each station becomes one input named log0, log1 and so on, in list order. Station names may
// repeat, and the report test relies on that. Merge runs before the merger is returned, so callers
// only read results.
LogMerger Merged(const std::vector<Station>& stations, std::int64_t window = kDefaultMergeWindowMillis) {
  LogMerger merger(window);
  for (std::size_t i = 0; i < stations.size(); ++i) {
    merger.AddBytes("log" + std::to_string(i), stations[i].name, stations[i].log);
  }
  merger.Merge();
  return merger;
}

TEST(Merge, KeepsEachBeaconOnceInOrderOfReceptionTime) {
  struct Case {
    const char* what;
    std::vector<Station> stations;
    std::vector<std::string> frames;  // of the merged log, as FramesOf reads them
    // duplicates counts the input's beacons that were dropped because another copy was kept.
    // onlyHere counts kept beacons that no other input heard. In the three-station case, c has 1
    // duplicate (beacon 1 at 1.2 s, which a has at 0 s) and 1 only-here (beacon 4).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> duplicatesAndOnlyHere;  // per input
  };
  // In the 9:59 case, b's copy at 599 s matches the one kept at 0 s. a's copy at 601 s is measured
  // against that kept beacon, not against the dropped one 2 s earlier, so it stays.
  const std::vector<Case> cases = {
      {"the same beacon 3 s apart: once, with the earlier time",
       {{"late", BinaryStamp(kTen + 3 * kSecond) + Beacon(1)}, {"early", BinaryStamp(kTen) + Beacon(1)}},
       {"B1@0"},
       {{1, 0}, {0, 0}}},
      {"the same bytes 2 days apart (the on-board clock was reset): both",
       {{"a", BinaryStamp(kTen) + Beacon(1)}, {"b", BinaryStamp(kTen + 2 * kDay) + Beacon(1)}},
       {"B1@0", "B1@172800"},
       {{0, 1}, {0, 1}}},
      {"9:59 apart: one; 10:01 after the kept one: another, though 2 s after the dropped one",
       {{"a", BinaryStamp(kTen) + Beacon(1) + BinaryStamp(kTen + 601 * kSecond) + Beacon(1)},
        {"b", BinaryStamp(kTen + 599 * kSecond) + Beacon(1)}},
       {"B1@0", "B1@601"},
       {{0, 1}, {1, 0}}},
      {"three stations, each hearing part of the pass",
       {{"a", BinaryStamp(kTen) + Beacon(1) + BinaryStamp(kTen + 5 * kSecond) + Beacon(2)},
        {"b", BinaryStamp(kTen + 5200) + Beacon(2) + BinaryStamp(kTen + 10100) + Beacon(3)},
        {"c", BinaryStamp(kTen + 9900) + Beacon(3) + BinaryStamp(kTen + 15 * kSecond) + Beacon(4) +
                  BinaryStamp(kTen + 1200) + Beacon(1)}},
       {"B1@0", "B2@5", "B3@9.9", "B4@15"},
       {{0, 0}, {2, 0}, {1, 1}}},
      {"no time stamps: first, in input order, equal bytes once, never matched with timed ones",
       {{"a", Beacon(5) + BinaryStamp(kTen) + Beacon(1) + Beacon(5)}, {"b", Beacon(6) + Beacon(5)}},
       {"B5@-", "B6@-", "B1@0", "B5@0"},
       {{0, 2}, {1, 1}}},
      {"no stamp carries over from one log to the next",
       {{"a", BinaryStamp(kTen) + Beacon(1)}, {"b", Beacon(1)}},
       {"B1@-", "B1@0"},
       {{0, 1}, {0, 1}}},
      {"a text stamp without a date, or before 1970, gives no time",
       {{"a", Frame("log of 2026\r\n") + Beacon(1) + Frame("1969-12-31 23:59:59") + Beacon(2)}},
       {"B1@-", "B2@-"},
       {{0, 2}}},
      {"text stamps and binary stamps: one time scale (the binary one is earlier here)",
       {{"text", Frame("2026-12-12 10:00:02.250\r\n") + Beacon(1) + Beacon(2)},
        {"binary", BinaryStamp(kTen + 2000) + Beacon(1) + BinaryStamp(kTen + 3000) + Beacon(3)}},
       {"B1@2", "B2@2.25", "B3@3"},
       {{1, 1}, {0, 1}}},
      {"frames of other stations kept, even when equal, never merged with beacons",
       {{"a", BinaryStamp(kTen) + Foreign('x') + Beacon(1)},
        {"b", BinaryStamp(kTen) + Foreign('x') + Beacon(1)}},
       {"F7@0", "B1@0", "F7@0"},
       {{0, 0}, {1, 0}}},
      {"equal reception times: input order",
       {{"a", BinaryStamp(kTen) + Beacon(2) + Beacon(1)}, {"b", BinaryStamp(kTen) + Beacon(3)}},
       {"B2@0", "B1@0", "B3@0"},
       {{0, 2}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the untimed case, b's untimed beacon 5 is a duplicate of a's untimed one. a's timed
    // beacon 5 is never matched with it, so a has two beacons that only it heard.
    const LogMerger merger = Merged(c.stations);
    EXPECT_EQ(FramesOf(MergedLog(merger)), c.frames);
    // ASSERT, not EXPECT: the loop below indexes inputs() up to the case's count.
    ASSERT_EQ(merger.inputs().size(), c.duplicatesAndOnlyHere.size());
    for (std::size_t i = 0; i < c.duplicatesAndOnlyHere.size(); ++i) {
      EXPECT_EQ(merger.inputs()[i].duplicates, c.duplicatesAndOnlyHere[i].first) << "input " << i;
      EXPECT_EQ(merger.inputs()[i].onlyHere, c.duplicatesAndOnlyHere[i].second) << "input " << i;
    }
  }
}

TEST(Merge, WritesUntimedFramesBareAndEveryOtherAfterABinaryStampOfItsOwn) {
  const std::string before = Bytes({0x01, 0x02});  // no frame
  // a's two leading bytes form no frame and are skipped. Its text stamp times the three frames
  // after it. b has no stamp, so its two frames are the untimed ones.
  const LogMerger merger =
      Merged({{"a", before + Frame("2026-12-12 10:00:00") + Beacon(1) + Foreign('y') + Beacon(7)},
              {"b", Beacon(9) + Frame(Bytes({0xC0, 0xDB}), 0x20)}});
  EXPECT_EQ(merger.UntimedFrames(), 2U);
  // The five kept frames are b's two, plus a's beacon 1, foreign frame and beacon 7. The three
  // beacons among them are 1, 7 and 9.
  EXPECT_EQ(merger.KeptFrames(), 5U);
  EXPECT_EQ(merger.KeptBeacons(), 3U);
  // Untimed frames come first and bare. Every timed frame gets a binary stamp of its own, even
  // three in a row with one time, and the text stamp itself is not copied. b's second frame
  // carries the KISS frame-end and escape bytes, so its written form must equal Frame's encoding
  // byte for byte.
  EXPECT_EQ(MergedLog(merger), Beacon(9) + Frame(Bytes({0xC0, 0xDB}), 0x20) + BinaryStamp(kTen) + Beacon(1) +
                                   BinaryStamp(kTen) + Foreign('y') + BinaryStamp(kTen) + Beacon(7));
  EXPECT_EQ(merger.inputs()[0].frames, 3U);  // the time stamp aside
  EXPECT_EQ(merger.inputs()[0].beacons, 2U);
  EXPECT_EQ(merger.inputs()[1].frames, 2U);
}

TEST(Merge, TheWindowIsTheLargestGapStillOneBeacon) {
  const std::vector<Station> stations = {{"a", BinaryStamp(kTen) + Beacon(1)},
                                         {"b", BinaryStamp(kTen + 60 * kSecond) + Beacon(1)}};
  // The window is inclusive. A gap of exactly 60000 ms under a 60000 ms window gives one beacon;
  // one millisecond less gives two. A zero window keeps any two copies whose times differ.
  EXPECT_EQ(Merged(stations, 60 * kSecond).KeptBeacons(), 1U);
  EXPECT_EQ(Merged(stations, 60 * kSecond - 1).KeptBeacons(), 2U);
  EXPECT_EQ(Merged(stations, 0).KeptBeacons(), 2U);
}

TEST(Merge, ReportNamesTheStationsAndTheSpreadOfEachKeptBeacon) {
  const TempFolder folder;
  // Beacon 1 is heard by south at 0.25 s and by the two north inputs at 1.5 s and 4 s. That makes
  // one row with north named once and a spread of 4000 - 250 = 3750 ms. North's copy two days
  // later stands alone. East's two untimed copies make one row, first, with empty time and spread.
  // The foreign frame gives no row.
  const LogMerger merger = Merged({{"north", BinaryStamp(kTen + 1500) + Beacon(1) + Foreign('z') +
                                                 BinaryStamp(kTen + 2 * kDay) + Beacon(1)},
                                   {"south", BinaryStamp(kTen + 250) + Beacon(1) + Beacon(2)},
                                   {"north", BinaryStamp(kTen + 4 * kSecond) + Beacon(1)},
                                   {"east", Beacon(3) + Beacon(3)}});
  MergedLog(merger, folder / "report.csv");
  EXPECT_EQ(ReadFile(folder / "report.csv"),
            "Reception time;On-board time;Stations;Spread (ms)\r\n"
            ";2000-01-01 00:00:03;east;\r\n"
            "2026-12-12 10:00:00.250;2000-01-01 00:00:01;south,north;3750\r\n"
            "2026-12-12 10:00:00.250;2000-01-01 00:00:02;south;0\r\n"
            "2026-12-14 10:00:00.000;2000-01-01 00:00:01;north;0\r\n");
}

// Frames too long to keep are counted, not written; the rest of the log stays.
TEST(Merge, DropsFramesTooLongToKeepAndCountsThem) {
  const LogMerger merger =
      Merged({{"a", BinaryStamp(kTen) + Frame(std::string(kMaxKeptFrameLength + 10, 'x')) + Beacon(1)}});
  EXPECT_EQ(merger.inputs()[0].tooLong, 1U);
  EXPECT_EQ(FramesOf(MergedLog(merger)), std::vector<std::string>{"B1@0"});
}

}  // namespace
}  // namespace vornel
