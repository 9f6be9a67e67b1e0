// The export room: output names (the output guard), the CSV table and the
// TLM report, safe writing and output places that cannot be written, and logs of several
// stations merged into one (which frames are kept, in which order, with which
// reception time, and what the summaries and the report say).
#include <gtest/gtest.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/output_guard.hpp"
#include "export/exports.hpp"
#include "export/merge.hpp"
#include "kiss/kiss_decoder.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

namespace fs = std::filesystem;
using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Bytes;
using testing::FilesIn;
using testing::Frame;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::TestDecoder;
using testing::WriteFile;

// Two beacons, the second one before any time stamp of its own file.
TestDecoder TwoRecords() {
  // Both beacons follow the one text time-stamp frame, so the table test below shows both lines at
  // 20:41:10. The last argument of BeaconData28 differs (0 and 86400), so the two beacons are told
  // apart by it.
  return TestDecoder(Frame("2026-12-12 20:41:10") + Frame(BeaconData28({0, 100, 127, 8, 4, 99, 0, 80}, 0)) +
                     Frame(BeaconData28({1, 0, 0, 255, 2, 0, 7, 61}, 86400)));
}

// Only the extension of the last path part is swapped, whatever its case. Dots in folder names
// stay, and a name without an extension gets ".csv" appended. A name that is only a dot part, like
// ".hidden", loses all of it.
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
    // No inputs are listed, so no name is ever avoided and each case shows the plain suffix swap.
    EXPECT_EQ(OutputPathFor(c.log, ".csv", {}, IsCsvTableFile), c.csv) << c.log;
  }
  // A null kind test still gives two distinct names for logs that differ only inside a dotted
  // stem.
  EXPECT_NE(OutputPathFor("beacon.2018-01.kss", ".csv", {}, nullptr),
            OutputPathFor("beacon.2018-02.kss", ".csv", {}, nullptr));
}

