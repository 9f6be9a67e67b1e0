// The data path from bytes to the store: a stream read in any pieces, the
// time-stamp rules of logs and live links, typed reception times, and the
// chunked store with its batches, sources, ranges and observers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kiss/kiss_decoder.hpp"
#include "kiss/kiss_framing.hpp"
#include "store/frame_log.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Bytes;
using testing::Frame;
using testing::TestDecoder;

// Every frame the deframer hands out, whole.
class FrameRecorder final : public FrameSink {
 public:
  // Copies only the kept bytes and records the full length beside them, so a frame longer than
  // kMaxKeptFrameLength shows up as a short copy with a larger length.
  void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) override {
    frames.emplace_back(reinterpret_cast<const char*>(frame), kept);
    lengths.push_back(length);
  }
  // frames and lengths grow together, one entry each per frame, so index i in both describes the
  // same frame.
  std::vector<std::string> frames;
  std::vector<std::int64_t> lengths;
};

// A log with everything a split can fall into: text and binary stamps,
// escapes in the data and the command byte, junk before the first FEND,
// doubled FENDs, a frame longer than what is kept, a cut-off last frame.
std::string MixedLog() {
  // Bytes before the first FEND must yield no frame.
  std::string log = "junk before";
  log += Frame("2026-12-12 10:00:00");
  // Beacon data holding FEND and FESC values, which the framing must escape and the deframer
  // restore.
  log += Frame(BeaconData28({0xC0, 0xDB, 3, 4, 5, 6, 7, 8}));
  // A lone extra FEND, giving two FENDs in a row.
  log += Bytes({0xC0});
  log += BinaryStamp(1797069601250);
  log += Frame(BeaconData28({1, 2, 0xDB, 0xDC, 0xDD, 6, 7, 8}));
  // Ten bytes longer than the deframer keeps, so the kept copy and the full length differ.
  log += Frame(std::string(kMaxKeptFrameLength + 10, '\x41'));
  // An escape sequence where the command byte stands, then a beacon.
  log += Bytes({0xC0, 0xDB, 0xDD}) + BeaconData28() + Bytes({0xC0});
  LogGeneratorOptions options;
  options.beacons = 40;
  options.stamps = StampStyle::Binary;
  // Forty generated beacons with binary stamps, enough for the record count asserted below.
  log += GenerateLog(options);
  const std::string last = Frame(BeaconData28({9, 9, 9, 9, 9, 9, 9, 9}));
  // Drops the closing FEND of the final frame, leaving it cut off at the end of the log.
  log += last.substr(0, last.size() - 1);
  return log;
}

// Piece lengths that cover the log.
using Splitter = std::vector<std::size_t> (*)(const std::string& log);

// Returns log.size() / size + 1 pieces, which can overrun the log: a 10-byte log cut in fours
// gives three pieces, 12 bytes, and the reader clips the last piece to 2.
std::vector<std::size_t> Fixed(const std::string& log, std::size_t size) {
  return std::vector<std::size_t>(log.size() / size + 1, size);
}

// Cuts right after every position where `at` holds.
template <typename At>
std::vector<std::size_t> CutsWhere(const std::string& log, At at) {
  // Example: with at true only at index 2 of a 5-byte log, the pieces are 3 and 2; if it holds at
  // the last byte, the final piece is 0, an empty push.
  std::vector<std::size_t> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (at(log, i)) {
      pieces.push_back(i + 1 - start);
      start = i + 1;
    }
  }
  pieces.push_back(log.size() - start);
  return pieces;
}

struct SplitCase {
  const char* name;
  Splitter split;
};

const std::vector<SplitCase> kSplits = {
    {"one byte", [](const std::string& log) { return Fixed(log, 1); }},
    {"two bytes", [](const std::string& log) { return Fixed(log, 2); }},
    {"random sizes",
     [](const std::string& log) {
       // A fixed seed, so each run cuts the log the same way; pieces of 1 to 300 bytes are added
       // until the log is covered, and the reader clips the last one.
       std::mt19937 random(7);
       std::vector<std::size_t> pieces;
       for (std::size_t covered = 0; covered < log.size();) {
         pieces.push_back(1 + random() % 300);
         covered += pieces.back();
       }
       return pieces;
     }},
    {"inside every escape",
     [](const std::string& log) {
       return CutsWhere(log, [](const std::string& l, std::size_t i) { return l[i] == '\xDB'; });
     }},
    {"at every FEND",
     [](const std::string& log) {
       return CutsWhere(log, [](const std::string& l, std::size_t i) { return l[i] == '\xC0'; });
     }},
    {"just before every FEND",
     [](const std::string& log) {
       // i + 1 < l.size() keeps the look-ahead inside the string.
       return CutsWhere(
           log, [](const std::string& l, std::size_t i) { return i + 1 < l.size() && l[i + 1] == '\xC0'; });
     }},
    {"inside every time stamp",
     [](const std::string& log) {
       // After the "2026-" of a text stamp and after the command byte of a binary one.
       return CutsWhere(log, [](const std::string& l, std::size_t i) {
         // i >= 4 keeps compare from starting before the log. The second test cuts after the
         // binary stamp's command byte, recognised as the byte right after a FEND.
         return (i >= 4 && l.compare(i - 4, 5, "2026-") == 0) ||
                (i >= 1 && l[i - 1] == '\xC0' && l[i] == '\x09');
       });
     }},
    {"empty pieces between", [](const std::string& log) {
       // A zero-length push before every five bytes; the readers must accept empty pieces without
       // effect.
       std::vector<std::size_t> pieces;
       for (std::size_t i = 0; i < log.size(); i += 5) {
         pieces.push_back(0);
         pieces.push_back(5);
       }
       return pieces;
     }}};

