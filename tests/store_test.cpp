// The store room: records decoded into the store and read back, its chunks,
// batches, sources and observers, the frame log, repeats of one beacon
// dropped as they reach it (the rule the store shares with the merge of
// station logs, the sources each kept record was heard by, a store that keeps
// every record with the filter off), and "go to record or time".
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kiss/beacon_layout.hpp"
#include "store/frame_log.hpp"
#include "store/record_store.hpp"
#include "store/same_beacon.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::Frame;
using testing::TempFolder;
using testing::TestDecoder;
using testing::WriteFile;

// ---------------------------------------------------------------------------
// Records decoded into the store

TEST(RecordStore, DecodesRouteClockAndChannelsFromTheFrameBytes) {
  // Destination 86 A2 40 40 40 40 ("CQ"), source 82 84 86 88 8A 8C ("ABCDEF").
  const std::string log = Frame(BeaconData28({0, 0, 255, 255, 4, 60, 9, 0}, 0x7FFFFFFF));
  TestDecoder decoder(log);
  ASSERT_EQ(decoder.RecordCount(), 1);
  const BeaconRecord record = decoder.Records.Record(1);
  EXPECT_EQ(record.Route, "ABCDEF -> CQ    ");
  EXPECT_EQ(record.Route.size(), 16U);
  EXPECT_EQ(record.ObcTime, "2068-01-19 03:14:07");
  EXPECT_EQ(record.RxTime, "");
  EXPECT_EQ(record.HexText, decoder.Last.FrameHex);
  EXPECT_EQ(record.HexText.size(), 56U);
  const std::array<double, 8> expected = {0, 3, 1000.0 * 128 / 127, 6375, 100, 0, 9, -15};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(record.Values[i], expected[i]) << "channel " << i;
  }
}

TEST(RecordStore, KeepsEveryBeaconWithoutACapAndResetsToEmpty) {
  std::string log;
  for (int i = 0; i < 1500; ++i) {
    log += Frame(BeaconData28({0, static_cast<std::uint8_t>(i % 256), 0, 0, 0, 0, 0, 0}));
  }
  TestDecoder decoder(log);
  ASSERT_EQ(decoder.RecordCount(), 1500);
  EXPECT_EQ(decoder.Records.ChannelByte(1, 1), 0);
  EXPECT_EQ(decoder.Records.ChannelByte(1500, 1), 1499 % 256);
  EXPECT_THROW((void)decoder.Records.Value(1501, 1), std::out_of_range);
  decoder.Records.Reset();
  EXPECT_EQ(decoder.RecordCount(), 0);
  const std::string one = Frame(BeaconData28({0, 42, 0, 0, 0, 0, 0, 0}));
  decoder.Decode(one);
  ASSERT_EQ(decoder.RecordCount(), 1);
  EXPECT_EQ(decoder.Records.ChannelByte(1, 1), 42);
}

// The frame log shows every beacon of every file read into the store.
TEST(FrameLog, ShowsEveryBeaconOfEveryFileRead) {
  const TempFolder folder;
  TestDecoder decoder;
  const FrameLog frameLog(decoder.Records);
  for (const std::string& log : testing::WriteStampedUnstampedAndEmptyLogs(folder)) {
    EXPECT_TRUE(decoder.DecodeKissFile(log).complete()) << log;
  }
  const std::string logLine = "29 | " + decoder.Last.FrameHex + "\r\n";
  EXPECT_EQ(frameLog.Text(), logLine + logLine);
}

// ---------------------------------------------------------------------------
// Chunks, batches, sources and observers

// Records of a store, read back one by one against what was appended.
class Appended final : public StoreObserver {
 public:
  void RecordsAppended(std::int32_t first, std::int32_t last) override { notices.emplace_back(first, last); }
  void StoreReset() override { notices.emplace_back(0, 0); }
  std::vector<std::pair<std::int32_t, std::int32_t>> notices;
};

BeaconData NumberedBeacon(std::size_t n) {
  BeaconData data{};
  for (std::size_t k = 0; k < data.size(); ++k) {
    data[k] = static_cast<std::uint8_t>((n * 31 + k * 7 + (n >> 8U)) & 0xFFU);
  }
  return data;
}