// An output named like one of the inputs gets "-records" before its
// extension; any other keeps its usual name (other files there aside: no
// test of "ours" here). Inputs are compared as the file system resolves
// them, for a chosen name and for one the user gives alike.
TEST(OutputNames, NeverNameAnInput) {
  // Every name the cases use as an input or usual output is made as a real file, so resolving
  // paths through the file system can find it.
  TempFolder folder;
  for (const char* name : {"frames.csv", "frames.kss", "frames", "a.csv", "b.kss", "frames-records.csv",
                           "logs/frames.tlm", "logs.2018/frames.csv", "logs.2018/frames"}) {
    fs::create_directories((folder.path() / name).parent_path());
    WriteFile(folder.path() / name, "log");
  }
  // "linked.csv" points at "frames.csv", and "link" points at the temp folder itself. So
  // "link/frames.kss" and "frames.kss" resolve to the same file.
  fs::create_symlink(folder.path() / "frames.csv", folder.path() / "linked.csv");
  fs::create_directory_symlink(folder.path(), folder.path() / "link");
  struct Case {
    std::string what;
    std::string log;  // the last input
    std::string extension;
    std::vector<std::string> otherInputs;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"a log named .csv, CSV", "frames.csv", ".csv", {}, "frames-records.csv"},
      {"a log named .csv, TLM", "frames.csv", ".tlm", {}, "frames.tlm"},
      {"a log named .tlm in a folder, TLM", "logs/frames.tlm", ".tlm", {}, "logs/frames-records.tlm"},
      {"an earlier input is the usual name", "frames.kss", ".csv", {"frames.csv"}, "frames-records.csv"},
      {"spelt with ./", "frames.kss", ".csv", {"./frames.csv"}, "frames-records.csv"},
      {"spelt with ../", "frames.kss", ".csv", {"logs/../frames.csv"}, "frames-records.csv"},
      {"a link to the usual name", "frames.kss", ".csv", {"linked.csv"}, "frames-records.csv"},
      {"the usual name through a linked folder",
       "link/frames.kss",
       ".csv",
       {"frames.csv"},
       "link/frames-records.csv"},
      {"an earlier input named .csv, not the usual name", "b.kss", ".csv", {"a.csv"}, "b.csv"},
      {"the other name is an input too",
       "frames.csv",
       ".csv",
       {"frames-records.csv"},
       "frames-records-records.csv"},
      {"no extension", "frames", ".csv", {}, "frames.csv"},
      {"no extension, the usual name an input", "frames", ".csv", {"frames.csv"}, "frames-records.csv"},
      {"a folder with dots", "logs.2018/frames.csv", ".csv", {}, "logs.2018/frames-records.csv"},
      {"a folder with dots, no extension", "logs.2018/frames", ".csv", {}, "logs.2018/frames.csv"},
      {"nothing exists yet", "gone.kss", ".csv", {"new/../gone.csv"}, "gone-records.csv"},
  };
  // The other inputs come first and the log last, as the window passes them. Paths are made
  // absolute under the temp folder.
  for (const Case& c : cases) {
    std::vector<std::string> inputs;
    for (const std::string& input : c.otherInputs) {
      inputs.push_back(folder / input);
    }
    inputs.push_back(folder / c.log);
    EXPECT_EQ(OutputPathFor(folder / c.log, c.extension, inputs, nullptr), folder / c.output) << c.what;
    // The usual name given by the user is refused exactly where it is an input.
    const std::string usual = OutputPathFor(folder / c.log, c.extension, {}, nullptr);
    EXPECT_EQ(InputNamedBy(usual, inputs).has_value(), usual != folder / c.output) << c.what;
  }
  // A name too long for the system is the writer's failure to report, not
  // one more "-records".
  const std::string longLog = folder / (std::string(245, 'x') + ".kss");
  // The log and the "-alarms.csv" output differ, so even at 245 characters the result is just the
  // suffix swap. Any failure is left to the writer.
  EXPECT_EQ(OutputPathFor(longLog, "-alarms.csv", {longLog}, IsCsvTableFile),
            folder / (std::string(245, 'x') + "-alarms.csv"));
  // A path through the linked folder resolves to the listed input, and the input is returned as it
  // was given.
  EXPECT_EQ(InputNamedBy(folder / "link/frames.csv", {folder / "frames.csv"}), folder / "frames.csv");
  // An empty entry in the inputs matches nothing.
  EXPECT_EQ(InputNamedBy(folder / "frames.tlm", {folder / "frames.csv", ""}), std::nullopt);
}

