#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <vector>

#include "common/date_time.hpp"
#include "common/hex.hpp"
#include "common/log_order.hpp"
#include "common/number_format.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "store/frame_log.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::Bytes;
using testing::Frame;
using testing::TestDecoder;

TEST(HexConversions, HexToLongReadsPrefixesAndStopsAtTheFirstNonDigit) {
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"", 0},
      {"0x", 0},
      {"&H", 0},
      {"0x1f", 31},
      {"0X1F", 31},
      {"&h1F", 31},
      {"&H1F", 31},
      {"1F", 31},
      {"FF", 255},
      {"1G", 1},
      {"ZZ", 0},
      {"00", 0},
      {"7FFFFFFF", 2147483647},
      {"80000000", 0},  // does not fit: no value
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(HexToLong(text), expected) << text;
  }
}

TEST(HexConversions, ByteToHexIsAlwaysTwoUpperCaseDigits) {
  EXPECT_EQ(ByteToHex(0), "00");
  EXPECT_EQ(ByteToHex(15), "0F");
  EXPECT_EQ(ByteToHex(16), "10");
  EXPECT_EQ(ByteToHex(255), "FF");
  for (int value = 0; value < 256; ++value) {
    EXPECT_EQ(HexToLong(ByteToHex(static_cast<std::uint8_t>(value))), value);
  }
}

TEST(NumberFormat, RoundsHalvesAwayFromZeroOnFifteenDigits) {
  struct Case {
    double value;
    int decimals;
    std::string separator;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {3.05, 1, ".", "3.1"},
      {0.25, 1, ".", "0.3"},
      {-0.25, 1, ".", "-0.3"},
      {6375, 1, ".", "6375.0"},
      {3, 2, ".", "3.00"},
      {1234.5, 2, ".", "1234.50"},
      {-1000, 2, ".", "-1000.00"},
      {3, 2, ",", "3,00"},
      {3.05, 1, ",", "3,1"},
      {-2.75, 2, ".", "-2.75"},
      {9.96, 1, ".", "10.0"},
      {99.95, 1, ".", "100.0"},
      {0.05, 1, ".", "0.1"},
      {0.04, 1, ".", "0.0"},
      {-0.04, 1, ".", "0.0"},
      {0, 1, ".", "0.0"},
      {1007.8740157480315, 2, ".", "1007.87"},
      {-7.874015748031496, 1, ".", "-7.9"},
      {1.005, 2, ".", "1.01"},
      {2.675, 2, ".", "2.68"},
      {123456789.25, 1, ".", "123456789.3"},
      {1e20, 1, ".", "100000000000000000000.0"},
      {0.5, 0, ".", "1"},
      {255, 0, ".", "255"},
      {7.5, 1, "\xD9\xAB",
       "7\xD9\xAB"
       "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals, c.separator), c.expected) << c.value << " with " << c.decimals;
  }
}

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

TEST(ObcTime, CountsSecondsFromTheYear2000) {
  struct Case {
    double seconds;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "2000-01-01"},
      {1, "2000-01-01 00:00:01"},
      {86400, "2000-01-02"},
      {5097600, "2000-02-29"},  // leap day
      {2147483647, "2068-01-19 03:14:07"},
      {2147483648.0, "2068-01-19 03:14:08"},
      {4294967295.0, "2136-02-07 06:28:15"},
  };
  for (const Case& c : cases) {
    const auto date = ObcTimeToDate(c.seconds);
    ASSERT_TRUE(date.has_value()) << c.seconds;
    EXPECT_EQ(FormatGeneralDate(*date), c.expected);
  }
  EXPECT_FALSE(ObcTimeToDate(1e15).has_value());
  EXPECT_FALSE(ObcTimeToDate(0.5).has_value());
}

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