TEST(RecordStoreChunks, BatchesAndSingleRecordsKeepTheirOrderSourcesAndStamps) {
  RecordStore store;
  Appended observer;
  store.AddObserver(&observer);
  std::vector<BeaconData> expected;
  std::vector<std::int64_t> expectedMillis;
  std::vector<SourceId> expectedSource;
  // Batches of sizes around the chunk size and small ones, between records
  // appended one by one: both ways of filling the chunks meet.
  const std::vector<std::size_t> batchSizes = {
      3, RecordChunk::kCapacity + 5, 1000, 1, RecordChunk::kCapacity - 2, 0, 70};
  std::uint64_t serial = 0;
  for (std::size_t b = 0; b < batchSizes.size(); ++b) {
    RecordBatch batch({SourceInfo::Kind::File, "log-" + std::to_string(b)});
    for (std::size_t i = 0; i < batchSizes[b]; ++i) {
      const std::size_t n = expected.size();
      // A new stamp every ten records.
      const auto stamp = ReceptionStamp::FromMillis(static_cast<std::int64_t>(n / 10) * 1000);
      batch.AppendBeacon(NumberedBeacon(n).data(), StampInForce(*stamp, n / 10 + 1));
      expected.push_back(NumberedBeacon(n));
      expectedMillis.push_back(static_cast<std::int64_t>(n / 10) * 1000);
    }
    batch.Seal();
    const std::int32_t before = store.RecordCount();
    store.Append(std::move(batch));
    const SourceId batchSource = static_cast<SourceId>(2 * b);
    expectedSource.insert(expectedSource.end(), batchSizes[b], batchSource);
    if (batchSizes[b] > 0) {
      ASSERT_EQ(observer.notices.back(), std::make_pair(before + 1, store.RecordCount()));
    }
    const SourceId live = store.BeginSource({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
    ASSERT_EQ(live, batchSource + 1);
    const std::size_t n = expected.size();
    store.AppendBeacon(NumberedBeacon(n).data(),
                       StampInForce(*ReceptionStamp::FromMillis(5), ++serial + 1000000));
    expected.push_back(NumberedBeacon(n));
    expectedMillis.push_back(5);
    expectedSource.push_back(live);
    ASSERT_EQ(observer.notices.back(), std::make_pair(store.RecordCount(), store.RecordCount()));
  }
  ASSERT_EQ(store.RecordCount(), static_cast<std::int32_t>(expected.size()));
  for (std::int32_t i = 1; i <= store.RecordCount(); ++i) {
    const auto at = static_cast<std::size_t>(i - 1);
    ASSERT_EQ(store.Data(i), expected[at]) << i;
    ASSERT_EQ(store.ReceptionMillis(i), expectedMillis[at]) << i;
    ASSERT_EQ(store.Source(i), expectedSource[at]) << i;
  }
  EXPECT_EQ(store.SourceOf(1).name, "127.0.0.1:8001");
  EXPECT_THROW((void)store.Data(store.RecordCount() + 1), std::out_of_range);

  // Channel ranges from the block summaries agree with a plain scan.
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    const auto first = static_cast<std::int32_t>(1 + random() % static_cast<unsigned>(store.RecordCount()));
    const auto last =
        first + static_cast<std::int32_t>(random() % static_cast<unsigned>(store.RecordCount() - first + 1));
    const int channel = static_cast<int>(random() % kChannelCount);
    std::uint8_t low = 0xFF;
    std::uint8_t high = 0;
    for (std::int32_t i = first; i <= last; ++i) {
      low = std::min(low, store.ChannelByte(i, channel));
      high = std::max(high, store.ChannelByte(i, channel));
    }
    ASSERT_EQ(store.RawRange(channel, first, last), std::make_pair(low, high)) << first << " to " << last;
  }

  store.Reset();
  EXPECT_EQ(observer.notices.back(), std::make_pair(0, 0));
  EXPECT_EQ(store.RecordCount(), 0);
  store.RemoveObserver(&observer);
}

// A live link hands its beacons over in many batches: they stay one source,
// also with a file's records between them, until the store is reset.
TEST(RecordStoreChunks, ContinuedBatchesJoinTheirSourceWhileTheStoreHoldsIt) {
  RecordStore store;
  const SourceInfo link{SourceInfo::Kind::LiveLink, "127.0.0.1:8001"};
  const auto batchOf = [&](std::optional<SourceId> continued, std::size_t first, std::size_t count) {
    RecordBatch batch = continued ? RecordBatch(link, *continued) : RecordBatch(link);
    for (std::size_t n = first; n < first + count; ++n) {
      batch.AppendBeacon(NumberedBeacon(n).data(), StampInForce(*ReceptionStamp::FromMillis(1000), 1));
    }
    return batch;
  };
  const SourceId session = store.Append(batchOf(std::nullopt, 0, 3));
  EXPECT_EQ(store.Append(batchOf(session, 3, 2)), session);
  RecordBatch file({SourceInfo::Kind::File, "pass.kss"});
  file.AppendBeacon(NumberedBeacon(9).data(), StampInForce(*ReceptionStamp::FromMillis(2000), 1));
  const SourceId fileSource = store.Append(std::move(file));
  EXPECT_EQ(store.Append(batchOf(session, 5, 1)), session);
  EXPECT_EQ(store.SourceCount(), 2U);
  EXPECT_EQ(store.RecordCount(), 7);
  const std::vector<SourceId> expected = {session, session, session, session, session, fileSource, session};
  for (std::int32_t i = 1; i <= store.RecordCount(); ++i) {
    EXPECT_EQ(store.Source(i), expected[static_cast<std::size_t>(i - 1)]) << i;
  }

  // After a reset the session's source is gone: its next batch begins anew.
  store.Reset();
  store.Append(batchOf(std::nullopt, 0, 1));
  RecordBatch other({SourceInfo::Kind::File, "other.kss"});
  other.AppendBeacon(NumberedBeacon(1).data(), StampInForce(*ReceptionStamp::FromMillis(1000), 1));
  store.Append(std::move(other));
  store.Reset();
  store.Append(RecordBatch({SourceInfo::Kind::File, "first.kss"}));
  const SourceId again = store.Append(batchOf(SourceId{0}, 0, 1));
  EXPECT_EQ(again, 1U);
  EXPECT_EQ(store.SourceOf(again), link);
}

// The frame log holds the lines of the store's records, the newest
// FrameLog::kMaxLines of them at most: an open never keeps the records
// before it, and a long run of the program keeps no more than that.
TEST(RecordStoreChunks, TheFrameLogHoldsTheStoresNewestRecords) {
  RecordStore store;
  const FrameLog frameLog(store);
  store.Append(NumberedBeacon(1));
  store.Reset();
  EXPECT_EQ(frameLog.LineCount(), 0U);
  EXPECT_EQ(frameLog.Text(), "");

  const auto lineOf = [&store](std::int32_t record) {
    std::string hex;
    store.AppendHexText(hex, record);
    return "29 | " + hex + "\r\n";
  };
  // One by one past the bound, then a batch larger than the bound alone.
  constexpr std::int32_t kMax = FrameLog::kMaxLines;
  for (const std::int32_t batch : {1, kMax - 2, 5, kMax + 3}) {
    RecordBatch records({SourceInfo::Kind::File, "log.kss"});
    for (std::int32_t k = 0; k < batch; ++k) {
      records.AppendBeacon(NumberedBeacon(static_cast<std::size_t>(store.RecordCount() + k)).data(),
                           StampInForce{});
    }
    store.Append(std::move(records));
    const std::int32_t count = store.RecordCount();
    const std::int32_t first = std::max(1, count - kMax + 1);
    ASSERT_EQ(frameLog.LineCount(), static_cast<std::size_t>(count - first + 1)) << count;
    const std::string text = frameLog.Text();
    EXPECT_EQ(text.substr(0, lineOf(first).size()), lineOf(first)) << count;
    EXPECT_EQ(text.substr(text.size() - lineOf(count).size()), lineOf(count)) << count;
  }
}

// ---------------------------------------------------------------------------
// Repeats of one beacon

constexpr std::int64_t kMinute = 60 * 1000;

// A beacon as a station heard it: its on-board clock (which tells beacons
// apart) and its reception time, none when empty.
struct Hearing {
  std::uint32_t obc;
  std::string time;
};

// The hearings of one source, appended as a batch (a log) or one by one (a link).
struct Source {
  std::string name;
  std::vector<Hearing> hearings;
  bool oneByOne = false;
};

BeaconData DataOf(std::uint32_t obc) {
  const std::string bytes = BeaconData28({1, 100, 127, 8, 4, 100, 0, 80}, obc);
  BeaconData data{};
  std::copy(bytes.begin(), bytes.end(), data.begin());
  return data;
}

ReceptionStamp StampOf(const std::string& time) {
  return time.empty() ? ReceptionStamp{} : ReceptionStamp::FromText(time);
}

void AppendSource(RecordStore& store, const Source& source) {
  const SourceInfo info{source.oneByOne ? SourceInfo::Kind::LiveLink : SourceInfo::Kind::File, source.name};
  if (source.oneByOne) {
    store.BeginSource(info);
    for (const Hearing& hearing : source.hearings) {
      store.Append(DataOf(hearing.obc), StampOf(hearing.time));
    }
    return;
  }
  RecordBatch batch(info);
  std::uint64_t serial = 0;
  for (const Hearing& hearing : source.hearings) {
    batch.AppendBeacon(DataOf(hearing.obc).data(), StampInForce(StampOf(hearing.time), ++serial));
  }
  batch.Seal();
  store.Append(std::move(batch));
}

// A stored record as the test compares it.
struct Kept {
  std::uint32_t obc;
  std::string time;
  std::vector<std::string> heardBy;
  friend bool operator==(const Kept&, const Kept&) = default;
};

std::ostream& operator<<(std::ostream& out, const Kept& kept) {
  out << kept.obc << " at '" << kept.time << "' by";
  for (const std::string& name : kept.heardBy) {
    out << ' ' << name;
  }
  return out;
}

std::vector<Kept> StoredRecords(const RecordStore& store) {
  std::vector<Kept> records;
  for (std::int32_t i = 1; i <= store.RecordCount(); ++i) {
    Kept kept{ObcSeconds(store.Data(i).data()), std::string(store.RxTime(i).view()), {}};
    for (const SourceId source : store.HeardBy(i)) {
      kept.heardBy.push_back(store.SourceOf(source).name);
    }
    records.push_back(kept);
  }
  return records;
}

struct DuplicateCase {
  const char* name;
  std::vector<Source> sources;
  std::vector<Kept> kept;
  std::uint64_t dropped;
};

const std::vector<DuplicateCase> kCases = {
    {"one beacon in two logs 3 s apart: once, at the earlier time, heard by both",
     {{"a.kss", {{7, "2026-12-12 10:00:00"}}}, {"b.kss", {{7, "2026-12-12 10:00:03"}}}},
     {{7, "2026-12-12 10:00:00", {"a.kss", "b.kss"}}},
     1},
    {"the same bytes two days apart: two beacons (an on-board clock reset)",
     {{"a.kss", {{7, "2026-12-10 10:00:00"}}}, {"b.kss", {{7, "2026-12-12 10:00:00"}}}},
     {{7, "2026-12-10 10:00:00", {"a.kss"}}, {7, "2026-12-12 10:00:00", {"b.kss"}}},
     0},
    {"the window's edge: 10 min apart one beacon, 1 ms more two",
     {{"a.kss", {{1, "2026-12-12 10:00:00"}, {2, "2026-12-12 10:00:00"}}},
      {"b.kss", {{1, "2026-12-12 10:10:00"}, {2, "2026-12-12 10:10:00.001"}}}},
     {{1, "2026-12-12 10:00:00", {"a.kss", "b.kss"}},
      {2, "2026-12-12 10:00:00", {"a.kss"}},
      {2, "2026-12-12 10:10:00", {"b.kss"}}},
     1},
    {"a repeat heard earlier than the stored record: the record keeps its place and time",
     {{"late.kss", {{7, "2026-12-12 10:00:05"}}}, {"early.kss", {{7, "2026-12-12 10:00:01"}}}},
     {{7, "2026-12-12 10:00:05", {"late.kss", "early.kss"}}},
     1},
    {"three stations overlapping in part, the third a live link",
     {{"a.kss", {{1, "2026-12-12 10:00:00"}, {2, "2026-12-12 10:00:10"}}},
      {"b.kss", {{2, "2026-12-12 10:00:11"}, {3, "2026-12-12 10:00:20"}}},
      {"127.0.0.1:8001",
       {{1, "2026-12-12 10:00:02"}, {3, "2026-12-12 10:00:21"}, {4, "2026-12-12 10:00:30"}},
       true}},
     {{1, "2026-12-12 10:00:00", {"a.kss", "127.0.0.1:8001"}},
      {2, "2026-12-12 10:00:10", {"a.kss", "b.kss"}},
      {3, "2026-12-12 10:00:20", {"b.kss", "127.0.0.1:8001"}},
      {4, "2026-12-12 10:00:30", {"127.0.0.1:8001"}}},
     3},
    {"no time stamps: repeats within a log dropped, across logs kept",
     {{"a.kss", {{1, ""}, {2, ""}, {1, ""}}}, {"b.kss", {{1, ""}}}},
     {{1, "", {"a.kss"}}, {2, "", {"a.kss"}}, {1, "", {"b.kss"}}},
     1},
    {"a timed and an untimed hearing of the same bytes: two records",
     {{"a.kss", {{1, "2026-12-12 10:00:00"}, {1, ""}}}},
     {{1, "2026-12-12 10:00:00", {"a.kss"}}, {1, "", {"a.kss"}}},
     0},
    {"heard twice by one station: dropped, the station named once",
     {{"a.kss", {{1, "2026-12-12 10:00:00"}, {1, "2026-12-12 10:00:01"}}}},
     {{1, "2026-12-12 10:00:00", {"a.kss"}}},
     1},
};

TEST(DuplicateBeacons, TheStoreKeepsEachBeaconOnceAndNamesWhoHeardIt) {
  for (const DuplicateCase& test : kCases) {
    SCOPED_TRACE(test.name);
    RecordStore store;
    store.SetDuplicateWindow(kDefaultDuplicateWindowMillis);
    for (const Source& source : test.sources) {
      AppendSource(store, source);
    }
    EXPECT_EQ(StoredRecords(store), test.kept);
    EXPECT_EQ(store.DroppedDuplicates(), test.dropped);

    // Off: every hearing is a record of its own source.
    RecordStore plain;
    std::vector<Kept> all;
    for (const Source& source : test.sources) {
      AppendSource(plain, source);
      for (const Hearing& hearing : source.hearings) {
        all.push_back({hearing.obc, std::string(RxTimeField(StampOf(hearing.time)).view()), {source.name}});
      }
    }
    EXPECT_EQ(StoredRecords(plain), all);
    EXPECT_EQ(plain.DroppedDuplicates(), 0U);
  }
}

// Records stored before the filter was switched on are found by later
// appends; switched off again, repeats are stored; a reset forgets them.
TEST(DuplicateBeacons, SwitchingTheFilterOnFindsWhatIsStoredOffStoresAll) {
  RecordStore store;
  AppendSource(store, {"a.kss", {{1, "2026-12-12 10:00:00"}, {1, "2026-12-12 10:00:01"}}});
  store.SetDuplicateWindow(kMinute);
  EXPECT_EQ(store.DuplicateWindow(), kMinute);
  AppendSource(store, {"b.kss", {{1, "2026-12-12 10:00:30"}, {2, "2026-12-12 10:00:30"}}});
  EXPECT_EQ(store.RecordCount(), 3);  // the two of a.kss stay as they were stored
  EXPECT_EQ(store.DroppedDuplicates(), 1U);

  store.SetDuplicateWindow(std::nullopt);
  AppendSource(store, {"c.kss", {{2, "2026-12-12 10:00:31"}}});
  EXPECT_EQ(store.RecordCount(), 4);

  store.SetDuplicateWindow(kMinute);
  store.Reset();
  EXPECT_EQ(store.DroppedDuplicates(), 0U);
  AppendSource(store, {"d.kss", {{1, "2026-12-12 10:00:00"}}});
  EXPECT_EQ(StoredRecords(store), (std::vector<Kept>{{1, "2026-12-12 10:00:00", {"d.kss"}}}));
}

// A batch larger than two chunks, half of it repeats of a log stored
// before: the kept records and their stamps, text and binary, cross the
// chunk edges, and the index grows from a small table into large pages.
TEST(DuplicateBeacons, ALargeBatchKeepsItsStampsAcrossChunks) {
  RecordStore store;
  store.SetDuplicateWindow(kDefaultDuplicateWindowMillis);
  const std::uint32_t count = 2 * RecordChunk::kCapacity + 100;
  const std::int64_t start = 1'797'000'000'000;
  RecordBatch first({SourceInfo::Kind::File, "a.kss"});
  for (std::uint32_t n = 0; n < count; n += 2) {
    first.AppendBeacon(DataOf(n).data(), StampInForce(*ReceptionStamp::FromMillis(start + n * 1000), n + 1));
  }
  store.Append(std::move(first));
  RecordBatch second({SourceInfo::Kind::File, "b.kss"});
  for (std::uint32_t n = 0; n < count; ++n) {
    // Text stamps, a new one every third beacon, 2 s after the first station's.
    const std::uint32_t stamped = n / 3 * 3;
    const auto stamp = ReceptionStamp::FromText(
        FormatIsoDateTime(*DateOfUnixSeconds((start + stamped * 1000) / 1000 + 2)) + " UTC");
    second.AppendBeacon(DataOf(n).data(), StampInForce(stamp, stamped + 1));
  }
  store.Append(std::move(second));
  ASSERT_EQ(store.RecordCount(), static_cast<std::int32_t>(count));
  EXPECT_EQ(store.DroppedDuplicates(), count / 2);
  for (std::int32_t i = count / 2 + 1; i <= store.RecordCount(); ++i) {
    const auto n = static_cast<std::uint32_t>(2 * (i - count / 2) - 1);
    ASSERT_EQ(store.Data(i), DataOf(n)) << i;
    ASSERT_EQ(store.ReceptionMillis(i), start + (n / 3 * 3) * 1000 + 2000) << i;
    ASSERT_EQ(store.HeardBy(i).size(), 1U);
  }
  EXPECT_EQ(store.HeardBy(1).size(), 2U);
}

// A batch taken in small steps, with records of a live link between them,
// stores what one append stores: the same records, stamps and sources.
TEST(DuplicateBeacons, StepsStoreWhatOneAppendStores) {
  const auto batchOf = [](const std::string& name, std::uint32_t first, std::uint32_t count) {
    RecordBatch batch({SourceInfo::Kind::File, name});
    for (std::uint32_t n = first; n < first + count; ++n) {
      // A stamp every fourth beacon; beacon n heard at n seconds.
      const auto stamp = ReceptionStamp::FromMillis(1'797'000'000'000 + std::int64_t{n / 4 * 4} * 1000);
      batch.AppendBeacon(DataOf(n).data(), StampInForce(*stamp, n / 4 + 1));
    }
    return batch;
  };
  const std::uint32_t count = RecordChunk::kCapacity + 3000;
  RecordStore whole;
  whole.SetDuplicateWindow(kDefaultDuplicateWindowMillis);
  whole.Append(batchOf("a.kss", 0, count));
  whole.Append(batchOf("b.kss", count / 2, count));

  RecordStore stepped;
  stepped.SetDuplicateWindow(kDefaultDuplicateWindowMillis);
  RecordBatch first = batchOf("a.kss", 0, count);
  while (stepped.AppendSome(first, 5000)) {
  }
  RecordBatch second = batchOf("b.kss", count / 2, count);
  int steps = 0;
  while (stepped.AppendSome(second, 7000)) {
    stepped.BeginSource({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
    stepped.Append(DataOf(1'000'000 + steps), ReceptionStamp::FromText("2026-12-12 10:00:00"));
    ++steps;
  }
  ASSERT_GT(steps, 1);
  ASSERT_EQ(stepped.RecordCount(), whole.RecordCount() + steps);
  EXPECT_EQ(stepped.DroppedDuplicates(), whole.DroppedDuplicates());
  std::int32_t at = 0;
  for (std::int32_t i = 1; i <= stepped.RecordCount(); ++i) {
    const std::string& source = stepped.SourceOf(stepped.Source(i)).name;
    if (source == "127.0.0.1:8001") {
      ASSERT_GE(ObcSeconds(stepped.Data(i).data()), 1'000'000U) << i;
      continue;
    }
    ++at;
    ASSERT_EQ(stepped.Data(i), whole.Data(at)) << i;
    ASSERT_EQ(stepped.ReceptionMillis(i), whole.ReceptionMillis(at)) << i;
    ASSERT_EQ(source, whole.SourceOf(whole.Source(at)).name) << i;
    ASSERT_EQ(stepped.HeardBy(i).size(), whole.HeardBy(at).size()) << i;
  }
  EXPECT_EQ(at, whole.RecordCount());
}

}  // namespace
}  // namespace vornel

namespace vornel {
namespace {

// A server log's batch: each observer a source, named in SourceFiles only
// by its file; equal observers of two files are one source; the duplicate
// filter, appending in steps, names every observer that heard a beacon.
TEST(ObserverSources, EachObserverIsASourceOfItsRecords) {
  const auto stamp = [](std::int64_t second) {
    StampInForce in;
    in.SetMillis(1797105600000 + second * 1000);
    return in;
  };
  const auto fill = [&](RecordBatch& batch) {
    // Beacon 1 heard by A, then B; beacon 2 by A.
    const std::string one = BeaconData28({1, 100, 127, 8, 4, 100, 0, 80});
    const std::string two = BeaconData28({2, 100, 127, 8, 4, 100, 0, 80});
    batch.BeginObserver(0, "A");
    batch.AppendBeacon(reinterpret_cast<const std::uint8_t*>(one.data()), stamp(0));
    batch.BeginObserver(1, "B");
    batch.AppendBeacon(reinterpret_cast<const std::uint8_t*>(one.data()), stamp(1));
    batch.BeginObserver(0, "A");
    batch.AppendBeacon(reinterpret_cast<const std::uint8_t*>(two.data()), stamp(5));
  };
  const auto names = [](const RecordStore& store) {
    std::vector<std::string> heard;
    for (std::int32_t i = 1; i <= store.RecordCount(); ++i) {
      std::string by;
      for (const SourceId id : store.HeardBy(i)) {
        by += (by.empty() ? "" : "+") + store.SourceOf(id).name;
      }
      heard.push_back(by);
    }
    return heard;
  };

  for (const bool filter : {false, true}) {
    SCOPED_TRACE(filter ? "duplicates dropped, in steps" : "every record kept");
    RecordStore store;
    if (filter) {
      store.SetDuplicateWindow(kDefaultDuplicateWindowMillis);
    }
    for (const char* file : {"x.csv", "y.json"}) {
      RecordBatch batch(SourceInfo{SourceInfo::Kind::File, file});
      fill(batch);
      while (store.AppendSome(batch, 1)) {
      }
    }
    EXPECT_EQ(store.SourceFiles(), (std::vector<std::string>{"x.csv", "y.json"}));
    EXPECT_EQ(store.SourceCount(), 4U);  // two files, A and B
    if (filter) {
      EXPECT_EQ(names(store), (std::vector<std::string>{"A+B", "A"}));
    } else {
      EXPECT_EQ(names(store), (std::vector<std::string>{"A", "B", "A", "A", "B", "A"}));
    }
  }
}

}  // namespace
}  // namespace vornel