// Writers x what is already at the name they choose: only the writer's own
// earlier output of that kind is replaced; an input, a file of another kind
// or of another program stays, and the output gets "-records". A folder
// stays the writer's failure. Each kind tells its own by its first line.
TEST(OutputNames, AChosenNameReplacesOnlyAnEarlierOutputOfItsKind) {
  // A first line that is the CSV header marks a table as ours. The report's first line is the
  // title. These two strings stand for earlier outputs of each kind.
  const std::string table = CsvHeaderLine(DefaultChannelNames()) + "2026-12-12 20:41:10;0.0;\r\n";
  const std::string report = std::string(kTlmTitle) + "\r\n====\r\n";
  struct Writer {
    const char* name;
    const char* extension;
    std::string ours;
    // The window's writers take the inputs from the store's sources.
    std::function<ExportOutcome(const std::string& log, const std::vector<std::string>& inputs,
                                const RecordStore& store)>
        write;
  };
  // Builds a streaming writer that enables only one kind: the first flag is the CSV table, the
  // second the TLM report. It appends one beacon with no time and returns the first outcome Finish
  // reports.
  const auto streamed = [](bool csv) {
    return [csv](const std::string& log, const std::vector<std::string>& inputs, const RecordStore&) {
      StreamingExport exporter(log, {csv, !csv, 1}, ".", inputs);
      exporter.AppendBeacon(reinterpret_cast<const std::uint8_t*>(BeaconData28().data()), StampInForce{});
      return exporter.Finish().front();
    };
  };
  const std::vector<Writer> writers = {
      {"CSV table", ".csv", table,
       [](const std::string& log, const std::vector<std::string>&, const RecordStore& store) {
         return ExportCsv(log, store, DefaultChannelNames(), ".");
       }},
      {"TLM report", ".tlm", report,
       [](const std::string& log, const std::vector<std::string>&, const RecordStore& store) {
         return ExportTlm(log, store, DefaultChannelNames(), DefaultChannelUnits(), ChannelTexts{});
       }},
      {"streamed CSV table", ".csv", table, streamed(true)},
      {"streamed TLM report", ".tlm", report, streamed(false)},
  };
  // What stands at the usual output name before writing. Empty and Folder both leave `before` as
  // "", but Folder makes a directory instead of a file.
  enum class There { Nothing, Input, Ours, OtherProgram, OtherKind, Empty, Folder };
  struct Case {
    const char* what;
    There there;
    bool replaced;  // else "-records" (or, for a folder, a failure)
  };
  // For a folder, `replaced` means the usual name is still chosen, and writing there then fails.
  const std::vector<Case> cases = {
      {"nothing there", There::Nothing, true},
      {"an input", There::Input, false},
      {"an earlier output of ours", There::Ours, true},
      {"a server's frame CSV", There::OtherProgram, false},
      {"our output of the other kind", There::OtherKind, false},
      {"an empty file", There::Empty, false},
      {"a folder", There::Folder, true},
  };
  // Each writer meets each case in a fresh temp folder, so no case sees another's files.
  for (const Writer& writer : writers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + ", " + c.what);
      const TempFolder folder;
      const std::string log = folder / "pass.kss";
      const std::string usual = folder / ("pass" + std::string(writer.extension));
      // The content of the other kind: a report when the writer makes tables, and a table
      // otherwise.
      const std::string other = writer.ours == table ? report : table;
      const std::string before = c.there == There::Input          ? "\xC0\x00log\xC0"
                                 : c.there == There::Ours         ? writer.ours
                                 : c.there == There::OtherProgram ? "2026-12-12 20:00:05|A0B1|OK1ABC\r\n"
                                 : c.there == There::OtherKind    ? other
                                                                  : "";
      if (c.there == There::Folder) {
        fs::create_directory(usual);
      } else if (c.there != There::Nothing) {
        WriteFile(usual, before);
      }
      // For There::Input the usual name is also an input, so it must be avoided even though its
      // bytes are not output of ours.
      std::vector<std::string> inputs = {log};
      if (c.there == There::Input) {
        inputs.push_back(usual);
      }
      RecordStore store;
      // Each input becomes a store source holding one beacon, because the window's writers take
      // their inputs from the store's sources.
      for (const std::string& input : inputs) {
        store.BeginSource(SourceInfo{SourceInfo::Kind::File, input});
        store.AppendBeacon(reinterpret_cast<const std::uint8_t*>(BeaconData28().data()), StampInForce{});
      }
      const ExportOutcome outcome = writer.write(log, inputs, store);
      const std::string chosen =
          c.replaced ? usual : folder / ("pass-records" + std::string(writer.extension));
      EXPECT_EQ(outcome.path, chosen);
      // Only the folder case fails to write. For every other case the status text is shown on
      // failure.
      EXPECT_EQ(outcome.written, c.there != There::Folder) << outcome.statusText;
      if (c.there == There::Folder) {
        EXPECT_TRUE(fs::is_directory(usual));
        continue;
      }
      EXPECT_EQ(outcome.statusText, chosen + " has been written");
      const std::string written = ReadFile(chosen);
      // The first five bytes are enough to tell the kind apart: "time;" for a table, or the start
      // of the title.
      EXPECT_EQ(written.substr(0, 5), writer.ours.substr(0, 5));
      // When "-records" was used, whatever stood at the usual name must be byte for byte as
      // before.
      if (!c.replaced) {
        EXPECT_EQ(ReadFile(usual), before);
      }
    }
  }
}