TEST(RecordStore, AddressBytesBecomeCharactersByHalvingToEven) {
  const std::vector<std::pair<int, int>> cases = {{0x82, 'A'}, {0x40, ' '}, {0x41, ' '}, {0x43, 34},
                                                  {0xFF, 128}, {0x00, 0},   {0x01, 0}};
  for (const auto& [byte, code] : cases) {
    EXPECT_EQ(static_cast<unsigned char>(AddressCharacter(static_cast<std::uint8_t>(byte))), code) << byte;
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
    TestDecoder decoder(c.log);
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
      TestDecoder decoder(log);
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
  TestDecoder decoder(log);
  ASSERT_EQ(decoder.RecordCount(), 1);
  EXPECT_EQ(decoder.Records.ChannelByte(1, 0), 0xC0);
  EXPECT_EQ(decoder.Records.ChannelByte(1, 1), 0xDB);
}

TEST(KissFraming, OnlyTwentyNineByteFramesAreBeacons) {
  const std::string beacon = BeaconData28();
  for (const std::size_t length : {27U, 29U}) {
    TestDecoder decoder(Frame(std::string(beacon).substr(0, 27) + std::string(length - 27, 'x')));
    EXPECT_EQ(decoder.RecordCount(), 0) << length + 1 << " bytes";
    EXPECT_EQ(decoder.Last.FrameLength, static_cast<std::int64_t>(length + 1));
    EXPECT_EQ(decoder.Last.FrameHex.size(), 2 * length);
  }
}

TEST(KissFraming, FrameBytesZeroTheTwoEntriesPastTheFrameAndKeepTheRest) {
  std::string log = Frame(std::string(40, '\x11'));
  log += Frame(BeaconData28());
  TestDecoder decoder(log);
  EXPECT_EQ(decoder.Last.FrameLength, 29);
  EXPECT_EQ(decoder.Last.FrameBytes[28], 80);  // the last channel byte
  EXPECT_EQ(decoder.Last.FrameBytes[29], 0);
  EXPECT_EQ(decoder.Last.FrameBytes[30], 0);
  EXPECT_EQ(decoder.Last.FrameBytes[31], 0x11);  // left by the longer frame
  EXPECT_EQ(decoder.Last.FrameBytes[40], 0x11);
}

TEST(KissFraming, AFrameBeyondTheKeptLengthIsCountedAndSkipped) {
  std::string log = Frame(std::string(kMaxKeptFrameLength + 5000, '\x55'));
  const TestDecoder big(log);
  EXPECT_EQ(big.Last.FrameLength, static_cast<std::int64_t>(kMaxKeptFrameLength + 5001));
  EXPECT_EQ(big.RecordCount(), 0);
  log += Frame(BeaconData28());
  EXPECT_EQ(TestDecoder(log).RecordCount(), 1);
}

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
    TestDecoder decoder(Frame(c.stampData) + Frame(BeaconData28()));
    EXPECT_EQ(decoder.Kiss.RxTimeText(), c.rxTimeText) << c.name;
    ASSERT_EQ(decoder.RecordCount(), 1) << c.name;
    EXPECT_EQ(decoder.Records.RxTime(1), c.rxTimeText.substr(0, 19)) << c.name;
  }
}

TEST(TimeStamps, ATwentyNineByteStampIsNoBeacon) {
  const std::string text = "2026-12-12 20:41:10 station QR1AB";  // 33 characters
  TestDecoder decoder(Frame(text.substr(0, 28)));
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
    TestDecoder decoder(Frame("2001-01-01 00:00:00") + c.frame + Frame(BeaconData28()));
    const std::string expected = c.rxTimeText == "old" ? "2001-01-01 00:00:00" : c.rxTimeText;
    EXPECT_EQ(decoder.Kiss.RxTimeText(), expected) << c.name;
    ASSERT_EQ(decoder.RecordCount(), 1);
    EXPECT_EQ(decoder.Records.RxTime(1), expected) << c.name;
  }
}

TEST(KissFile, ReadsEachFileWholeAndCarriesTheStampAcrossFiles) {
  testing::TempFolder folder;
  testing::WriteFile(folder / "a.kss", Frame("2026-12-12 20:41:10") + Frame(BeaconData28()));
  testing::WriteFile(folder / "b.kss", Frame(BeaconData28()));
  testing::WriteFile(folder / "empty.kss", "");
  TestDecoder decoder;
  const FrameLog frameLog(decoder.Records);
  EXPECT_TRUE(decoder.DecodeKissFile(folder / "a.kss").complete());
  EXPECT_TRUE(decoder.DecodeKissFile(folder / "b.kss").complete());
  EXPECT_TRUE(decoder.DecodeKissFile(folder / "empty.kss").complete());
  ASSERT_EQ(decoder.RecordCount(), 2);
  EXPECT_EQ(decoder.Records.RxTime(2), "2026-12-12 20:41:10");
  const std::string logLine = "29 | " + decoder.Last.FrameHex + "\r\n";
  EXPECT_EQ(frameLog.Text(), logLine + logLine);
}

TEST(KissFile, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
  testing::TempFolder folder;
  TestDecoder decoder;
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

TEST(LogOrder, SortsPathsWithoutRegardToCase) {
  std::vector<std::string> paths = {"/logs/b.kss", "/logs/A.kss", "/logs/a.kss", "/logs/C.kss",
                                    "/Logs/z.kss"};
  SortLogPaths(paths);
  const std::vector<std::string> expected = {"/logs/A.kss", "/logs/a.kss", "/logs/b.kss", "/logs/C.kss",
                                             "/Logs/z.kss"};
  EXPECT_EQ(paths, expected);
}

TEST(LogGenerator, IsDeterministicAndDecodesToEveryBeacon) {
  for (const StampStyle style : {StampStyle::Text, StampStyle::Binary, StampStyle::None}) {
    LogGeneratorOptions options;
    options.beacons = 500;
    options.stamps = style;
    const std::string log = GenerateLog(options);
    EXPECT_EQ(log, GenerateLog(options));
    TestDecoder decoder(log);
    ASSERT_EQ(decoder.RecordCount(), 500);
    if (style == StampStyle::None) {
      EXPECT_EQ(decoder.Records.RxTime(500), "");
    } else {
      EXPECT_EQ(decoder.Records.RxTime(1), "2026-12-12 00:00:00");
    }
    EXPECT_EQ(decoder.Records.Route(1), "QR7XJ  -> CQ    ");
  }
}

}  // namespace
}  // namespace vornel