TEST(StreamSplits, AnySplitGivesTheFramesAndRecordsOfTheWholeRead) {
  // Both the mixed log and a default generated log are cut every way.
  for (const std::string& log : {MixedLog(), GenerateLog(LogGeneratorOptions{})}) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(log.data());
    FrameRecorder wholeFrames;
    KissDeframer wholeDeframer(wholeFrames);
    // One push of the whole log gives the reference frames and records that each split must match.
    wholeDeframer.Push(bytes, log.size());
    wholeDeframer.Finish();
    const TestDecoder whole(log);
    // More than 40 records, so the comparison covers the generated beacons and not an empty
    // result.
    ASSERT_GT(whole.RecordCount(), 40);

    for (const SplitCase& c : kSplits) {
      FrameRecorder frames;
      KissDeframer deframer(frames);
      TestDecoder decoder;
      std::size_t at = 0;
      for (const std::size_t piece : c.split(log)) {
        // Clips pieces that overrun the log, since splitters may cover more than its size.
        const std::size_t length = std::min(piece, log.size() - at);
        deframer.Push(bytes + at, length);
        // The deframer and the decoder get identical pieces, so both stream readers are tested on
        // the same cuts.
        decoder.Kiss.Push({bytes + at, length});
        at += length;
      }
      // The splitter must cover the whole log, or the comparison would test a shorter stream.
      ASSERT_EQ(at, log.size()) << c.name;
      deframer.Finish();
      decoder.Kiss.Finish();
      EXPECT_EQ(frames.frames, wholeFrames.frames) << c.name;
      EXPECT_EQ(frames.lengths, wholeFrames.lengths) << c.name;
      ASSERT_EQ(decoder.RecordCount(), whole.RecordCount()) << c.name;
      for (std::int32_t i = 1; i <= whole.RecordCount(); ++i) {
        ASSERT_EQ(decoder.Records.Data(i), whole.Records.Data(i)) << c.name << ", record " << i;
        ASSERT_EQ(decoder.Records.RxTime(i).view(), whole.Records.RxTime(i).view())
            << c.name << ", record " << i;
        ASSERT_EQ(decoder.Records.ReceptionMillis(i), whole.Records.ReceptionMillis(i)) << c.name;
      }
      EXPECT_EQ(decoder.Last.FrameHex, whole.Last.FrameHex) << c.name;
      EXPECT_EQ(decoder.Last.FrameBytes, whole.Last.FrameBytes) << c.name;
      EXPECT_EQ(decoder.Last.FrameLength, whole.Last.FrameLength) << c.name;
      EXPECT_EQ(decoder.Kiss.RxTimeText(), whole.Kiss.RxTimeText()) << c.name;
    }
  }
}