// The window's exports: the logs of the store (loaded since its last reset)
// and the current file are inputs, also where a log begins as an output of
// ours would.
TEST(OutputNames, ExportsOfAStoreNeverOverwriteItsLogs) {
  // The store's sources are the three "frames" files. Two of them begin like our own table and
  // report, but as inputs they must not be replaced.
  TempFolder folder;
  RecordStore store;
  const auto addLog = [&](const std::string& path) {
    store.BeginSource(SourceInfo{SourceInfo::Kind::File, path});
    store.AppendBeacon(reinterpret_cast<const std::uint8_t*>(BeaconData28().data()), StampInForce{});
  };
  const std::string table = CsvHeaderLine(DefaultChannelNames());
  const std::string report = std::string(kTlmTitle) + "\r\n";
  WriteFile(folder / "frames.csv", table);
  WriteFile(folder / "frames.tlm", report);
  WriteFile(folder / "frames.kss", "log");
  for (const char* name : {"frames.csv", "frames.tlm", "frames.kss"}) {
    addLog(folder / name);
  }
  const std::string current = folder / "frames.kss";
  // Both exports use frames.kss as the current file. The usual names frames.csv and frames.tlm are
  // both store sources, so the first export goes to "-records" names.
  const auto exportBoth = [&] {
    return std::pair{ExportCsv(current, store, DefaultChannelNames(), "."),
                     ExportTlm(current, store, DefaultChannelNames(), DefaultChannelUnits(), ChannelTexts{})};
  };
  auto [csv, tlm] = exportBoth();
  EXPECT_EQ(csv.statusText, folder / "frames-records.csv" + " has been written");
  EXPECT_EQ(tlm.statusText, folder / "frames-records.tlm" + " has been written");
  EXPECT_EQ(ReadFile(folder / "frames.csv"), table);
  EXPECT_EQ(ReadFile(folder / "frames.tlm"), report);

  // Reset forgets the earlier sources. Now frames.csv and frames.tlm are only earlier outputs of
  // ours, so the exports replace them.
  store.Reset();
  addLog(folder / "other.kss");
  std::tie(csv, tlm) = exportBoth();
  EXPECT_EQ(csv.path, folder / "frames.csv");
  EXPECT_EQ(tlm.path, folder / "frames.tlm");
  // The current file counts as an input even when the store does not list it. Exporting a table
  // beside frames.csv therefore writes frames-records.csv.
  EXPECT_EQ(ExportCsv(folder / "frames.csv", store, DefaultChannelNames(), ".").path,
            folder / "frames-records.csv");
}

// PadRight adds spaces up to the width and never shortens a value. A zero or negative width leaves
// the text as it is.
TEST(PadRight, WidensButNeverCuts) {
  EXPECT_EQ(PadRight("V", 4), "V   ");
  EXPECT_EQ(PadRight("", 3), "   ");
  EXPECT_EQ(PadRight("abcd", 4), "abcd");
  EXPECT_EQ(PadRight("no science measurement", 8), "no science measurement");
  EXPECT_EQ(PadRight("x", -1), "x");
}

// The last ExportCsv argument is the decimal separator, so values read "8,0". Fields stay
// ';'-separated, each line ends with ";\r\n", and each value has one decimal.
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

// A log that gave no record (or could not be read) leaves the store empty:
// an earlier table of that name stays.
TEST(CsvExport, AnEmptyStoreOrNoLogGivesNoFile) {
  // An earlier gone.csv stands at the usual name, and no export may touch or add to it.
  TempFolder folder;
  const std::string earlier = CsvHeaderLine(DefaultChannelNames()) + "2026-12-12 20:41:10;1.0;\r\n";
  WriteFile(folder / "gone.csv", earlier);
  const RecordStore empty;
  for (const bool csv : {true, false}) {
    const auto write = [&](const std::string& log) {
      return csv ? ExportCsv(log, empty, DefaultChannelNames(), ".")
                 : ExportTlm(log, empty, DefaultChannelNames(), DefaultChannelUnits(), ChannelTexts{});
    };
    // An empty store reports "no records to write" before writing anything. An empty log path
    // reports "no input file".
    const ExportOutcome none = write(folder / "gone.kss");
    EXPECT_FALSE(none.written);
    EXPECT_EQ(none.statusText, "no records to write");
    EXPECT_EQ(write("").statusText, "no input file");
  }
  EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"gone.csv"});
  EXPECT_EQ(ReadFile(folder / "gone.csv"), earlier);
}

