// The kiss room: bytes to frames to beacons. The beacon layout, the framing
// and its escapes, time stamps, the state of the frame last read, and logs
// read in any pieces or from files (whole, cut off, huge, broken or missing):
// everything reads the same wherever the pieces the reader works in begin and
// end, and a file that cannot be read says why and changes nothing.
#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/kiss_framing.hpp"
#include "kiss/last_frame.hpp"
#include "kiss/log_reader.hpp"
#include "test_support.hpp"
#include "tools/log_generator.hpp"

namespace vornel {
namespace {

namespace fs = std::filesystem;
using testing::BeaconData28;
using testing::BeaconList;
using testing::BinaryStamp;
using testing::Bytes;
using testing::Frame;
using testing::KissTestDecoder;
using testing::RandomBytes;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;
using testing::WriteSparseFile;

// ---------------------------------------------------------------------------
// The beacon layout

TEST(ChannelTable, ConvertsRawBytesToEngineeringUnits) {
  struct Case {
    int channel;
    std::uint8_t raw;
    double expected;
  };
  const std::vector<Case> cases = {
      {0, 1, 1},      {1, 0, 3},       {1, 255, 15.75},
      {2, 127, 0},    {2, 0, -1000},   {2, 255, 1000.0 * 128 / 127},
      {3, 255, 6375}, {4, 255, 6375},  {4, 4, 100},
      {5, 60, 0},     {5, 0, -15},     {7, 60, 0},
      {7, 0, -15},    {7, 255, 48.75}, {6, 200, 200},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ChannelValue(c.channel, c.raw), c.expected) << "channel " << c.channel;
  }
  EXPECT_EQ(ChannelTable[3].name, "3V3 Bus Current");
  EXPECT_EQ(ChannelTable[6].unit, "");
}

TEST(ChannelTable, ValueFieldTextShowsTheModeInWords) {
  EXPECT_EQ(ValueFieldText(0, 0, "."), "no science measurement");
  EXPECT_EQ(ValueFieldText(0, 1, "."), "normal operation");
  EXPECT_EQ(ValueFieldText(0, 7, "."), "7");
  EXPECT_EQ(ValueFieldText(1, 3, "."), "3.00");
  EXPECT_EQ(ValueFieldText(5, -2.75, ","), "-2,75");
}

TEST(BeaconLayout, AddressBytesBecomeCharactersByHalvingToEven) {
  const std::vector<std::pair<int, int>> cases = {{0x82, 'A'}, {0x40, ' '}, {0x41, ' '}, {0x43, 34},
                                                  {0xFF, 128}, {0x00, 0},   {0x01, 0}};
  for (const auto& [byte, code] : cases) {
    EXPECT_EQ(static_cast<unsigned char>(AddressCharacter(static_cast<std::uint8_t>(byte))), code) << byte;
  }
}

// ---------------------------------------------------------------------------
// Framing

// Framing: every FEND ends the frame in progress, nothing is lost.
TEST(KissFraming, ReadsEveryFrameWhateverFendsSurroundIt) {
  const std::string beacon = BeaconData28();
  const std::string body = Bytes({0x00}) + beacon;  // command byte and data, no FENDs
  const std::string fend = Bytes({0xC0});
  struct Case {
    std::string name;
    std::string log;
    int records;
  };
  const std::vector<Case> cases = {
      {"two frames, doubled FEND between", fend + body + fend + fend + body + fend, 2},
      {"two frames sharing a FEND", fend + body + fend + body + fend, 2},
      {"three frames sharing FENDs", fend + body + fend + body + fend + body + fend, 3},
      {"two FENDs before the first frame", fend + fend + body + fend, 1},
      {"three FENDs before the first frame", fend + fend + fend + body + fend, 1},
      {"junk before the first FEND", "junk" + fend + body + fend + fend + body + fend, 2},
      {"junk between frames", fend + body + fend + "junk" + fend + body + fend, 2},
      {"no closing FEND at the end", fend + body, 1},
      {"no FEND at all", body, 0},
      {"only FENDs", std::string(1000, '\xC0'), 0},
      {"empty log", "", 0},
  };
  for (const Case& c : cases) {
    KissTestDecoder decoder(c.log);
    EXPECT_EQ(decoder.RecordCount(), c.records) << c.name;
  }
}

TEST(KissFraming, UnescapesInOnePass) {
  struct Case {
    std::string name;
    std::string escaped;    // the bytes between the FENDs, command byte included
    std::string unescaped;  // the frame after un-escaping
  };
  const std::vector<Case> cases = {
      {"FESC TFEND", Bytes({0x00, 0xDB, 0xDC, 0x41}), Bytes({0x00, 0xC0, 0x41})},
      {"FESC TFESC then TFEND", Bytes({0x00, 0xDB, 0xDD, 0xDC}), Bytes({0x00, 0xDB, 0xDC})},
      {"FESC before another byte", Bytes({0x00, 0xDB, 0x41}), Bytes({0x00, 0xDB, 0x41})},
      {"FESC FESC TFEND", Bytes({0x00, 0xDB, 0xDB, 0xDC}), Bytes({0x00, 0xDB, 0xC0})},
      {"FESC last", Bytes({0x00, 0x41, 0xDB}), Bytes({0x00, 0x41, 0xDB})},
  };
  for (const Case& c : cases) {
    for (const bool closed : {true, false}) {
      const std::string log = "\xC0" + c.escaped + (closed ? "\xC0" : "");
      KissTestDecoder decoder(log);
      std::string expectedHex;
      AppendHex(expectedHex, reinterpret_cast<const std::uint8_t*>(c.unescaped.data()) + 1,
                c.unescaped.size() - 1);
      EXPECT_EQ(decoder.Last.FrameHex, expectedHex) << c.name << (closed ? "" : " at the end of the log");
      EXPECT_EQ(decoder.Last.FrameLength, static_cast<std::int64_t>(c.unescaped.size())) << c.name;
    }
  }
}

TEST(KissFraming, AnEscapedFendInABeaconCountsAsOneByte) {
  std::array<std::uint8_t, 8> channels = {0xC0, 0xDB, 100, 8, 4, 100, 0, 80};
  const std::string log = Frame(BeaconData28(channels));
  EXPECT_EQ(log.size(), 2 + 1 + 28 + 2U);  // two bytes grew by escaping
  KissTestDecoder decoder(log);
  ASSERT_EQ(decoder.RecordCount(), 1);
  EXPECT_EQ(decoder.Records.ChannelByte(1, 0), 0xC0);
  EXPECT_EQ(decoder.Records.ChannelByte(1, 1), 0xDB);
}

TEST(KissFraming, OnlyTwentyNineByteFramesAreBeacons) {
  const std::string beacon = BeaconData28();
  for (const std::size_t length : {27U, 29U}) {
    KissTestDecoder decoder(Frame(std::string(beacon).substr(0, 27) + std::string(length - 27, 'x')));
    EXPECT_EQ(decoder.RecordCount(), 0) << length + 1 << " bytes";
    EXPECT_EQ(decoder.Last.FrameLength, static_cast<std::int64_t>(length + 1));
    EXPECT_EQ(decoder.Last.FrameHex.size(), 2 * length);
  }
}

TEST(KissFraming, FrameBytesZeroTheTwoEntriesPastTheFrameAndKeepTheRest) {
  std::string log = Frame(std::string(40, '\x11'));
  log += Frame(BeaconData28());
  KissTestDecoder decoder(log);
  EXPECT_EQ(decoder.Last.FrameLength, 29);
  EXPECT_EQ(decoder.Last.FrameBytes[28], 80);  // the last channel byte
  EXPECT_EQ(decoder.Last.FrameBytes[29], 0);
  EXPECT_EQ(decoder.Last.FrameBytes[30], 0);
  EXPECT_EQ(decoder.Last.FrameBytes[31], 0x11);  // left by the longer frame
  EXPECT_EQ(decoder.Last.FrameBytes[40], 0x11);
}

TEST(KissFraming, AFrameBeyondTheKeptLengthIsCountedAndSkipped) {
  std::string log = Frame(std::string(kMaxKeptFrameLength + 5000, '\x55'));
  const KissTestDecoder big(log);
  EXPECT_EQ(big.Last.FrameLength, static_cast<std::int64_t>(kMaxKeptFrameLength + 5001));
  EXPECT_EQ(big.RecordCount(), 0);
  log += Frame(BeaconData28());
  EXPECT_EQ(KissTestDecoder(log).RecordCount(), 1);
}

// ---------------------------------------------------------------------------
// A stream read in pieces of any size, as a socket delivers it

// Every frame the deframer hands out, whole.
class FrameRecorder final : public FrameSink {
 public:
  void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) override {
    frames.emplace_back(reinterpret_cast<const char*>(frame), kept);
    lengths.push_back(length);
  }
  std::vector<std::string> frames;
  std::vector<std::int64_t> lengths;
};

