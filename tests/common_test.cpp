// The common room: hex and number texts, dates of the on-board clock, the
// order logs are read in, and files written whole or not at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/date_time.hpp"
#include "common/hex.hpp"
#include "common/log_order.hpp"
#include "common/number_format.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::FilesIn;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// HexToLong takes an optional 0x, 0X, &h or &H prefix and reads digits in either case. It stops at
// the first non-hex character, so "1G" gives 1 and "ZZ" gives 0. An empty text or a bare prefix
// gives 0.
TEST(HexConversions, HexToLongReadsPrefixesAndStopsAtTheFirstNonDigit) {
  // "80000000" is 2^31, one more than the largest int32. The expected result is 0, not a wrapped
  // negative number.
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
  // Round trip over all 256 byte values: every two-digit text ByteToHex produces reads back to the
  // same value.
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
  // Halves round away from zero: 0.25 becomes 0.3 and -0.25 becomes -0.3. 1.005 and 2.675 have no
  // exact binary form yet still round up, which the test name puts down to rounding on fifteen
  // digits. A negative value that rounds to zero prints "0.0" without a sign. The last separator
  // is several bytes long and must appear whole.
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

TEST(ObcTime, CountsSecondsFromTheYear2000) {
  struct Case {
    double seconds;
    std::string expected;
  };
  // Whole-day values print only the date. 5097600 s is 59 days, which lands on 2000-02-29, a leap
  // day. Values past 2147483647, up to 4294967295, still convert.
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
  // A value beyond the representable dates, or a fraction of a second, gives no date.
  EXPECT_FALSE(ObcTimeToDate(1e15).has_value());
  EXPECT_FALSE(ObcTimeToDate(0.5).has_value());
}

// Paths compare without regard to case, so "/Logs/z.kss" sorts after the "/logs/" paths. "A.kss"
// and "a.kss" are equal when case is ignored.
TEST(LogOrder, SortsPathsWithoutRegardToCase) {
  std::vector<std::string> paths = {"/logs/b.kss", "/logs/A.kss", "/logs/a.kss", "/logs/C.kss",
                                    "/Logs/z.kss"};
  SortLogPaths(paths);
  const std::vector<std::string> expected = {"/logs/A.kss", "/logs/a.kss", "/logs/b.kss", "/logs/C.kss",
                                             "/Logs/z.kss"};
  EXPECT_EQ(paths, expected);
}

// A day's recordings read in the order they were begun: the plain name
// first, then the second recorder's (named _2 now, -2 before), then the
// next day's. Other names keep their alphabetical order.
TEST(LogOrder, ADaysRecordingsReadPlainNameFirst) {
  std::vector<std::string> paths = {"/rx/vornel-2026-12-13.kss",
                                    "/rx/vornel-2026-12-12_2.kss",
                                    "/rx/VORNEL-2026-12-12-3.KSS",
                                    "/rx/vornel-2026-12-12-2.kss",
                                    "/rx/vornel-2026-12-12.kss",
                                    "/rx/vornel-2026-12-12-notes.kss",
                                    "/rx/vornel-2026-12-12-2.kss.bak",
                                    "/rx/Pass-B.kss",
                                    "/rx/Pass-B-alarms.kss"};
  // ".bak" and "-notes" are not numbered recordings, so they keep alphabetical order: '-' sorts
  // before '.'. The plain day name comes before its "-2", "_2" and "-3" siblings, and the
  // upper-case "-3" still counts as one of them.
  SortLogPaths(paths);
  const std::vector<std::string> expected = {
      "/rx/Pass-B-alarms.kss",           "/rx/Pass-B.kss",
      "/rx/vornel-2026-12-12-2.kss.bak", "/rx/vornel-2026-12-12-notes.kss",
      "/rx/vornel-2026-12-12.kss",       "/rx/vornel-2026-12-12-2.kss",
      "/rx/vornel-2026-12-12_2.kss",     "/rx/VORNEL-2026-12-12-3.KSS",
      "/rx/vornel-2026-12-13.kss"};
  EXPECT_EQ(paths, expected);
}

TEST(SafeWriting, ReplacesAnEarlierFileAndKeepsItsPermissions) {
  TempFolder folder;
  const std::string path = folder / "report.csv";
  WriteFile(path, "old");
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // An empty returned string means success. The old file's owner-only mode survives the
  // replacement, and no temporary file is left beside the report.
  EXPECT_EQ(WriteFileAtomically(path, "new contents"), "");
  EXPECT_EQ(ReadFile(path), "new contents");
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"report.csv"});
}

TEST(SafeWriting, AnAbandonedWriteRemovesItsTemporaryFile) {
  TempFolder folder;
  {
    // The writer goes out of scope without finishing. The check below expects its temporary file
    // to be gone and the target never to have been created.
    AtomicFileWriter writer(folder / "half.csv");
    EXPECT_TRUE(writer.Write("part of a table"));
  }
  EXPECT_TRUE(FilesIn(folder.path()).empty());
}

}  // namespace
}  // namespace vornel

// The UTC day a moment lies in, on both sides of 1970 and at its edges.
TEST(DateTime, UtcDayStartMillis) {
  // The day start is the floor of the moment. So -1 ms gives -86,400,000, the start of the
  // previous day, where truncation toward zero would give 0.
  const struct {
    std::int64_t millis;
    std::int64_t dayStart;
  } cases[] = {
      {1797249600250, 1797206400000},  // 2026-12-12 12:00:00.250
      {1797206400000, 1797206400000},  // its midnight
      {1797206399999, 1797120000000},  // the millisecond before
      {-1, -86400000},                 // 1969-12-31 23:59:59.999
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vornel::UtcDayStartMillis(c.millis), c.dayStart) << c.millis;
  }
}
