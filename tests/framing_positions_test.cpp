// The reader looks at a log in pieces (the blocks it scans, the buffers it
// reads a file in). Frames, escapes and time stamps must read the same
// wherever the edges of those pieces fall.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kiss/kiss_decoder.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::Bytes;
using testing::Frame;
using testing::TestDecoder;

const std::string kFendByte = Bytes({0xC0});

struct ExpectedRecord {
  std::string data;  // the 28 bytes after the command byte, un-escaped
  std::string rxTime;
};

std::string DataOf(const TestDecoder& decoder, std::int32_t index) {
  const BeaconData& data = decoder.Records.Data(index);
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

void ExpectRecords(const TestDecoder& decoder, const std::vector<ExpectedRecord>& expected,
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

  const TestDecoder reference(body);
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
    const TestDecoder decoder(std::string(shift, '\xC0') + body);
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
    EXPECT_EQ(TestDecoder(Frame(stamp)).Kiss.RxTimeText(), stamp);
    for (std::size_t position = 0; position < length; ++position) {
      for (const int odd : {0x01, 0x1F, 0x7F, 0x80, 0xFF}) {
        std::string data = stamp;
        data[position] = static_cast<char>(odd);
        const TestDecoder decoder(Frame("1999-01-01") + Frame(data));
        EXPECT_EQ(decoder.Kiss.RxTimeText(), "1999-01-01")
            << length << " bytes, " << odd << " at " << position;
      }
    }
  }
}

TEST(FramingPositions, PrintableRunsFromBlankToTilde) {
  for (const std::string stamp : {" 2026-12-12", "~2026-12-12", "2026-12-12 ~", "2026-12-12  "}) {
    EXPECT_EQ(TestDecoder(Frame(stamp)).Kiss.RxTimeText(), stamp);
  }
}

TEST(FramingPositions, FrameBytesHoldEveryFrameWhateverItsLength) {
  const std::string longer = Frame(std::string(600, '\x77'));
  for (std::size_t length = 1; length <= 520; ++length) {
    std::string data;
    for (std::size_t i = 0; i + 1 < length; ++i) {
      data += static_cast<char>(1 + i % 100);
    }
    const TestDecoder decoder(longer + Frame(data));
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

  testing::TempFolder folder;
  const std::string path = folder / "pairs.kss";
  testing::WriteFile(path, log);
  TestDecoder fromFile;
  ASSERT_TRUE(fromFile.DecodeKissFile(path).complete());
  ExpectRecords(fromFile, expected, "from the file");
  const TestDecoder inMemory(log);
  EXPECT_EQ(fromFile.Last.FrameHex, inMemory.Last.FrameHex);
  EXPECT_EQ(fromFile.Last.FrameBytes, inMemory.Last.FrameBytes);
  EXPECT_EQ(fromFile.Kiss.RxTimeText(), inMemory.Kiss.RxTimeText());
}

}  // namespace
}  // namespace vornel
