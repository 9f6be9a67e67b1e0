// Repeats of one beacon dropped as they reach the record store: the rule the
// store shares with the merge of station logs, the sources each kept record
// was heard by, and a store that keeps every record with the filter off.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/record_store.hpp"
#include "store/same_beacon.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;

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