// A log with everything a split can fall into: text and binary stamps,
// escapes in the data and the command byte, junk before the first FEND,
// doubled FENDs, a frame longer than what is kept, a cut-off last frame.
std::string MixedLog() {
  std::string log = "junk before";
  log += Frame("2026-12-12 10:00:00");
  log += Frame(BeaconData28({0xC0, 0xDB, 3, 4, 5, 6, 7, 8}));
  log += Bytes({0xC0});
  log += BinaryStamp(1797069601250);
  log += Frame(BeaconData28({1, 2, 0xDB, 0xDC, 0xDD, 6, 7, 8}));
  log += Frame(std::string(kMaxKeptFrameLength + 10, '\x41'));
  log += Bytes({0xC0, 0xDB, 0xDD}) + BeaconData28() + Bytes({0xC0});
  LogGeneratorOptions options;
  options.beacons = 40;
  options.stamps = StampStyle::Binary;
  log += GenerateLog(options);
  const std::string last = Frame(BeaconData28({9, 9, 9, 9, 9, 9, 9, 9}));
  log += last.substr(0, last.size() - 1);
  return log;
}

// Piece lengths that cover the log.
using Splitter = std::vector<std::size_t> (*)(const std::string& log);

std::vector<std::size_t> Fixed(const std::string& log, std::size_t size) {
  return std::vector<std::size_t>(log.size() / size + 1, size);
}

