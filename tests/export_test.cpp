#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

#include "common/atomic_file.hpp"
#include "export/exports.hpp"
#include "export/output_names.hpp"
#include "kiss/kiss_decoder.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::TestDecoder;

using testing::BeaconData28;
using testing::Frame;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Two beacons, the second one before any time stamp of its own file.
TestDecoder TwoRecords() {
  return TestDecoder(Frame("2026-12-12 20:41:10") + Frame(BeaconData28({0, 100, 127, 8, 4, 99, 0, 80}, 0)) +
                     Frame(BeaconData28({1, 0, 0, 255, 2, 0, 7, 61}, 86400)));
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputNames, ReplaceTheExtensionOfTheFileNameOnly) {
  struct Case {
    std::string log;
    std::string csv;
  };
  const std::vector<Case> cases = {
      {"/logs/beacon.kss", "/logs/beacon.csv"},
      {"/logs/beacon.2018.kss", "/logs/beacon.2018.csv"},
      {"/data.2018/beacon.kss", "/data.2018/beacon.csv"},
      {"/data.2018/beacon", "/data.2018/beacon.csv"},
      {"beacon.2018-01.kss", "beacon.2018-01.csv"},
      {"C:\\logs\\beacon.KSS", "C:\\logs\\beacon.csv"},
      {"/logs/.hidden", "/logs/.csv"},
      {"beacon", "beacon.csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputPathFor(c.log, ".csv"), c.csv) << c.log;
  }
  EXPECT_NE(OutputPathFor("beacon.2018-01.kss", ".csv"), OutputPathFor("beacon.2018-02.kss", ".csv"));
}

TEST(PadRight, WidensButNeverCuts) {
  EXPECT_EQ(PadRight("V", 4), "V   ");
  EXPECT_EQ(PadRight("", 3), "   ");
  EXPECT_EQ(PadRight("abcd", 4), "abcd");
  EXPECT_EQ(PadRight("no science measurement", 8), "no science measurement");
  EXPECT_EQ(PadRight("x", -1), "x");
}

TEST(CsvExport, WritesHeaderAndOneLinePerRecordWithCrLf) {
  TempFolder folder;
  const TestDecoder decoder = TwoRecords();
  const std::string log = folder / "beacon.2026.kss";
  const ExportOutcome outcome = ExportCsv(log, decoder.Records, DefaultChannelNames(), ",");
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.path, folder / "beacon.2026.csv");
  EXPECT_EQ(outcome.statusText, outcome.path + " has been written");
  EXPECT_EQ(ReadFile(outcome.path),
            "time;SU Mode;Batt Voltage;Batt Current;3V3 Bus Current;5V Bus Current;TRX Temperature;NULL;"
            "Battery Temperature;\r\n"
            "2026-12-12 20:41:10;0,0;8,0;0,0;200,0;100,0;9,8;0,0;5,0;\r\n"
            "2026-12-12 20:41:10;1,0;3,0;-1000,0;6375,0;50,0;-15,0;7,0;0,3;\r\n");
}

TEST(CsvExport, AnEmptyStoreGivesTheHeaderAloneAndNoLogGivesNoFile) {
  TempFolder folder;
  const RecordStore empty;
  const ExportOutcome outcome = ExportCsv(folder / "quiet.kss", empty, DefaultChannelNames(), ".");
  EXPECT_EQ(ReadFile(outcome.path), CsvHeaderLine(DefaultChannelNames()));

  const ExportOutcome none = ExportCsv("", empty, DefaultChannelNames(), ".");
  EXPECT_FALSE(none.written);
  EXPECT_EQ(none.statusText, "no input file");
  EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"quiet.csv"});
}