TEST(StreamSplits, AFrameCutOffByTheEndOfALinkIsDroppedNotDecoded) {
  FrameRecorder frames;
  KissDeframer deframer(frames);
  const std::string beacon = Frame(BeaconData28());
  // A whole beacon, then only its first 10 bytes, so the stream ends inside a frame.
  const std::string bytes = beacon + beacon.substr(0, 10);
  deframer.Push(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // InFrame is true while a frame is open. Abandon drops that frame and returns true for it, so
  // only the whole beacon reached the recorder.
  EXPECT_TRUE(deframer.InFrame());
  EXPECT_TRUE(deframer.Abandon());
  EXPECT_EQ(frames.frames.size(), 1U);
  // The next stream starts afresh: bytes before its first FEND are no frame.
  const std::string next = "tail" + beacon;
  deframer.Push(reinterpret_cast<const std::uint8_t*>(next.data()), next.size());
  // The beacon closed with its FEND, so nothing was left open to abandon.
  EXPECT_FALSE(deframer.Abandon());
  EXPECT_EQ(frames.frames.size(), 2U);
  // The recorded frame is the 29 bytes after the opening FEND, without the closing one; "tail"
  // produced nothing.
  EXPECT_EQ(frames.frames[1], beacon.substr(1, 29));
}

// Worked cases: an ISO stamp is shown to seconds but keeps its .250 in the millis. Text after a
// valid stamp is ignored. Text before one is shown as its first 19 characters, with no millis. An
// impossible day is shown as written, with no millis. A binary stamp is formatted to seconds,
// while the millis keep 999.
TEST(ReceptionTimes, TextAndBinaryStampsGiveTypedTimes) {
  struct Case {
    std::string stampFrame;
    std::string shown;
    std::optional<std::int64_t> millis;
  };
  const std::vector<Case> cases = {
      {Frame("2026-12-12 10:00:05"), "2026-12-12 10:00:05", 1797069605000},
      {Frame("2026-12-12T10:00:05.250Z"), "2026-12-12T10:00:05", 1797069605250},
      {Frame("2026-12-12 10:00:05 QR7XJ"), "2026-12-12 10:00:05", 1797069605000},
      {Frame("received 2026-12-12 10:00"), "received 2026-12-12", std::nullopt},
      {Frame("2026-02-30 10:00:05"), "2026-02-30 10:00:05", std::nullopt},  // no such day
      {BinaryStamp(1797069605999), "2026-12-12 10:00:05", 1797069605999},
      {BinaryStamp(0), "1970-01-01 00:00:00", 0},
  };
  for (const Case& c : cases) {
    // The stamp frame is not itself a record; only the beacon after it counts, hence exactly one
    // record.
    const TestDecoder decoder(c.stampFrame + Frame(BeaconData28()));
    ASSERT_EQ(decoder.RecordCount(), 1) << c.shown;
    EXPECT_EQ(decoder.Records.RxTime(1).view(), c.shown);
    EXPECT_EQ(decoder.Records.ReceptionMillis(1), c.millis) << c.shown;
  }
  // Without any stamp, the shown text is empty and no millis are known.
  const TestDecoder unstamped(Frame(BeaconData28()));
  EXPECT_EQ(unstamped.Records.RxTime(1).view(), "");
  EXPECT_EQ(unstamped.Records.ReceptionMillis(1), std::nullopt);
}

TEST(ReceptionTimes, ALiveLinkStampsTheNextFrameOrElseTheArrival) {
  RecordStore store;
  KissDecoder decoder(&store);
  // Clock value read through the lambda below; it is captured by reference, so advancing now
  // changes later arrival times.
  std::int64_t now = 1797069600000;
  decoder.SetStampRule(StampRule::NextFrameOrArrival, [&now] { return now; });
  const std::string beacon = Frame(BeaconData28());
  const std::string foreign = Frame("not a beacon, 33 bytes of text..");
  // A stamp for the first beacon; the second has none and gets the clock;
  // a stamp used up by another station's frame does not reach the third.
  const std::string bytes = BinaryStamp(1797069000000) + beacon + beacon;
  decoder.Push({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  // Record 1 took the stamp, and record 2 took the clock as it was. After this 5000 ms step, the
  // new stamp is used up by the foreign frame, so record 3 gets the clock, 5000 ms later than
  // record 2.
  now += 5000;
  const std::string more = BinaryStamp(1797069001000) + foreign + beacon;
  decoder.Push({reinterpret_cast<const std::uint8_t*>(more.data()), more.size()});
  ASSERT_EQ(store.RecordCount(), 3);
  EXPECT_EQ(store.ReceptionMillis(1), 1797069000000);
  EXPECT_EQ(store.ReceptionMillis(2), 1797069600000);
  EXPECT_EQ(store.ReceptionMillis(3), 1797069605000);
  // The shown text of a clock-stamped record is made from the clock's millis.
  EXPECT_EQ(store.RxTime(3).view(), "2026-12-12 10:00:05");

  // Logs carry the stamp over, from frame to frame and file to file.
  TestDecoder logs;
  const std::string first = BinaryStamp(1797069000000) + beacon;
  logs.Decode(first);
  // This piece has no stamp of its own, yet record 2 keeps the stamp from the first piece.
  logs.Decode(beacon);
  EXPECT_EQ(logs.Records.ReceptionMillis(2), 1797069000000);
}

// Records of a store, read back one by one against what was appended.
class Appended final : public StoreObserver {
 public:
  // Each append reports its first and last record numbers. A reset is recorded as (0, 0), which no
  // append can give, since records start at 1.
  void RecordsAppended(std::int32_t first, std::int32_t last) override { notices.emplace_back(first, last); }
  void StoreReset() override { notices.emplace_back(0, 0); }
  std::vector<std::pair<std::int32_t, std::int32_t>> notices;
};

// Byte k of record n is (31n + 7k + n/256) mod 256, a fixed pattern that a stored record can be
// compared against; record 0, for example, holds 7k.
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
  // Live beacons get serials from 1000001 upward, above any n / 10 + 1 used by the batch records.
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
    // Each round adds two sources, the batch as 2b and the live link as 2b + 1; the assert on live
    // shows that even the empty batch takes an id.
    const SourceId batchSource = static_cast<SourceId>(2 * b);
    expectedSource.insert(expectedSource.end(), batchSizes[b], batchSource);
    // An empty batch appends no records, so no notice is checked for it.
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
    // A single record is announced as a range from and to its own number.
    ASSERT_EQ(observer.notices.back(), std::make_pair(store.RecordCount(), store.RecordCount()));
  }
  ASSERT_EQ(store.RecordCount(), static_cast<std::int32_t>(expected.size()));
  for (std::int32_t i = 1; i <= store.RecordCount(); ++i) {
    const auto at = static_cast<std::size_t>(i - 1);
    ASSERT_EQ(store.Data(i), expected[at]) << i;
    ASSERT_EQ(store.ReceptionMillis(i), expectedMillis[at]) << i;
    ASSERT_EQ(store.Source(i), expectedSource[at]) << i;
  }
  // Source 1 is the live link begun in the first round, after batch 0 took source 0.
  EXPECT_EQ(store.SourceOf(1).name, "127.0.0.1:8001");
  // A number past the last record throws instead of reading beyond the chunks.
  EXPECT_THROW((void)store.Data(store.RecordCount() + 1), std::out_of_range);

  // Channel ranges from the block summaries agree with a plain scan.
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    // first is in 1..count and last in first..count, so every range is non-empty and inside the
    // store.
    const auto first = static_cast<std::int32_t>(1 + random() % static_cast<unsigned>(store.RecordCount()));
    const auto last =
        first + static_cast<std::int32_t>(random() % static_cast<unsigned>(store.RecordCount() - first + 1));
    const int channel = static_cast<int>(random() % kChannelCount);
    // Starts at the extremes, so the scan's minimum and maximum come only from bytes in the range.
    std::uint8_t low = 0xFF;
    std::uint8_t high = 0;
    for (std::int32_t i = first; i <= last; ++i) {
      low = std::min(low, store.ChannelByte(i, channel));
      high = std::max(high, store.ChannelByte(i, channel));
    }
    // RawRange must give the same low and high as the record-by-record scan.
    ASSERT_EQ(store.RawRange(channel, first, last), std::make_pair(low, high)) << first << " to " << last;
  }

  store.Reset();
  EXPECT_EQ(observer.notices.back(), std::make_pair(0, 0));
  EXPECT_EQ(store.RecordCount(), 0);
  // The observer, declared after the store, is destroyed first, so it is removed while it still
  // exists.
  store.RemoveObserver(&observer);
}