// Cuts right after every position where `at` holds.
template <typename At>
std::vector<std::size_t> CutsWhere(const std::string& log, At at) {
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
       return CutsWhere(
           log, [](const std::string& l, std::size_t i) { return i + 1 < l.size() && l[i + 1] == '\xC0'; });
     }},
    {"inside every time stamp",
     [](const std::string& log) {
       // After the "2026-" of a text stamp and after the command byte of a binary one.
       return CutsWhere(log, [](const std::string& l, std::size_t i) {
         return (i >= 4 && l.compare(i - 4, 5, "2026-") == 0) ||
                (i >= 1 && l[i - 1] == '\xC0' && l[i] == '\x09');
       });
     }},
    {"empty pieces between", [](const std::string& log) {
       std::vector<std::size_t> pieces;
       for (std::size_t i = 0; i < log.size(); i += 5) {
         pieces.push_back(0);
         pieces.push_back(5);
       }
       return pieces;
     }}};

TEST(StreamSplits, AnySplitGivesTheFramesAndRecordsOfTheWholeRead) {
  for (const std::string& log : {MixedLog(), GenerateLog(LogGeneratorOptions{})}) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(log.data());
    FrameRecorder wholeFrames;
    KissDeframer wholeDeframer(wholeFrames);
    wholeDeframer.Push(bytes, log.size());
    wholeDeframer.Finish();
    const KissTestDecoder whole(log);
    ASSERT_GT(whole.RecordCount(), 40);

    for (const SplitCase& c : kSplits) {
      FrameRecorder frames;
      KissDeframer deframer(frames);
      KissTestDecoder decoder;
      std::size_t at = 0;
      for (const std::size_t piece : c.split(log)) {
        const std::size_t length = std::min(piece, log.size() - at);
        deframer.Push(bytes + at, length);
        decoder.Kiss.Push({bytes + at, length});
        at += length;
      }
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
  const std::string bytes = beacon + beacon.substr(0, 10);
  deframer.Push(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(deframer.InFrame());
  EXPECT_TRUE(deframer.Abandon());
  EXPECT_EQ(frames.frames.size(), 1U);
  // The next stream starts afresh: bytes before its first FEND are no frame.
  const std::string next = "tail" + beacon;
  deframer.Push(reinterpret_cast<const std::uint8_t*>(next.data()), next.size());
  EXPECT_FALSE(deframer.Abandon());
  EXPECT_EQ(frames.frames.size(), 2U);
  EXPECT_EQ(frames.frames[1], beacon.substr(1, 29));
}

// ---------------------------------------------------------------------------
// Framing positions: the reader looks at a log in pieces (the blocks it
// scans, the buffers it reads a file in). Frames, escapes and time stamps
// must read the same wherever the edges of those pieces fall.

const std::string kFendByte = Bytes({0xC0});

struct ExpectedRecord {
  std::string data;  // the 28 bytes after the command byte, un-escaped
  std::string rxTime;
};

std::string DataOf(const KissTestDecoder& decoder, std::int32_t index) {
  const BeaconData& data = decoder.Records.Data(index);
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

void ExpectRecords(const KissTestDecoder& decoder, const std::vector<ExpectedRecord>& expected,
                   const std::string& context) {
  ASSERT_EQ(decoder.RecordCount(), static_cast<std::int32_t>(expected.size())) << context;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i + 1);
    ASSERT_EQ(DataOf(decoder, index), expected[i].data) << context << ", record " << index;
    ASSERT_EQ(decoder.Records.RxTime(index), expected[i].rxTime) << context << ", record " << index;
  }
}

TEST(FramingPositions, EveryFrameReadsTheSameWhereverItStarts) {
  // Escapes at the start and at the end of the data.
  std::string escaped = BeaconData28({1, 100, 127, 8, 4, 100, 0xDB, 0xC0});
  escaped[0] = static_cast<char>(0xC0);
  const std::string plain = BeaconData28({1, 100, 127, 8, 4, 100, 0, 81});
  // FESC before another byte stays, so this frame is 29 bytes with FESC 0x41 in it.
  const std::string keptEscape = plain.substr(0, 26) + Bytes({0xDB, 0x41});
  std::string afterLong = plain;
  afterLong[27] = 0x55;
  std::string unfinished = plain;
  unfinished[27] = 0x66;

  std::string body;
  std::vector<ExpectedRecord> expected;
  body += Frame("2026-12-12 10:00:00");
  body += Frame(escaped);
  expected.push_back({escaped, "2026-12-12 10:00:00"});
  body += Frame(plain);
  expected.push_back({plain, "2026-12-12 10:00:00"});
  // Frames of two blocks and more, one whose only escape lies far before its
  // end and a shorter one without, then a beacon sharing its closing FEND.
  body += Frame(Bytes({0x11, 0xC0}) + std::string(150, '\x22'));
  body += Frame(std::string(100, '\x33'));
  body += Frame(afterLong).substr(1);
  expected.push_back({afterLong, "2026-12-12 10:00:00"});
  body += kFendByte + Bytes({0x00}) + keptEscape + kFendByte;
  expected.push_back({keptEscape, "2026-12-12 10:00:00"});
  // An escaped command byte: the escape right after the FEND.
  body += kFendByte + Bytes({0xDB, 0xDD}) + plain + kFendByte;
  expected.push_back({plain, "2026-12-12 10:00:00"});
  body += Frame("2026-12-12 10:00:05\r\n");
  // The log ends inside the last frame.
  const std::string last = Frame(unfinished);
  body += last.substr(0, last.size() - 1);
  expected.push_back({unfinished, "2026-12-12 10:00:05"});

  const KissTestDecoder reference(body);
  ExpectRecords(reference, expected, "no shift");
  EXPECT_EQ(reference.Last.FrameLength, 29);
  EXPECT_EQ(reference.Last.FrameHex.substr(54), "66");
  EXPECT_EQ(reference.Kiss.RxTimeText(), "2026-12-12 10:00:05");
  // The long frames (1 + 152 and 1 + 100 bytes) left their bytes above the
  // later, shorter ones, each with two entries of 0 past its end.
  EXPECT_EQ(reference.Last.FrameBytes[30], 0);
  EXPECT_EQ(reference.Last.FrameBytes[31], 0x33);
  EXPECT_EQ(reference.Last.FrameBytes[100], 0x33);
  EXPECT_EQ(reference.Last.FrameBytes[101], 0);
  EXPECT_EQ(reference.Last.FrameBytes[102], 0);
  EXPECT_EQ(reference.Last.FrameBytes[103], 0x22);
  EXPECT_EQ(reference.Last.FrameBytes[152], 0x22);
  EXPECT_EQ(reference.Last.FrameBytes[153], 0);

  // Leading FENDs only add empty frames, and move every other byte against
  // the edges of the blocks the reader scans.
  for (std::size_t shift = 1; shift <= 160; ++shift) {
    const std::string context = std::to_string(shift) + " FENDs before";
    const KissTestDecoder decoder(std::string(shift, '\xC0') + body);
    ExpectRecords(decoder, expected, context);
    EXPECT_EQ(decoder.Last.FrameHex, reference.Last.FrameHex) << context;
    EXPECT_EQ(decoder.Last.FrameBytes, reference.Last.FrameBytes) << context;
    EXPECT_EQ(decoder.Kiss.RxTimeText(), reference.Kiss.RxTimeText()) << context;
  }
}

TEST(FramingPositions, OneUnprintableByteAnywhereMakesATextNoStamp) {
  const std::string text = "2026-12-12 10:00:00 station QR1ABC, 73 de QR7XJ";
  for (std::size_t length = 4; length <= text.size(); ++length) {
    const std::string stamp = text.substr(0, length);
    EXPECT_EQ(KissTestDecoder(Frame(stamp)).Kiss.RxTimeText(), stamp);
    for (std::size_t position = 0; position < length; ++position) {
      for (const int odd : {0x01, 0x1F, 0x7F, 0x80, 0xFF}) {
        std::string data = stamp;
        data[position] = static_cast<char>(odd);
        const KissTestDecoder decoder(Frame("1999-01-01") + Frame(data));
        EXPECT_EQ(decoder.Kiss.RxTimeText(), "1999-01-01")
            << length << " bytes, " << odd << " at " << position;
      }
    }
  }
}

TEST(FramingPositions, PrintableRunsFromBlankToTilde) {
  for (const std::string stamp : {" 2026-12-12", "~2026-12-12", "2026-12-12 ~", "2026-12-12  "}) {
    EXPECT_EQ(KissTestDecoder(Frame(stamp)).Kiss.RxTimeText(), stamp);
  }
}

TEST(FramingPositions, FrameBytesHoldEveryFrameWhateverItsLength) {
  const std::string longer = Frame(std::string(600, '\x77'));
  for (std::size_t length = 1; length <= 520; ++length) {
    std::string data;
    for (std::size_t i = 0; i + 1 < length; ++i) {
      data += static_cast<char>(1 + i % 100);
    }
    const KissTestDecoder decoder(longer + Frame(data));
    ASSERT_EQ(decoder.Last.FrameLength, static_cast<std::int64_t>(length));
    for (std::size_t k = 1; k <= 512; ++k) {
      const double expected = k < length ? 1 + (k - 1) % 100 : (k <= length + 1 ? 0 : 0x77);
      ASSERT_EQ(decoder.Last.FrameBytes[k], expected) << "entry " << k << " after a frame of " << length;
    }
  }
}

TEST(FramingPositions, AFileReadsAsTheSameBytesInMemory) {
  // A time stamp and a beacon with two escaped bytes: 53 bytes a pair, a
  // prime, so over a log of some megabytes the edges of the reader's buffers
  // fall at every offset of a pair (inside an escape, on a FEND, ...).
  std::string log = kFendByte;
  std::vector<ExpectedRecord> expected;
  const int pairs = 300000;
  for (int i = 0; i < pairs; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-12-12 10:%02d:%02d", i / 60 % 60, i % 60);
    log += Frame(stamp).substr(1);
    const std::string data = BeaconData28(
        {0xC0, 0xDB, 5, static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 64 % 64), 0, 0, 7});
    log += Frame(data).substr(1);
    expected.push_back({data, stamp});
  }
  ASSERT_EQ(log.size(), 1 + 53U * pairs);

  TempFolder folder;
  const std::string path = folder / "pairs.kss";
  WriteFile(path, log);
  KissTestDecoder fromFile;
  ASSERT_TRUE(fromFile.DecodeKissFile(path).complete());
  ExpectRecords(fromFile, expected, "from the file");
  const KissTestDecoder inMemory(log);
  EXPECT_EQ(fromFile.Last.FrameHex, inMemory.Last.FrameHex);
  EXPECT_EQ(fromFile.Last.FrameBytes, inMemory.Last.FrameBytes);
  EXPECT_EQ(fromFile.Kiss.RxTimeText(), inMemory.Kiss.RxTimeText());
}