TEST(TlmExport, WritesTitleFramesAndTheSummaryOfTheValueFields) {
  TempFolder folder;
  const TestDecoder decoder = TwoRecords();
  const ChannelTexts values = {
      "no science measurement", "8.00", "0.00", "200.00", "100.00", "9.75", "0.00", "5.00"};
  const ExportOutcome outcome =
      ExportTlm(folder / "beacon.kss", decoder.Records, DefaultChannelNames(), DefaultChannelUnits(), values);
  ASSERT_TRUE(outcome.written) << outcome.statusText;
  EXPECT_EQ(outcome.statusText, folder / "beacon.tlm" + " has been written");
  std::string hex1;
  decoder.Records.AppendHexText(hex1, 1);
  std::string hex2;
  decoder.Records.AppendHexText(hex2, 2);
  const std::string expected =
      "VORNEL Telemetry Decoder   by the VORNEL ground team\r\n" + std::string(52, '=') + "\r\n\r\n" +
      "2026-12-12 20:41:10 | " + hex1 + "\r\n" + "2026-12-12 20:41:10 | " + hex2 + "\r\n\r\n" +
      "SU Mode             no science measurement           |  Batt Voltage        8.00    V   \r\n"
      "Batt Current        0.00    mA         |  3V3 Bus Current     200.00  mA  \r\n"
      "5V Bus Current      100.00  mA         |  TRX Temperature     9.75    C   \r\n"
      "NULL                0.00               |  Battery Temperature 5.00    C   \r\n";
  EXPECT_EQ(ReadFile(outcome.path), expected);
  EXPECT_EQ(hex1.size(), 56U);
}

TEST(TlmExport, ARecordWithoutReceptionTimeStartsWithTheBar) {
  TempFolder folder;
  const TestDecoder decoder(Frame(BeaconData28()));
  const ExportOutcome outcome = ExportTlm(folder / "a.kss", decoder.Records, DefaultChannelNames(),
                                          DefaultChannelUnits(), ChannelTexts{});
  const std::string text = ReadFile(outcome.path);
  EXPECT_NE(text.find("\r\n\r\n | " + decoder.Last.FrameHex + "\r\n\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nSU Mode" + std::string(13 + 8 + 10, ' ') + " |  Batt Voltage"), std::string::npos);
}

// A failed write reports the path and the reason and leaves the old file.
TEST(SafeWriting, FailuresKeepEarlierFilesAndLeaveNoDebris) {
  TempFolder folder;
  const TestDecoder decoder = TwoRecords();
  WriteFile(folder / "kept.csv", "earlier table");
  std::filesystem::create_directory(folder / "taken.csv");
  std::filesystem::create_directory(folder / "taken.tlm");

  struct Case {
    std::string name;
    std::string log;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing folder", folder / "missing/beacon.kss", testing::ErrorReason(ENOENT)},
      {"output is a folder", folder / "taken.kss", testing::ErrorReason(EISDIR)},
      {"log name is a folder path", folder / "nowhere/", testing::ErrorReason(ENOENT)},
  };
  for (const Case& c : cases) {
    for (const bool csv : {true, false}) {
      const ExportOutcome outcome = csv ? ExportCsv(c.log, decoder.Records, DefaultChannelNames(), ".")
                                        : ExportTlm(c.log, decoder.Records, DefaultChannelNames(),
                                                    DefaultChannelUnits(), ChannelTexts{});
      EXPECT_FALSE(outcome.written) << c.name;
      EXPECT_EQ(outcome.statusText, outcome.path + " could not be written: " + c.reason) << c.name;
      EXPECT_EQ(outcome.statusText.find("has been written"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadFile(folder / "kept.csv"), "earlier table");
  EXPECT_EQ(FilesIn(folder.path()), (std::vector<std::string>{"kept.csv", "taken.csv", "taken.tlm"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.csv"));
}

TEST(SafeWriting, ReplacesAnEarlierFileAndKeepsItsPermissions) {
  TempFolder folder;
  const std::string path = folder / "report.csv";
  WriteFile(path, "old");
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(WriteFileAtomically(path, "new contents"), "");
  EXPECT_EQ(ReadFile(path), "new contents");
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"report.csv"});
}

TEST(SafeWriting, AnAbandonedWriteRemovesItsTemporaryFile) {
  TempFolder folder;
  {
    AtomicFileWriter writer(folder / "half.csv");
    EXPECT_TRUE(writer.Write("part of a table"));
  }
  EXPECT_TRUE(FilesIn(folder.path()).empty());
}

}  // namespace
}  // namespace vornel