// A live link hands its beacons over in many batches: they stay one source,
// also with a file's records between them, until the store is reset.
TEST(RecordStoreChunks, ContinuedBatchesJoinTheirSourceWhileTheStoreHoldsIt) {
  RecordStore store;
  const SourceInfo link{SourceInfo::Kind::LiveLink, "127.0.0.1:8001"};
  // Builds a live-link batch of beacons first to first + count - 1; when given an id, the batch
  // asks to continue that source.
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
  // Still joins the session, although a file batch came between.
  EXPECT_EQ(store.Append(batchOf(session, 5, 1)), session);
  // Only two sources: the link session and the file.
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
  // The empty first.kss batch took source 0, so id 0 no longer names the link; the batch does not
  // join it and opens source 1 with the link's details.
  const SourceId again = store.Append(batchOf(SourceId{0}, 0, 1));
  EXPECT_EQ(again, 1U);
  EXPECT_EQ(store.SourceOf(again), link);
}

// The frame log keeps its lines through a reset: both beacons appear, although the store now holds
// only the second.
TEST(RecordStoreChunks, TheFrameLogOutlivesAReset) {
  RecordStore store;
  const FrameLog frameLog(store);
  store.Append(NumberedBeacon(1));
  store.Reset();
  store.Append(NumberedBeacon(2));
  std::string hex1;
  std::string hex2;
  // After the reset, record 1 of the store is beacon 2, so its hex is taken here.
  store.AppendHexText(hex2, 1);
  TestDecoder other;
  other.Records.Append(NumberedBeacon(1));
  // A separate decoder's store supplies the hex of beacon 1, which the reset store no longer
  // holds.
  other.Records.AppendHexText(hex1, 1);
  // Each line starts with 29, then " | " and the hex, and ends with CR LF.
  EXPECT_EQ(frameLog.Text(), "29 | " + hex1 + "\r\n29 | " + hex2 + "\r\n");
  EXPECT_EQ(frameLog.LineCount(), 2U);
}

}  // namespace
}  // namespace vornel