// ---------------------------------------------------------------------------
// Time stamps

TEST(TimeStamps, TextFramesWithAYearSetTheReceptionTime) {
  struct Case {
    std::string name;
    std::string stampData;  // after the command byte
    bool isStamp;
    std::string rxTimeText;
  };
  const std::vector<Case> cases = {
      {"2018 stamp", "2018-04-16 10:11:12", true, "2018-04-16 10:11:12"},
      {"2026 stamp", "2026-12-12 20:41:10", true, "2026-12-12 20:41:10"},
      {"1999 stamp", "1999-12-31 23:59:59", true, "1999-12-31 23:59:59"},
      {"trailing CR LF and NUL", "2026-01-02 03:04:05\r\n" + Bytes({0}), true, "2026-01-02 03:04:05"},
      {"longer text", "2026-01-02 03:04:05.123 UTC", true, "2026-01-02 03:04:05.123 UTC"},
      {"short text", "2026-01-02", true, "2026-01-02"},
      {"text without a year", "hello world", false, ""},
      {"year 2100", "2100-01-01 00:00:00", false, ""},
      {"binary data holding 201", Bytes({0x01, '2', '0', '1', '8', 0x99}), false, ""},
      {"control character inside", "2026-01-02\t03:04:05", false, ""},
      {"only line ends", "\r\n", false, ""},
  };
  for (const Case& c : cases) {
    KissTestDecoder decoder(Frame(c.stampData) + Frame(BeaconData28()));
    EXPECT_EQ(decoder.Kiss.RxTimeText(), c.rxTimeText) << c.name;
    ASSERT_EQ(decoder.RecordCount(), 1) << c.name;
    EXPECT_EQ(decoder.Records.RxTime(1), c.rxTimeText.substr(0, 19)) << c.name;
  }
}