// The values are given as texts, so the report shows them as passed. The units come from
// DefaultChannelUnits.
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
  // In the summary, the left name is padded to 20, the value to 8 and the unit to 10, then " |  ".
  // The right unit is padded to 4. "no science measurement" (22 characters) is not cut, so its
  // line runs longer: 20 + 22, then 10 spaces for an empty unit, then " |".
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

// A frame with no reception time is written as " | hex" with nothing before the bar.
TEST(TlmExport, ARecordWithoutReceptionTimeStartsWithTheBar) {
  TempFolder folder;
  const TestDecoder decoder(Frame(BeaconData28()));
  const ExportOutcome outcome = ExportTlm(folder / "a.kss", decoder.Records, DefaultChannelNames(),
                                          DefaultChannelUnits(), ChannelTexts{});
  const std::string text = ReadFile(outcome.path);
  EXPECT_NE(text.find("\r\n\r\n | " + decoder.Last.FrameHex + "\r\n\r\n"), std::string::npos);
  // With empty texts, "SU Mode" is padded to 20 (13 spaces), then 8 spaces stand for the value and
  // 10 for the unit before " |".
  EXPECT_NE(text.find("\r\nSU Mode" + std::string(13 + 8 + 10, ' ') + " |  Batt Voltage"), std::string::npos);
}

// A failed write reports the path and the reason and leaves the old file.
TEST(SafeWriting, FailuresKeepEarlierFilesAndLeaveNoDebris) {
  // kept.csv must survive untouched. taken.csv and taken.tlm are folders that sit at the usual
  // names for taken.kss.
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
  // "nowhere/" ends in a separator and names a folder that does not exist, so writing fails with
  // ENOENT.
  const std::vector<Case> cases = {
      {"missing folder", folder / "missing/beacon.kss", testing::ErrorReason(ENOENT)},
      {"output is a folder", folder / "taken.kss", testing::ErrorReason(EISDIR)},
      {"log name is a folder path", folder / "nowhere/", testing::ErrorReason(ENOENT)},
  };
  for (const Case& c : cases) {
    for (const bool csv : {true, false}) {
      // Each case is tried with both writers. The status must give the chosen path, then the
      // system's reason, and never the success text.
      const ExportOutcome outcome = csv ? ExportCsv(c.log, decoder.Records, DefaultChannelNames(), ".")
                                        : ExportTlm(c.log, decoder.Records, DefaultChannelNames(),
                                                    DefaultChannelUnits(), ChannelTexts{});
      EXPECT_FALSE(outcome.written) << c.name;
      EXPECT_EQ(outcome.statusText, outcome.path + " could not be written: " + c.reason) << c.name;
      EXPECT_EQ(outcome.statusText.find("has been written"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadFile(folder / "kept.csv"), "earlier table");
  // Only the files made by the setup remain, so a failed write leaves no temporary file behind.
  EXPECT_EQ(FilesIn(folder.path()), (std::vector<std::string>{"kept.csv", "taken.csv", "taken.tlm"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.csv"));
}

// ---------------------------------------------------------------------------
// Output places that cannot be written

// Whether a file can be created in `folder` (root can write almost anywhere).
bool CanCreateFileIn(const fs::path& folder) {
  // The "x" mode makes fopen fail if the probe already exists, so a leftover file of that name
  // reads as not writable. A successful probe is removed again.
  const fs::path probe = folder / ".vornel-write-probe";
  std::FILE* file = std::fopen(probe.c_str(), "wx");
  if (file == nullptr) {
    return false;
  }
  std::fclose(file);
  fs::remove(probe);
  return true;
}

// Each case prepares the folder itself and returns the log path. The writers then put their
// outputs beside it.
struct OutputCase {
  std::string name;
  std::function<std::string(const fs::path& folder)> prepare;  // gives the log beside which to write
  bool written;
  std::string reason;  // of a failure; empty: whatever the system says, as long as it says something
  std::function<void(const fs::path& folder)> alsoCheck = nullptr;
};

// Writes the CSV table and the TLM report beside the case's log and checks
// the outcome, the files, and that every earlier file is as it was.
void CheckOutputCase(const OutputCase& c, const fs::path& folder) {
  SCOPED_TRACE(c.name);
  WriteFile(folder / "earlier.csv", "an earlier table");
  WriteFile(folder / "earlier.tlm", "an earlier report");
  const std::string log = c.prepare(folder);
  auto filesBefore = Snapshot(folder);
  const TestDecoder decoder = TwoRecords();

  for (const bool csv : {true, false}) {
    const ExportOutcome outcome =
        csv ? ExportCsv(log, decoder.Records, DefaultChannelNames(), ".")
            : ExportTlm(log, decoder.Records, DefaultChannelNames(), DefaultChannelUnits(), ChannelTexts{});
    // The expected path is worked out with no inputs and with the kind test for each writer. An
    // earlier output of ours at the usual name is therefore replaced, not avoided.
    const std::string path =
        OutputPathFor(log, csv ? ".csv" : ".tlm", {}, csv ? IsCsvTableFile : IsTlmReportFile);
    EXPECT_EQ(outcome.path, path);
    EXPECT_EQ(outcome.written, c.written);
    if (c.written) {
      EXPECT_EQ(outcome.statusText, path + " has been written");
      const std::string text = ReadFile(path);
      EXPECT_EQ(text.substr(0, csv ? 5 : kTlmTitle.size()), csv ? "time;" : kTlmTitle);
      // The snapshot is updated to the new file in the form "size:content", keyed by relative
      // path, which the later comparison with Snapshot relies on.
      filesBefore[fs::relative(path, folder).string()] = std::to_string(text.size()) + ":" + text;
    } else {
      const std::string prefix = path + " could not be written: ";
      ASSERT_EQ(outcome.statusText.substr(0, prefix.size()), prefix);
      // An empty reason accepts any system text, as long as something follows the prefix.
      if (c.reason.empty()) {
        EXPECT_GT(outcome.statusText.size(), prefix.size());
      } else {
        EXPECT_EQ(outcome.statusText, prefix + c.reason);
      }
    }
  }
  // Earlier files as they were, and no half-written or temporary file.
  EXPECT_EQ(Snapshot(folder), filesBefore);
  if (c.alsoCheck) {
    c.alsoCheck(folder);
  }
}

TEST(BadInput, OutputsThatCannotBeWrittenSayWhyAndKeepEarlierFiles) {
  // Each case runs in its own temp folder, so one case's folders or read-only files never reach
  // another.
  const std::vector<OutputCase> cases = {
      {"output folder does not exist", [](const fs::path& f) { return (f / "gone" / "beacon.kss").string(); },
       false, testing::ErrorReason(ENOENT)},
      {"output path is a folder",
       [](const fs::path& f) {
         fs::create_directory(f / "beacon.csv");
         fs::create_directory(f / "beacon.tlm");
         return (f / "beacon.kss").string();
       },
       false, testing::ErrorReason(EISDIR)},
      // A read-only earlier output is replaced like any other: the new file
      // is put in its place by renaming, which asks the folder, not the file
      // (for root and for anyone else). It keeps its read-only mode.
      {"output file is read-only",
       [](const fs::path& f) {
         WriteFile(f / "beacon.csv", CsvHeaderLine(DefaultChannelNames()));
         WriteFile(f / "beacon.tlm", std::string(kTlmTitle) + "\r\n");
         for (const char* name : {"beacon.csv", "beacon.tlm"}) {
           // Both earlier outputs are made read-only for everyone before the writers run.
           fs::permissions(f / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }
         return (f / "beacon.kss").string();
       },
       true, "",
       [](const fs::path& f) {
         for (const char* name : {"beacon.csv", "beacon.tlm"}) {
           EXPECT_EQ(fs::status(f / name).permissions(),
                     fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }
       }},
  };
  for (const OutputCase& c : cases) {
    TempFolder folder;
    CheckOutputCase(c, folder.path());
  }
}

// A log that can be read in a folder nobody can write, not even root: it
// decodes, and both exports fail with the system's reason.
TEST(BadInput, ALogInAFolderNobodyCanWriteDecodesButCannotBeExported) {
  // /proc/version is used as a readable file in a folder even root cannot write. The test is
  // skipped where it is not a regular file or where the probe can create a file beside it.
  const fs::path log = "/proc/version";
  if (!fs::is_regular_file(log) || CanCreateFileIn(log.parent_path())) {
    GTEST_SKIP() << "no readable file in a folder that even root cannot write";
  }
  TestDecoder decoder;
  // The file opens and is read to its end, but it gives no records.
  const DecodeFileResult result = decoder.DecodeKissFile(log.string());
  EXPECT_TRUE(result.opened());
  EXPECT_TRUE(result.complete());
  EXPECT_EQ(decoder.RecordCount(), 0);

  TempFolder folder;
  // CheckOutputCase writes TwoRecords, not this decoder's records, beside the log. Both exports
  // must fail with some system reason.
  CheckOutputCase(
      {"log in a folder nobody can write", [&](const fs::path&) { return log.string(); }, false, ""},
      folder.path());
  EXPECT_FALSE(fs::exists(OutputPathFor(log.string(), ".csv", {}, IsCsvTableFile)));
}

// ---------------------------------------------------------------------------
// Logs of several stations merged into one

constexpr std::int64_t kSecond = 1000;
// Times are in milliseconds, so a day is 86,400,000.
constexpr std::int64_t kDay = 86400 * kSecond;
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
  // A frame of beacon length becomes "B" plus the on-board seconds read from its bytes after the
  // first. Any other frame becomes "F" plus its length.
  void OnDataFrame(const std::uint8_t* frame, std::size_t /*kept*/, std::int64_t length,
                   const StampInForce& stamp) override {
    std::string item = length == kBeaconFrameLength ? "B" + std::to_string(ObcSeconds(frame + 1))
                                                    : "F" + std::to_string(length);
    const std::optional<std::int64_t> millis = stamp.Stamp().Millis();
    // The reception time is written as seconds after kTen and cut to six characters. For 9900 ms,
    // "9.900000" becomes "9.9000", and the loop below trims it to "9.9". For two days,
    // "172800.000000" becomes "172800", which has no dot, so its zeros stay.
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

// The log's bytes go through a KissDecoder, and the sink collects one item per data frame in log
// order.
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

// The merged log is written atomically to a temp folder and read back before that folder goes
// away. Commit runs only when WriteLog succeeded. A report path, when given, gets the merge
// report.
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

// Inputs are named "log0", "log1" and so on, in the order given, with the station names. Merge
// runs once, after all of them are added.
LogMerger Merged(const std::vector<Station>& stations, std::int64_t window = kDefaultMergeWindowMillis) {
  LogMerger merger(window);
  for (std::size_t i = 0; i < stations.size(); ++i) {
    merger.AddBytes("log" + std::to_string(i), stations[i].name, stations[i].log);
  }
  merger.Merge();
  return merger;
}

// For each input, "duplicates" counts its beacons dropped as copies of a kept one, and "onlyHere"
// counts kept beacons heard by no other input. In the three-station case, c's B1 at 1.2 s is a
// copy of a's at 0, and b's B2 at 5.2 s and B3 at 10.1 s are copies of a's B2 at 5 s and c's B3 at
// 9.9 s. That gives a {0,0}, b {2,0} and c {1,1}.
TEST(Merge, KeepsEachBeaconOnceInOrderOfReceptionTime) {
  struct Case {
    const char* what;
    std::vector<Station> stations;
    std::vector<std::string> frames;  // of the merged log, as FramesOf reads them
    std::vector<std::pair<std::uint64_t, std::uint64_t>> duplicatesAndOnlyHere;  // per input
  };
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
  // Each case is checked twice: by the frames read back from the merged log, and by the per-input
  // counts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LogMerger merger = Merged(c.stations);
    EXPECT_EQ(FramesOf(MergedLog(merger)), c.frames);
    ASSERT_EQ(merger.inputs().size(), c.duplicatesAndOnlyHere.size());
    for (std::size_t i = 0; i < c.duplicatesAndOnlyHere.size(); ++i) {
      EXPECT_EQ(merger.inputs()[i].duplicates, c.duplicatesAndOnlyHere[i].first) << "input " << i;
      EXPECT_EQ(merger.inputs()[i].onlyHere, c.duplicatesAndOnlyHere[i].second) << "input " << i;
    }
  }
}

// The two loose bytes before the first frame form no frame and do not appear in the output.
// Untimed frames come first, written bare. Each timed frame then gets a binary stamp of its own,
// even when the time repeats, and the text stamp is turned into a binary one.
TEST(Merge, WritesUntimedFramesBareAndEveryOtherAfterABinaryStampOfItsOwn) {
  const std::string before = Bytes({0x01, 0x02});  // no frame
  const LogMerger merger =
      Merged({{"a", before + Frame("2026-12-12 10:00:00") + Beacon(1) + Foreign('y') + Beacon(7)},
              {"b", Beacon(9) + Frame(Bytes({0xC0, 0xDB}), 0x20)}});
  // Beacon(9) and b's second frame have no time. The five kept frames hold three beacons: 9, 1 and
  // 7.
  EXPECT_EQ(merger.UntimedFrames(), 2U);
  EXPECT_EQ(merger.KeptFrames(), 5U);
  EXPECT_EQ(merger.KeptBeacons(), 3U);
  EXPECT_EQ(MergedLog(merger), Beacon(9) + Frame(Bytes({0xC0, 0xDB}), 0x20) + BinaryStamp(kTen) + Beacon(1) +
                                   BinaryStamp(kTen) + Foreign('y') + BinaryStamp(kTen) + Beacon(7));
  EXPECT_EQ(merger.inputs()[0].frames, 3U);  // the time stamp aside
  EXPECT_EQ(merger.inputs()[0].beacons, 2U);
  EXPECT_EQ(merger.inputs()[1].frames, 2U);
}

// Copies exactly the window apart are still one beacon: 60 s apart with a 60,000 ms window gives
// one, and one millisecond less gives two. A zero window keeps both.
TEST(Merge, TheWindowIsTheLargestGapStillOneBeacon) {
  const std::vector<Station> stations = {{"a", BinaryStamp(kTen) + Beacon(1)},
                                         {"b", BinaryStamp(kTen + 60 * kSecond) + Beacon(1)}};
  EXPECT_EQ(Merged(stations, 60 * kSecond).KeptBeacons(), 1U);
  EXPECT_EQ(Merged(stations, 60 * kSecond - 1).KeptBeacons(), 2U);
  EXPECT_EQ(Merged(stations, 0).KeptBeacons(), 2U);
}

// Rows follow the kept beacons: untimed first, with empty reception time and spread. Stations are
// listed once each, earliest first. B1's spread is 4000 − 250 = 3750 ms, between south and north's
// second log. North's copy at 1500 ms falls in between. On-board seconds 1 read as 2000-01-01
// 00:00:01.
TEST(Merge, ReportNamesTheStationsAndTheSpreadOfEachKeptBeacon) {
  const TempFolder folder;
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
  // The overlong frame sits between the stamp and the beacon. The beacon after it still gets time
  // 0 and is the only frame kept.
  const LogMerger merger =
      Merged({{"a", BinaryStamp(kTen) + Frame(std::string(kMaxKeptFrameLength + 10, 'x')) + Beacon(1)}});
  EXPECT_EQ(merger.inputs()[0].tooLong, 1U);
  EXPECT_EQ(FramesOf(MergedLog(merger)), std::vector<std::string>{"B1@0"});
}

}  // namespace
}  // namespace vornel