TEST(TimeStamps, ATwentyNineByteStampIsNoBeacon) {
  const std::string text = "2026-12-12 20:41:10 station QR1AB";  // 33 characters
  KissTestDecoder decoder(Frame(text.substr(0, 28)));
  EXPECT_EQ(decoder.Last.FrameLength, 29);
  EXPECT_EQ(decoder.RecordCount(), 0);
  EXPECT_EQ(decoder.Kiss.RxTimeText(), text.substr(0, 28));
}

TEST(TimeStamps, BinaryStampsGiveUtcTimes) {
  auto binaryStamp = [](std::uint64_t milliseconds, std::uint8_t command) {
    std::string data;
    for (int shift = 56; shift >= 0; shift -= 8) {
      data += static_cast<char>(static_cast<std::uint8_t>(milliseconds >> static_cast<unsigned>(shift)));
    }
    return Frame(data, command);
  };
  struct Case {
    std::string name;
    std::string frame;
    std::string rxTimeText;
  };
  const std::vector<Case> cases = {
      {"port 0", binaryStamp(1797036070123ULL, 0x09), "2026-12-12 00:41:10"},
      {"port 1", binaryStamp(1797036070999ULL, 0x19), "2026-12-12 00:41:10"},
      {"epoch", binaryStamp(0, 0x09), "1970-01-01 00:00:00"},
      {"last second of 9999", binaryStamp(253402300799999ULL, 0x09), "9999-12-31 23:59:59"},
      {"beyond 9999", binaryStamp(253402300800000ULL, 0x09), "old"},
      {"other command", binaryStamp(1797036070123ULL, 0x08), "old"},
  };
  for (const Case& c : cases) {
    KissTestDecoder decoder(Frame("2001-01-01 00:00:00") + c.frame + Frame(BeaconData28()));
    const std::string expected = c.rxTimeText == "old" ? "2001-01-01 00:00:00" : c.rxTimeText;
    EXPECT_EQ(decoder.Kiss.RxTimeText(), expected) << c.name;
    ASSERT_EQ(decoder.RecordCount(), 1);
    EXPECT_EQ(decoder.Records.RxTime(1), expected) << c.name;
  }
}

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
    const KissTestDecoder decoder(c.stampFrame + Frame(BeaconData28()));
    ASSERT_EQ(decoder.RecordCount(), 1) << c.shown;
    EXPECT_EQ(decoder.Records.RxTime(1).view(), c.shown);
    EXPECT_EQ(decoder.Records.ReceptionMillis(1), c.millis) << c.shown;
  }
  const KissTestDecoder unstamped(Frame(BeaconData28()));
  EXPECT_EQ(unstamped.Records.RxTime(1).view(), "");
  EXPECT_EQ(unstamped.Records.ReceptionMillis(1), std::nullopt);
}

TEST(ReceptionTimes, ALiveLinkStampsTheNextFrameOrElseTheArrival) {
  BeaconList store;
  KissDecoder decoder(&store);
  std::int64_t now = 1797069600000;
  decoder.SetStampRule(StampRule::NextFrameOrArrival, [&now] { return now; });
  const std::string beacon = Frame(BeaconData28());
  const std::string foreign = Frame("not a beacon, 33 bytes of text..");
  // A stamp for the first beacon; the second has none and gets the clock;
  // a stamp used up by another station's frame does not reach the third.
  const std::string bytes = BinaryStamp(1797069000000) + beacon + beacon;
  decoder.Push({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  now += 5000;
  const std::string more = BinaryStamp(1797069001000) + foreign + beacon;
  decoder.Push({reinterpret_cast<const std::uint8_t*>(more.data()), more.size()});
  ASSERT_EQ(store.RecordCount(), 3);
  EXPECT_EQ(store.ReceptionMillis(1), 1797069000000);
  EXPECT_EQ(store.ReceptionMillis(2), 1797069600000);
  EXPECT_EQ(store.ReceptionMillis(3), 1797069605000);
  EXPECT_EQ(store.RxTime(3).view(), "2026-12-12 10:00:05");

  // Logs carry the stamp over, from frame to frame and file to file.
  KissTestDecoder logs;
  const std::string first = BinaryStamp(1797069000000) + beacon;
  logs.Decode(first);
  logs.Decode(beacon);
  EXPECT_EQ(logs.Records.ReceptionMillis(2), 1797069000000);
}

// A frame with its time beside it (a telemetry server's log) reads as that
// time in a binary stamp and the frame after it; a time no stamp can carry
// leaves the stamp in force.
TEST(ReceptionTimes, AFrameWithItsTimeReadsAsABinaryStampAndTheFrame) {
  struct Timed {
    std::string frame;  // un-escaped, command byte included
    std::int64_t millis;
  };
  const std::string beacon = std::string(1, '\0') + BeaconData28();
  const std::vector<Timed> frames = {
      {beacon, 1797069605250},
      {std::string(1, '\0') + "not a beacon, 33 bytes of text..", 1797069606000},
      {beacon, 0},
      {beacon, -1},               // before 1970: the stamp before stays
      {beacon, 253402300800000},  // past 9999 likewise
      {beacon, 1797069800000},
      {std::string(1, '\0') + "2026-12-12 10:00:05", 1797069900000},  // a text stamp itself
  };
  struct Reader {
    BeaconList records;
    KissDecoder decoder{&records};
  };
  Reader timed;
  Reader stamped;
  std::string bytes;
  for (const Timed& f : frames) {
    timed.decoder.PushTimedFrame({reinterpret_cast<const std::uint8_t*>(f.frame.data()), f.frame.size()},
                                 f.millis);
    if (f.millis >= 0 && f.millis < 253402300800000) {
      bytes += BinaryStamp(f.millis);
    }
    bytes += Frame(f.frame.substr(1));
  }
  stamped.decoder.DecodeKissBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(timed.records.RecordCount(), 5);
  ASSERT_EQ(stamped.records.RecordCount(), 5);
  const std::vector<std::optional<std::int64_t>> expected = {1797069605250, 0, 0, 0, 1797069800000};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(timed.records.ReceptionMillis(i), expected[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_EQ(stamped.records.ReceptionMillis(i), timed.records.ReceptionMillis(i)) << i;
    EXPECT_EQ(stamped.records.RxTime(i).view(), timed.records.RxTime(i).view()) << i;
  }
  EXPECT_EQ(timed.decoder.RxTimeText(), "2026-12-12 10:00:05");
}

// ---------------------------------------------------------------------------
// Log files

TEST(KissFile, ReadsEachFileWholeAndCarriesTheStampAcrossFiles) {
  const TempFolder folder;
  KissTestDecoder decoder;
  for (const std::string& log : testing::WriteStampedUnstampedAndEmptyLogs(folder)) {
    EXPECT_TRUE(decoder.DecodeKissFile(log).complete()) << log;
  }
  ASSERT_EQ(decoder.RecordCount(), 2);
  EXPECT_EQ(decoder.Records.RxTime(2), "2026-12-12 20:41:10");
}

TEST(KissFile, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
  TempFolder folder;
  KissTestDecoder decoder;
  const std::string missing = folder / "missing.kss";
  const DecodeFileResult result = decoder.DecodeKissFile(missing);
  EXPECT_FALSE(result.opened());
  EXPECT_EQ(result.outcome, DecodeFileResult::Outcome::NotOpened);
  EXPECT_EQ(result.message, "The following error with " + missing + " occured: \r\nError # 2\r\n" +
                                testing::ErrorReason(ENOENT));

  const DecodeFileResult folderResult = decoder.DecodeKissFile(folder.path().string());
  EXPECT_FALSE(folderResult.opened());
  EXPECT_NE(folderResult.message.find(testing::ErrorReason(EISDIR)), std::string::npos);
  EXPECT_EQ(decoder.RecordCount(), 0);
}

// Logs as they turn up at a ground station: missing, cut off, huge, binary.
// Each either decodes or ends with a message that names the file and the
// reason, and none touches a file that was already there.

constexpr const char* kStamp = "2026-12-12 20:41:10";
constexpr std::uint64_t kTwoGigabytes = std::uint64_t{1} << 31U;

constexpr int kAsInMemory = -1;  // as many records as the same bytes give in memory

struct LogCase {
  std::string name;
  std::function<std::string(const fs::path& folder)> make;  // writes the log, gives its path
  bool opened;
  bool complete;
  std::string reason;        // the failure the message names, empty when there is none
  int newRecords;            // records the log adds, or kAsInMemory
  std::int64_t frameLength;  // FrameLength afterwards (29 is left by the first log)
};

std::string Beacon() { return BeaconData28(); }

// A log of `count` beacons whose every data byte is escaped, after `header`
// bytes of junk, so escape pairs fall across every read boundary in one of
// the shifts.
std::string EscapedBeacons(std::size_t header, int count) {
  std::string log(header, 'x');
  for (int i = 0; i < count; ++i) {
    log += Frame(std::string(28, '\xC0'));
  }
  return log;
}

TEST(BadInput, LogsEitherDecodeOrSayWhyAndChangeNoFile) {
  const std::string beacon = Beacon();
  const std::vector<LogCase> cases = {
      {"missing log", [](const fs::path& f) { return (f / "missing.kss").string(); }, false, false,
       testing::ErrorReason(ENOENT), 0, 29},
      {"folder given as a log",
       [](const fs::path& f) {
         fs::create_directory(f / "logs.kss");
         return (f / "logs.kss").string();
       },
       false, false, testing::ErrorReason(EISDIR), 0, 29},
      {"empty file",
       [](const fs::path& f) {
         WriteFile(f / "empty.kss", "");
         return (f / "empty.kss").string();
       },
       true, true, "", 0, 29},
      {"4 MB of random bytes",
       [](const fs::path& f) {
         WriteFile(f / "noise.kss", RandomBytes(std::size_t{4} << 20U, 7));
         return (f / "noise.kss").string();
       },
       true, true, "", kAsInMemory, kAsInMemory},
      {"escape pairs across read boundaries",
       [](const fs::path& f) {
         WriteFile(f / "escaped.kss", EscapedBeacons(0, 20000));
         return (f / "escaped.kss").string();
       },
       true, true, "", 20000, 29},
      {"escape pairs across read boundaries, shifted by a byte",
       [](const fs::path& f) {
         WriteFile(f / "escaped.kss", EscapedBeacons(1, 20000));
         return (f / "escaped.kss").string();
       },
       true, true, "", 20000, 29},
      {"cut off inside a frame",
       [&](const fs::path& f) {
         WriteFile(f / "cut.kss", Frame(beacon) + "\xC0" + std::string(1, '\0') + beacon.substr(0, 20));
         return (f / "cut.kss").string();
       },
       true, true, "", 1, 21},
      {"cut off before the closing FEND of a beacon",
       [&](const fs::path& f) {
         WriteFile(f / "cut.kss", "\xC0" + std::string(1, '\0') + beacon);
         return (f / "cut.kss").string();
       },
       true, true, "", 1, 29},
      {"cut off inside an escape (the lone FESC counts as a byte)",
       [&](const fs::path& f) {
         WriteFile(f / "cut.kss", "\xC0" + std::string(1, '\0') + beacon.substr(0, 27) + "\xDB");
         return (f / "cut.kss").string();
       },
       true, true, "", 1, 29},
      {"frame of 40,001 bytes after a beacon",
       [&](const fs::path& f) {
         WriteFile(f / "long.kss", Frame(beacon) + Frame(std::string(40000, 'U')));
         return (f / "long.kss").string();
       },
       true, true, "", 1, 40001},
      {"frame of 200,001 bytes, beyond what is kept of a frame",
       [&](const fs::path& f) {
         WriteFile(f / "long.kss",
                   Frame(std::string(200000, '\xDB')) + Frame(beacon) + Frame(std::string(200000, 'U')));
         return (f / "long.kss").string();
       },
       true, true, "", 1, 200001},
      {"a million FENDs",
       [](const fs::path& f) {
         WriteFile(f / "fends.kss", std::string(1000000, '\xC0'));
         return (f / "fends.kss").string();
       },
       true, true, "", 0, 29},
      {"a million FENDs, then a beacon",
       [&](const fs::path& f) {
         WriteFile(f / "fends.kss", std::string(1000001, '\xC0') + std::string(1, '\0') + beacon + "\xC0");
         return (f / "fends.kss").string();
       },
       true, true, "", 1, 29},
      // One frame of two gigabytes of zeros between two beacons: only the
      // first 64 KiB of it are kept, and its length does not wrap.
      {"2 GB sparse file with a beacon at each end",
       [&](const fs::path& f) {
         WriteSparseFile(f / "sparse.kss", Frame(beacon), kTwoGigabytes, Frame(beacon));
         return (f / "sparse.kss").string();
       },
       true, true, "", 2, 29},
      // The kernel opens it but fails the first read.
      {"a file that fails to read after it opened",
       [](const fs::path&) { return std::string("/proc/self/mem"); }, true, false, testing::ErrorReason(EIO),
       0, 29},
  };

  const std::string first = Frame(kStamp) + Frame(beacon);
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteFile(folder / "first.kss", first);
    WriteFile(folder / "first.csv", "an earlier table");
    WriteFile(folder / "first.tlm", "an earlier report");
    const std::string path = c.make(folder.path());
    const auto filesBefore = Snapshot(folder.path());

    KissTestDecoder decoder;
    ASSERT_TRUE(decoder.DecodeKissFile(folder / "first.kss").complete());
    const DecodeFileResult result = decoder.DecodeKissFile(path);

    EXPECT_EQ(result.opened(), c.opened);
    EXPECT_EQ(result.complete(), c.complete);
    if (!c.opened) {
      // "Open Error": the path, the error number and the reason; nothing decoded.
      EXPECT_EQ(result.message, "The following error with " + path + " occured: \r\nError # " +
                                    std::to_string(result.errorNumber) + "\r\n" + c.reason);
      EXPECT_NE(result.errorNumber, 0);
      EXPECT_EQ(result.outcome, DecodeFileResult::Outcome::NotOpened);
    } else if (!c.complete) {
      EXPECT_EQ(result.message, path + " could not be read to its end: " + c.reason);
      EXPECT_EQ(result.outcome, DecodeFileResult::Outcome::ReadError);
    } else {
      EXPECT_EQ(result.message, "");
      EXPECT_EQ(result.outcome, DecodeFileResult::Outcome::Complete);
    }

    // The file reader, which reads in pieces, gives what the whole log
    // gives in memory (the 2 GB file aside).
    const bool small =
        path.rfind("/proc/", 0) != 0 && (!fs::is_regular_file(path) || fs::file_size(path) < (64U << 20U));
    if (c.opened && small) {
      KissTestDecoder memory(first);
      memory.Decode(ReadFile(path));
      ASSERT_EQ(decoder.RecordCount(), memory.RecordCount());
      for (std::int32_t i = 1; i <= memory.RecordCount(); ++i) {
        EXPECT_EQ(decoder.Records.Data(i), memory.Records.Data(i)) << "record " << i;
        EXPECT_EQ(decoder.Records.RxTime(i), memory.Records.RxTime(i)) << "record " << i;
      }
      EXPECT_EQ(decoder.Last.FrameLength, memory.Last.FrameLength);
      EXPECT_EQ(decoder.Last.FrameHex, memory.Last.FrameHex);
    }
    if (c.newRecords != kAsInMemory) {
      EXPECT_EQ(decoder.RecordCount(), 1 + c.newRecords);
    }
    if (c.frameLength != kAsInMemory) {
      EXPECT_EQ(decoder.Last.FrameLength, c.frameLength);
    }
    EXPECT_EQ(decoder.Kiss.RxTimeText(), kStamp);
    EXPECT_EQ(decoder.Records.RxTime(1), kStamp);
    EXPECT_EQ(Snapshot(folder.path()), filesBefore);
  }
}

}  // namespace
}  // namespace vornel
