// The tools room: vornel-export, vornel-genlog and vornel-merge as a user or a script runs
// them (the files they write, compared whole, what they print, and their exit status), and
// the log generator behind them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "test_support.hpp"
#include "tools/log_generator.hpp"

namespace vornel {
namespace {

namespace fs = std::filesystem;
using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Bytes;
using testing::ErrorReason;
using testing::FilesIn;
using testing::Frame;
using testing::ReadFile;
using testing::TempFolder;
using testing::TimedFrame;
using testing::TimedFrames;
using testing::WriteFile;

// VORNEL_WINDOWS_TOOLS names the folder of the Windows build's .exe files:
// the same tests then run those under wine (VORNEL_WINE, default wine64).
// VORNEL_CROSS_TOOLS names the folder of another Linux build's programs (the
// arm64 build), run through VORNEL_CROSS_RUNNER (qemu-aarch64 -L ...), words
// separated by blanks.
std::string EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}
const std::string kWindowsTools = EnvironmentText("VORNEL_WINDOWS_TOOLS");
const std::string kCrossTools = EnvironmentText("VORNEL_CROSS_TOOLS");
bool OnWindows() { return !kWindowsTools.empty(); }
std::string Tool(const std::string& name, const std::string& nativePath) {
  if (OnWindows()) {
    return kWindowsTools + "/" + name + ".exe";
  }
  return kCrossTools.empty() ? nativePath : kCrossTools + "/" + name;
}

const std::string kExport = Tool("vornel-export", VORNEL_EXPORT_PATH);
const std::string kGenlog = Tool("vornel-genlog", VORNEL_GENLOG_PATH);
const std::string kMerge = Tool("vornel-merge", VORNEL_MERGE_PATH);
const fs::path kFixtures = fs::path(VORNEL_FIXTURES_DIR) / "export";
const std::string kSample = VORNEL_SAMPLE_PATH;

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Windows console text: every line ends in CR LF. Returns it with LF ends.
std::string FromCrLfLines(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines += '\n';
      ++i;
      continue;
    }
    EXPECT_FALSE(text[i] == '\n') << "a line without CR LF in:\n" << text;
    lines += text[i];
  }
  return lines;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Runs `program` through the shell with `setup` (shell commands, such as
// limits) before it and the environment `environment` (numbers in the C
// locale unless a test says otherwise).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& environment = "LC_ALL=C", const std::string& setup = "") {
  const TempFolder streams;
  std::vector<std::string> words = {"env", environment};
  if (OnWindows()) {
    const std::string wine = EnvironmentText("VORNEL_WINE");
    words.push_back(Quoted(wine.empty() ? "wine64" : wine));
  } else if (!kCrossTools.empty()) {
    std::istringstream runner(EnvironmentText("VORNEL_CROSS_RUNNER"));
    for (std::string word; runner >> word;) {
      words.push_back(Quoted(word));
    }
  }
  words.push_back(Quoted(program));
  for (const std::string& argument : arguments) {
    words.push_back(Quoted(argument));
  }
  words.push_back(">" + Quoted(streams / "out"));
  words.push_back("2>" + Quoted(streams / "err"));
  std::string command = setup;
  for (const std::string& word : words) {
    command += word;
    command += ' ';
  }
  RunResult result;
  // A client dropped by wine's server is wine's failure, not the program's:
  // such a run is made again, a few times at most.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int status = std::system(command.c_str());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(streams / "out");
    result.err = ReadFile(streams / "err");
    if (!OnWindows() || result.err.find("wine client error") == std::string::npos) {
      break;
    }
  }
  if (OnWindows()) {
    result.out = FromCrLfLines(result.out);
    result.err = FromCrLfLines(result.err);
  }
  return result;
}

// Two logs of one pass, written as a receiving station writes them. The
// first beacon comes before any time stamp; the channel bytes give the
// values where rounding and signs matter (3.05, -0.25, 0.25, -1000, 6375).
void WritePassLogs(const fs::path& folder) {
  std::string a = Bytes({0x00, 0x11});  // bytes before the first FEND
  a += Frame(BeaconData28({0, 1, 0, 255, 0, 59, 0, 61}, 0));
  a += Frame("2026-12-12 10:00:00\r\n");
  a += Frame(BeaconData28({1, 100, 255, 8, 4, 100, 0, 80}, 0x00C0DB01));  // escaped clock bytes
  a += Frame(Bytes({0x82, 0xA0, 0xA4, 0xA6, 0x40, 0x40, 0x60, 0x03, 0xF0}) + "=4807.38N/01131.00E-");
  a += Frame("2026-12-12 10:00:05 QR7XJ ok");  // a 29-byte time stamp, no beacon
  a += Frame(BeaconData28({2, 0, 127, 0, 255, 255, 7, 0}, 86400));
  WriteFile(folder / "pass-a.kss", a);

  // Binary time stamp (port 1, 2026-12-12 10:20:00.250 UTC), two beacons
  // sharing a FEND, the last one cut off at the end of the file.
  std::string stamp;
  for (int shift = 56; shift >= 0; shift -= 8) {
    stamp += static_cast<char>(static_cast<std::uint8_t>(1797070800250ULL >> static_cast<unsigned>(shift)));
  }
  std::string b = Frame(stamp, 0x19);
  b += Frame(BeaconData28({1, 80, 200, 12, 6, 120, 0, 110}, 900000000));
  b += Frame(BeaconData28({0, 81, 201, 13, 7, 121, 0, 111}, 900000005)).substr(1);
  const std::string last = Frame(BeaconData28({1, 82, 202, 14, 8, 122, 0, 112}, 900000010));
  b += last.substr(0, last.size() - 1);
  WriteFile(folder / "Pass-B.kss", b);
}

std::string Expected(const std::string& name) { return ReadFile(kFixtures / name); }

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { WritePassLogs(folder_.path()); }

  [[nodiscard]] std::string Log(const std::string& name) const { return folder_ / name; }
  [[nodiscard]] std::string Output(const std::string& name) const { return ReadFile(folder_.path() / name); }
  [[nodiscard]] std::vector<std::string> Files() const { return FilesIn(folder_.path()); }
  [[nodiscard]] RunResult Export(std::vector<std::string> options,
                                 const std::string& environment = "LC_ALL=C",
                                 const std::string& setup = "") const {
    // Given in reverse order of their names: read as Pass-B after pass-a all the same.
    options.push_back(Log("Pass-B.kss"));
    options.push_back(Log("pass-a.kss"));
    return RunProgram(kExport, options, environment, setup);
  }

  const std::vector<std::string> logsOnly_ = {"Pass-B.kss", "pass-a.kss"};
  TempFolder folder_;
};

TEST_F(ExportTest, WritesBothFilesForTheLogsInNameOrderNamedAfterTheLast) {
  const RunResult run = Export({});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Log("Pass-B.csv") + " has been written\n" + Log("Pass-B.tlm") + " has been written\n");
  EXPECT_EQ(Output("Pass-B.csv"), Expected("Pass-B.csv"));
  EXPECT_EQ(Output("Pass-B.tlm"), Expected("Pass-B.tlm"));
  const std::vector<std::string> written = {"Pass-B.csv", "Pass-B.kss", "Pass-B.tlm", "pass-a.kss"};
  EXPECT_EQ(Files(), written);  // nothing named after the first log, no temporary file left
}

TEST_F(ExportTest, WritesTheFilesItIsAskedFor) {
  struct Case {
    std::vector<std::string> options;
    bool csv;
    bool tlm;
  };
  const std::vector<Case> cases = {
      {{"--csv"}, true, false},
      {{"--tlm"}, false, true},
      {{"--tlm", "--csv"}, true, true},
  };
  for (const Case& c : cases) {
    std::string context;
    for (const std::string& option : c.options) {
      context += option + ' ';
    }
    fs::remove(folder_.path() / "Pass-B.csv");
    fs::remove(folder_.path() / "Pass-B.tlm");
    const RunResult run = Export(c.options);
    EXPECT_EQ(run.exitCode, 0) << context << ": " << run.err;
    EXPECT_EQ(fs::exists(folder_.path() / "Pass-B.csv"), c.csv) << context;
    EXPECT_EQ(fs::exists(folder_.path() / "Pass-B.tlm"), c.tlm) << context;
    if (c.csv) {
      EXPECT_EQ(Output("Pass-B.csv"), Expected("Pass-B.csv")) << context;
    }
    if (c.tlm) {
      EXPECT_EQ(Output("Pass-B.tlm"), Expected("Pass-B.tlm")) << context;
    }
    EXPECT_EQ(run.out.find(".csv") != std::string::npos, c.csv) << context;
    EXPECT_EQ(run.out.find(".tlm") != std::string::npos, c.tlm) << context;
  }
}

// The last log named as its table would be: the log stays as it was and
// the table goes beside it; the report keeps its usual name.
TEST_F(ExportTest, ALogNamedLikeItsTableIsNeverOverwritten) {
  fs::rename(folder_.path() / "Pass-B.kss", folder_.path() / "Pass-B.csv");
  const std::string log = Output("Pass-B.csv");
  const RunResult run = RunProgram(kExport, {"--csv", "--tlm", Log("Pass-B.csv"), Log("pass-a.kss")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            Log("Pass-B-records.csv") + " has been written\n" + Log("Pass-B.tlm") + " has been written\n");
  EXPECT_EQ(Output("Pass-B.csv"), log);
  EXPECT_EQ(Output("Pass-B-records.csv"), Expected("Pass-B.csv"));
  EXPECT_EQ(Output("Pass-B.tlm"), Expected("Pass-B.tlm"));
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"Pass-B-records.csv", "Pass-B.csv", "Pass-B.tlm", "pass-a.kss"}));
}

// The alarm list of the pass logs: Batt Voltage falls below its critical
// bound at 10:00:05 and stays there (the record without a time comes last);
// TRX Temperature is above its warning bound for one record.
TEST_F(ExportTest, AlarmsListTheCrossingsOfTheLogs) {
  WriteFile(folder_ / "limits.ini",
            "[Batt Voltage]\nwarn_low = 7.6\ncrit_low = 7.2\n[TRX Temperature]\nwarn_high = 40\n");
  const std::string header = "level;channel;side;first time;last time;worst value;unit;records;state\r\n";
  const std::string alarms =
      header +
      "critical;Batt Voltage;low;2026-12-12T10:00:05Z;;3.00;V;5;active\r\n"
      "warning;TRX Temperature;high;2026-12-12T10:00:05Z;2026-12-12T10:00:05Z;48.75;C;1;"
      "returned\r\n";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> files;  // besides the logs and limits.ini
    std::string table;
  };
  const std::vector<Case> cases = {
      {{"--alarms", "--limits", folder_ / "limits.ini"}, {"Pass-B-alarms.csv"}, alarms},
      {{"--csv", "--alarms", "--gap", "0", "--limits", folder_ / "limits.ini"},
       {"Pass-B-alarms.csv", "Pass-B.csv"},
       alarms},
      {{"--alarms", "--limits", folder_ / "limits.ini", "--tlm"},
       {"Pass-B-alarms.csv", "Pass-B.tlm"},
       alarms},
      {{"--alarms", "--limits", folder_ / "empty.ini"}, {"Pass-B-alarms.csv"}, header},
  };
  WriteFile(folder_ / "empty.ini", "# no limits\n");
  for (const Case& c : cases) {
    for (const char* name : {"Pass-B-alarms.csv", "Pass-B.csv", "Pass-B.tlm"}) {
      fs::remove(folder_.path() / name);
    }
    const RunResult run = Export(c.options);
    EXPECT_EQ(run.exitCode, 0) << c.options[0] << ": " << run.err;
    std::vector<std::string> files = c.files;
    files.insert(files.end(), {"Pass-B.kss", "empty.ini", "limits.ini", "pass-a.kss"});
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Files(), files) << c.options[0];
    EXPECT_EQ(Output("Pass-B-alarms.csv"), c.table) << c.options[0];
    EXPECT_NE(run.out.find(Log("Pass-B-alarms.csv") + " has been written\n"), std::string::npos);
  }

  // A log named as the alarm list would be stays; the list goes beside it.
  fs::rename(folder_.path() / "pass-a.kss", folder_.path() / "Pass-B-alarms.csv");
  const std::string log = Output("Pass-B-alarms.csv");
  const RunResult run = RunProgram(
      kExport, {"--alarms", "--limits", folder_ / "limits.ini", Log("Pass-B-alarms.csv"), Log("Pass-B.kss")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Output("Pass-B-alarms.csv"), log);
  EXPECT_EQ(Output("Pass-B-records-alarms.csv"), alarms);
}

TEST_F(ExportTest, AMissingLimitsFileIsNamedAndNothingIsWritten) {
  const RunResult run = Export({"--alarms", "--csv", "--limits", folder_ / "none.ini"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vornel-export: limits file " + (folder_ / "none.ini") +
                         " cannot be read: No such file or directory\n");
  EXPECT_EQ(Files(), logsOnly_);
}

TEST_F(ExportTest, RecordChoosesTheRecordTheTlmSummaryShows) {
  struct Case {
    std::string record;
    std::string expectedTlm;
  };
  const std::vector<Case> cases = {
      {"1", "Pass-B.tlm"},
      {"3", "Pass-B.record-3.tlm"},  // an SU Mode code without a word
      {"6", "Pass-B.record-6.tlm"},  // the last record, from the unfinished frame
  };
  for (const Case& c : cases) {
    const RunResult run = Export({"--record", c.record});
    EXPECT_EQ(run.exitCode, 0) << "record " << c.record << ": " << run.err;
    EXPECT_EQ(Output("Pass-B.tlm"), Expected(c.expectedTlm)) << "record " << c.record;
    EXPECT_EQ(Output("Pass-B.csv"), Expected("Pass-B.csv")) << "record " << c.record;
  }
}

TEST_F(ExportTest, ARecordOutsideTheLogsIsRefusedAndNothingIsWritten) {
  for (const std::string record : {"0", "7", "-1", "99999999999"}) {
    const RunResult run = Export({"--record", record, "--csv", "--tlm"});
    EXPECT_NE(run.exitCode, 0) << "record " << record;
    EXPECT_EQ(run.out, "") << "record " << record;
    EXPECT_NE(run.err.find("record " + record + " does not exist: the logs hold records 1 to 6"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Files(), logsOnly_) << "record " << record;
  }
  // Without any record there is nothing to refuse: the summary stays empty.
  WriteFile(folder_.path() / "empty.kss", "");
  const RunResult run = RunProgram(kExport, {"--tlm", "--record", "5", Log("empty.kss")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Output("empty.tlm"), Expected("empty.tlm"));
}

// A log that cannot be read whole makes the export write nothing, though
// the others were read: no earlier output is replaced by a partial one, nor
// by an empty one named after a log that is not there. The tables streamed
// so far are dropped.
TEST_F(ExportTest, ALogThatCannotBeReadMeansNothingIsWritten) {
  const auto openError = [](const std::string& log) {
    return "Open Error: The following error with " + log + " occured: \nError # 2\n" + ErrorReason(ENOENT) +
           "\n";
  };
  const std::string nothing = "vornel-export: not every log could be read whole; nothing written\n";
  WriteFile(folder_ / "gone.csv", Expected("Pass-B.csv"));
  WriteFile(folder_ / "zz.csv", Expected("Pass-B.csv"));
  WriteFile(folder_ / "limits.ini", "[Batt Voltage]\nwarn_low = 7.6\n");
  fs::create_directory(folder_.path() / "zz.kss");  // opens, but cannot be read
  struct Case {
    std::vector<std::string> arguments;
    std::string err;  // empty: only the last line is known
  };
  const std::vector<Case> cases = {
      {{Log("Pass-B.kss"), Log("pass-0.kss"), Log("pass-a.kss")}, openError(Log("pass-0.kss")) + nothing},
      {{"--csv", Log("gone.kss")}, openError(Log("gone.kss")) + nothing},
      {{"--alarms", "--limits", Log("limits.ini"), Log("Pass-B.kss"), Log("gone.kss")},
       openError(Log("gone.kss")) + nothing},
      {{Log("Pass-B.kss"), Log("zz.kss")}, ""},
  };
  const auto before = testing::Snapshot(folder_.path());
  for (const Case& c : cases) {
    const RunResult run = RunProgram(kExport, c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.arguments.back();
    if (c.err.empty()) {
      EXPECT_TRUE(run.err.ends_with(nothing)) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testing::Snapshot(folder_.path()), before) << c.arguments.back();
  }
}

// Each file the export names itself x what is at that name already: its own
// earlier output of that kind is replaced; a log, or a file it did not
// write (such as a server's frame CSV), stays, and the output gets
// "-records", named on stdout.
TEST_F(ExportTest, AChosenNameReplacesOnlyAnEarlierOutputOfItsKind) {
  WriteFile(folder_ / "limits.ini", "[Batt Voltage]\nwarn_low = 7.6\n");
  const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n') + 1); };
  struct Kind {
    std::vector<std::string> options;
    std::string ending;
    std::string header;  // the first line of an output of this kind
  };
  const std::vector<Kind> outputs = {
      {{"--csv"}, ".csv", firstLine(Expected("Pass-B.csv"))},
      {{"--tlm"}, ".tlm", firstLine(Expected("Pass-B.tlm"))},
      {{"--alarms", "--limits", Log("limits.ini")},
       "-alarms.csv",
       "level;channel;side;first time;last time;worst value;unit;records;state\r\n"},
  };
  enum class There { Nothing, Log, Ours, Foreign, Empty };
  const std::vector<std::pair<There, bool>> cases = {{There::Nothing, true},
                                                     {There::Log, false},
                                                     {There::Ours, true},
                                                     {There::Foreign, false},
                                                     {There::Empty, false}};
  for (const Kind& output : outputs) {
    for (const auto& [there, replaced] : cases) {
      const std::string context = output.ending + ", case " + std::to_string(static_cast<int>(there));
      const std::string usual = Log("Pass-B" + output.ending);
      std::string before;
      std::vector<std::string> arguments = output.options;
      arguments.insert(arguments.end(), {Log("Pass-B.kss"), Log("pass-a.kss")});
      if (there == There::Log) {
        before = Output("pass-a.kss");
        arguments.push_back(usual);
      } else if (there == There::Ours) {
        before = output.header + "an older line\r\n";
      } else if (there == There::Foreign) {
        before = "2026-12-12 20:00:05|A0B1C2|OK1ABC-JO70fd\r\n";
      }
      if (there != There::Nothing) {
        WriteFile(usual, before);
      }
      const RunResult run = RunProgram(kExport, arguments);
      const std::string chosen = replaced ? usual : Log("Pass-B-records" + output.ending);
      EXPECT_EQ(run.exitCode, 0) << context << ": " << run.err;
      EXPECT_EQ(run.out, chosen + " has been written\n") << context;
      EXPECT_EQ(firstLine(ReadFile(chosen)), output.header) << context;
      if (replaced) {
        EXPECT_NE(ReadFile(usual), before) << context;
      } else {
        EXPECT_EQ(ReadFile(usual), before) << context;
      }
      fs::remove(usual);
      fs::remove(Log("Pass-B-records" + output.ending));
    }
  }
}

TEST_F(ExportTest, AnOutputThatCannotBeWrittenIsReportedAndTheEarlierFileStays) {
  // A folder where the table should go: the report is still written.
  fs::create_directory(folder_.path() / "Pass-B.csv");
  RunResult run = Export({});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.err, Log("Pass-B.csv") + " could not be written: " + ErrorReason(EISDIR) + "\n");
  EXPECT_EQ(run.out, Log("Pass-B.tlm") + " has been written\n");
  EXPECT_EQ(Output("Pass-B.tlm"), Expected("Pass-B.tlm"));
  fs::remove(folder_.path() / "Pass-B.csv");
  fs::remove(folder_.path() / "Pass-B.tlm");
  if (OnWindows()) {
    return;  // Windows has no limit of a file's size to set from the shell
  }

  // Files may not grow past 1 KiB (a full disk, a quota): the bundled sample
  // gives larger files, and the earlier ones must survive whole.
  fs::copy_file(kSample, folder_.path() / "sample.kss");
  WriteFile(folder_.path() / "sample.csv", Expected("Pass-B.csv"));
  WriteFile(folder_.path() / "sample.tlm", Expected("Pass-B.tlm"));
  run = RunProgram(kExport, {Log("sample.kss")}, "LC_ALL=C", "trap '' XFSZ; ulimit -f 1; ");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.err, Log("sample.csv") + " could not be written: " + ErrorReason(EFBIG) + "\n" +
                         Log("sample.tlm") + " could not be written: " + ErrorReason(EFBIG) + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Output("sample.csv"), Expected("Pass-B.csv"));
  EXPECT_EQ(Output("sample.tlm"), Expected("Pass-B.tlm"));
  const std::vector<std::string> files = {"Pass-B.kss", "pass-a.kss", "sample.csv", "sample.kss",
                                          "sample.tlm"};
  EXPECT_EQ(Files(), files);
}

TEST_F(ExportTest, PathsWithLettersOutsideAsciiWorkInEveryTool) {
  // Letters of several scripts: on Windows no ANSI code page holds them all.
  const fs::path folder = folder_.path() / "Überflug Ørsted ß/日本 Δ";
  fs::create_directories(folder);
  WritePassLogs(folder);
  const std::string utf8 = "LC_ALL=C.UTF-8";
  const std::string logB = (folder / "Pass-B.kss").string();
  const std::string logA = (folder / "pass-a.kss").string();

  const RunResult run = RunProgram(kExport, {logB, logA}, utf8);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string stem = (folder / "Pass-B").string();
  EXPECT_EQ(run.out, stem + ".csv has been written\n" + stem + ".tlm has been written\n");
  EXPECT_EQ(ReadFile(folder / "Pass-B.csv"), Expected("Pass-B.csv"));
  EXPECT_EQ(ReadFile(folder / "Pass-B.tlm"), Expected("Pass-B.tlm"));

  const std::string generated = (folder / "Ωmega-log.kss").string();
  const RunResult genlog = RunProgram(kGenlog, {"--beacons", "360", "--seed", "7", generated}, utf8);
  EXPECT_EQ(genlog.exitCode, 0) << genlog.err;
  EXPECT_EQ(genlog.out, generated + " has been written\n");
  EXPECT_EQ(ReadFile(generated), ReadFile(kSample));

  // The station is named after the log's folder.
  const std::string merged = (folder / "zusammengeführt.kss").string();
  const RunResult merge = RunProgram(kMerge, {merged, logB}, utf8);
  EXPECT_EQ(merge.exitCode, 0) << merge.err;
  EXPECT_NE(merge.out.find(logB + " (日本 Δ): "), std::string::npos) << merge.out;
  EXPECT_NE(merge.out.find(merged + " has been written"), std::string::npos) << merge.out;
  EXPECT_TRUE(fs::exists(merged));
}

// `folder` made read-only for the programs the test runs. Root writes
// through any permission, so there it is a read-only bind mount: made in a
// mount namespace of each program's own, or, under wine, whose server opens
// the files, in the tests' own namespace (VORNEL_PRIVATE_MOUNTS=1 says the
// tests run in one, unshared for them). Otherwise the folder loses its write
// permission.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
    const std::string mount = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\"";
    const std::string onFolder = " sh " + Quoted(folder_.string());
    if (::geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      available_ = true;
    } else if (OnWindows()) {
      mounted_ = EnvironmentText("VORNEL_PRIVATE_MOUNTS") == "1" &&
                 std::system(("sh -c " + Quoted(mount) + onFolder + " 2>/dev/null").c_str()) == 0;
      available_ = mounted_;
    } else if (std::system(("unshare -m sh -c " + Quoted(mount) + onFolder + " 2>/dev/null").c_str()) == 0) {
      setup_ = "unshare -m sh -c " + Quoted(mount + " && shift && exec \"$@\"") + onFolder + " ";
      available_ = true;
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  ~ReadOnlyFolder() {
    if (mounted_) {
      std::system(("umount " + Quoted(folder_.string())).c_str());
    } else if (::geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
    }
  }

  [[nodiscard]] bool available() const { return available_; }
  // Shell words to put before the program.
  [[nodiscard]] const std::string& setup() const { return setup_; }
  // The reason the C library gives for a write refused there.
  [[nodiscard]] static std::string reason() { return ErrorReason(::geteuid() == 0 ? EROFS : EACCES); }

 private:
  fs::path folder_;
  bool available_ = false;
  bool mounted_ = false;
  std::string setup_;
};

TEST_F(ExportTest, AReadOnlyFolderIsReportedAndNothingInItChanges) {
  WriteFile(folder_.path() / "Pass-B.csv", Expected("Pass-B.csv"));
  const ReadOnlyFolder readOnly(folder_.path());
  if (!readOnly.available()) {
    GTEST_SKIP() << "running as root, and no read-only mount can be made here (unshare -m, mount --bind"
                 << (OnWindows() ? ", in the tests' own mount namespace" : "") << ")";
  }
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> unwritten;
  };
  const std::vector<Case> cases = {
      {kExport, {Log("Pass-B.kss"), Log("pass-a.kss")}, {Log("Pass-B.csv"), Log("Pass-B.tlm")}},
      {kGenlog, {"--beacons", "5", Log("new.kss")}, {Log("new.kss")}},
      {kMerge, {"--report", Log("report.csv"), Log("merged.kss"), Log("Pass-B.kss")}, {Log("merged.kss")}},
  };
  for (const Case& c : cases) {
    const RunResult run = RunProgram(c.program, c.arguments, "LC_ALL=C", readOnly.setup());
    EXPECT_EQ(run.exitCode, 1) << c.program << ": " << run.err;
    for (const std::string& path : c.unwritten) {
      EXPECT_NE(run.err.find(path + " could not be written: "), std::string::npos)
          << c.program << ": " << run.err;
    }
    if (!OnWindows()) {  // Windows has words of its own for the reason
      EXPECT_NE(run.err.find(ReadOnlyFolder::reason()), std::string::npos) << run.err;
    }
    EXPECT_EQ(Output("Pass-B.csv"), Expected("Pass-B.csv")) << c.program;
    EXPECT_EQ(Files(), (std::vector<std::string>{"Pass-B.csv", "Pass-B.kss", "pass-a.kss"})) << c.program;
  }
}

TEST_F(ExportTest, HelpAndWrongCommandLines) {
  const RunResult help = RunProgram(kExport, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: vornel-export [--csv [--decimals N]] [--tlm] [--record N]\n"
                           "                     [--alarms [--limits FILE] [--gap MIN]] LOG...\n",
                           0),
            0U)
      << help.out;
  EXPECT_NE(help.out.find("--record N"), std::string::npos);
  EXPECT_EQ(help.err, "");

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "vornel-export: no log file given"},
      {{"--csv"}, "vornel-export: no log file given"},
      {{"--xml", Log("pass-a.kss")}, "vornel-export: unknown option --xml"},
      {{"--record", Log("pass-a.kss")}, "vornel-export: --record needs a whole number"},
      {{"--record", "two", Log("pass-a.kss")}, "vornel-export: --record needs a whole number"},
      {{Log("pass-a.kss"), "--record"}, "vornel-export: --record needs a whole number"},
      {{"--alarms", "--gap", "-1", Log("pass-a.kss")},
       "vornel-export: --gap needs minutes from 0 to 10080 (\".\" before decimals)"},
      {{"--alarms", "--gap", "10080.5", Log("pass-a.kss")},
       "vornel-export: --gap needs minutes from 0 to 10080 (\".\" before decimals)"},
      {{"--alarms", "--gap", Log("pass-a.kss")},
       "vornel-export: --gap needs minutes from 0 to 10080 (\".\" before decimals)"},
      {{"--decimals", "7", Log("pass-a.kss")}, "vornel-export: --decimals needs a whole number from 0 to 6"},
      {{"--decimals", "-1", Log("pass-a.kss")}, "vornel-export: --decimals needs a whole number from 0 to 6"},
      {{"--tlm", "--decimals", "2", Log("pass-a.kss")}, "vornel-export: --decimals goes with the CSV table"},
      {{"--limits", "x.ini", Log("pass-a.kss")}, "vornel-export: --limits and --gap go with --alarms"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunProgram(kExport, c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.err.rfind(c.message + "\nUsage: vornel-export", 0), 0U) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
  EXPECT_EQ(Files(), logsOnly_);
}

// --decimals changes the values' decimals and nothing else: the header, the
// times, the separators and the line ends stay, each value lies within the
// two roundings of the one-decimal table's, and 1 gives the table byte for byte.
TEST_F(ExportTest, DecimalsGiveMoreDigitsAndLeaveTheOtherBytes) {
  const std::string table = Expected("Pass-B.csv");
  const auto lines = [](const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
      result.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return result;
  };
  const auto fields = [](const std::string& line) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end = line.find(';'); end != std::string::npos; end = line.find(';', start)) {
      result.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(start, line.size()) << "every field ends with \";\"";
    return result;
  };
  for (const int decimals : {0, 1, 3, 6}) {
    fs::remove(folder_.path() / "Pass-B.csv");
    const RunResult run = Export({"--csv", "--decimals", std::to_string(decimals)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string written = Output("Pass-B.csv");
    if (decimals == 1) {
      EXPECT_EQ(written, table);
      continue;
    }
    const std::vector<std::string> got = lines(written);
    const std::vector<std::string> want = lines(table);
    ASSERT_EQ(got.size(), want.size()) << decimals;
    EXPECT_EQ(got[0], want[0]) << "the header";
    for (std::size_t row = 1; row < got.size(); ++row) {
      const std::vector<std::string> values = fields(got[row]);
      const std::vector<std::string> ones = fields(want[row]);
      ASSERT_EQ(values.size(), ones.size()) << got[row];
      EXPECT_EQ(values[0], ones[0]) << "the time";
      for (std::size_t column = 1; column < values.size(); ++column) {
        const std::size_t point = values[column].find('.');
        EXPECT_EQ(point == std::string::npos ? 0 : values[column].size() - point - 1,
                  static_cast<std::size_t>(decimals))
            << values[column];
        // Both are the value rounded: to one decimal, and to `decimals`.
        EXPECT_NEAR(std::stod(values[column]), std::stod(ones[column]),
                    0.05 + 0.5 * std::pow(10.0, -decimals) + 1e-9)
            << got[row] << " against " << want[row];
      }
    }
  }
}

// A log without a beacon is named on standard error with the frames read;
// the exports are written all the same (a table of no records).
TEST_F(ExportTest, ALogWithoutBeaconsIsNamedWithItsFrames) {
  const std::string otherFrames = Frame(std::string(20, 'x')) + Frame(std::string(40, 'y'));
  WriteFile(folder_.path() / "random.kss", std::string("\x01\x02 no KISS here \xff", 18));
  WriteFile(folder_.path() / "other.kss", otherFrames);
  struct Case {
    const char* log;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"random.kss", "vornel-export: no VORNEL beacons in " + Log("random.kss") + " (0 frames read)\n"},
      {"other.kss", "vornel-export: no VORNEL beacons in " + Log("other.kss") + " (2 frames read)\n"},
      {"pass-a.kss", ""},
  };
  for (const Case& c : cases) {
    for (const bool alarms : {false, true}) {
      std::vector<std::string> arguments = {"--csv", Log(c.log)};
      if (alarms) {
        arguments.insert(arguments.begin(), {"--alarms", "--limits", Log("none.ini")});
        WriteFile(folder_.path() / "none.ini", "# none\n");
      }
      const RunResult run = RunProgram(kExport, arguments);
      EXPECT_EQ(run.exitCode, 0) << c.log << ": " << run.err;
      EXPECT_EQ(run.err, c.message) << c.log;
    }
  }
}

// A limits file that is not text is one line of error and status 1, never
// a screen of its bytes.
TEST_F(ExportTest, ALimitsFileThatIsNotTextIsOneError) {
  WriteFile(folder_.path() / "binary.ini", std::string("\x7F"
                                                       "ELF\x02\x01\x01\0\0\0[Batt Voltage]\nwarn_low=\x01\n",
                                                       30));
  const RunResult run = Export({"--alarms", "--limits", Log("binary.ini")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "vornel-export: " + Log("binary.ini") + ": not a limits file: it is not text\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"Pass-B.kss", "binary.ini", "pass-a.kss"}));
}

// A locale with a decimal comma on this machine, if there is one.
std::string CommaLocale() {
  std::string found;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                           "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr && std::string(std::localeconv()->decimal_point) == ",") {
      found = name;
      break;
    }
  }
  std::setlocale(LC_NUMERIC, "C");
  return found;
}

// Builds de_DE.UTF-8 from the system's locale sources into `folder`, for
// machines that have the sources but no compiled locale with a comma.
bool BuildCommaLocale(const fs::path& folder) {
  const std::string command =
      "localedef -i de_DE -f UTF-8 " + Quoted((folder / "de_DE.UTF-8").string()) + " >/dev/null 2>&1";
  return fs::exists("/usr/share/i18n/locales/de_DE") && std::system(command.c_str()) == 0;
}

TEST_F(ExportTest, NumbersTakeTheDecimalSeparatorOfTheLocale) {
  std::string environment;
  const TempFolder locales;
  if (const std::string installed = CommaLocale(); !installed.empty()) {
    environment = "LC_ALL=" + installed;
  } else if (BuildCommaLocale(locales.path())) {
    environment = "LOCPATH=" + Quoted(locales.path().string()) + " LC_ALL=de_DE.UTF-8";
  } else {
    GTEST_SKIP() << "no locale with a decimal comma is installed (locale -a) and none can be built with "
                    "localedef; the formatter is tested with \",\" on its own";
  }
  const RunResult run = Export({}, environment);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Every "." of the C-locale files is a decimal point: it becomes a comma,
  // and the fields stay separated by ";".
  std::string csv = Expected("Pass-B.csv");
  std::replace(csv.begin(), csv.end(), '.', ',');
  EXPECT_EQ(Output("Pass-B.csv"), csv);
  const std::string tlm = Expected("Pass-B.tlm");
  const std::size_t summary = tlm.rfind("\r\n\r\n") + 4;
  std::string summaryWithCommas = tlm.substr(summary);
  std::replace(summaryWithCommas.begin(), summaryWithCommas.end(), '.', ',');
  EXPECT_EQ(Output("Pass-B.tlm"), tlm.substr(0, summary) + summaryWithCommas);
}

// What a program shows in a console (a terminal that `script` makes for it,
// wide enough that no line wraps; wine makes that a Windows console): its
// text without the terminal's control sequences.
std::string ConsoleText(const std::string& program, const std::vector<std::string>& arguments) {
  const TempFolder streams;
  std::string command =
      "stty cols 1000 rows 50; " + Quoted(EnvironmentText("VORNEL_WINE")) + ' ' + Quoted(program);
  for (const std::string& argument : arguments) {
    command += ' ' + Quoted(argument);
  }
  std::system(("LC_ALL=C.UTF-8 timeout 60 script -qec " + Quoted(command) + " /dev/null >" +
               Quoted(streams / "console") + " 2>&1 </dev/null")
                  .c_str());
  const std::string shown = ReadFile(streams / "console");
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\x1b' && i + 1 < shown.size() && shown[i + 1] == '[') {
      i += 2;
      while (i < shown.size() && (std::isalpha(static_cast<unsigned char>(shown[i])) == 0)) {
        ++i;
      }
      continue;
    }
    text += shown[i];
  }
  return text;
}

// On a Windows console, letters outside its code page show as themselves,
// on standard output and standard error alike.
TEST(Console, LettersOutsideAsciiShowAsLetters) {
  if (!OnWindows()) {
    GTEST_SKIP() << "a Windows console is made only for the Windows build, under wine";
  }
  const TempFolder folder;
  const std::string log = (folder.path() / "Überflug_日本_Δ.kss").string();
  const std::string written = ConsoleText(kGenlog, {"--beacons", "2", log});
  EXPECT_NE(written.find(log), std::string::npos) << written;
  const std::string missing = (folder.path() / "fehlt_ß_Ω.kss").string();
  const std::string refused = ConsoleText(kExport, {"--csv", missing});
  EXPECT_NE(refused.find(missing), std::string::npos) << refused;
}

// The log generator behind vornel-genlog, the sample and the tests.
TEST(LogGenerator, IsDeterministicAndDecodesToEveryBeacon) {
  for (const StampStyle style : {StampStyle::Text, StampStyle::Binary, StampStyle::None}) {
    LogGeneratorOptions options;
    options.beacons = 500;
    options.stamps = style;
    const std::string log = GenerateLog(options);
    EXPECT_EQ(log, GenerateLog(options));
    testing::KissTestDecoder decoder(log);
    ASSERT_EQ(decoder.RecordCount(), 500);
    if (style == StampStyle::None) {
      EXPECT_EQ(decoder.Records.RxTime(500), "");
    } else {
      EXPECT_EQ(decoder.Records.RxTime(1), "2026-12-12 00:00:00");
    }
    EXPECT_EQ(decoder.Records.Route(1), "QR7XJ  -> CQ    ");
  }
}

TEST(Genlog, SameOptionsGiveTheSameBytes) {
  const TempFolder folder;
  const std::vector<std::vector<std::string>> optionSets = {
      {"--beacons", "500", "--seed", "3"},
      {"--beacons", "500", "--seed", "3", "--stamps", "binary", "--foreign", "2", "--pass", "7"},
  };
  std::vector<std::string> logs;
  for (std::size_t i = 0; i < optionSets.size(); ++i) {
    for (const char* copy : {"first", "second"}) {
      const std::string path = folder / (std::to_string(i) + copy + ".kss");
      std::vector<std::string> arguments = optionSets[i];
      arguments.push_back(path);
      const RunResult run = RunProgram(kGenlog, arguments);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, path + " has been written\n");
    }
    const std::string first = ReadFile(folder / (std::to_string(i) + "first.kss"));
    EXPECT_GT(first.size(), 500U * 31);
    EXPECT_EQ(first, ReadFile(folder / (std::to_string(i) + "second.kss"))) << "options " << i;
    logs.push_back(first);
  }
  EXPECT_NE(logs[0], logs[1]);

  // The bundled sample is what its documented command writes.
  const std::string sample = folder / "sample.kss";
  ASSERT_EQ(RunProgram(kGenlog, {"--beacons", "360", "--seed", "7", sample}).exitCode, 0);
  EXPECT_EQ(ReadFile(sample), ReadFile(kSample));
}

TEST(Genlog, TheBundledSampleHolds360Records) {
  const TempFolder folder;
  fs::copy_file(kSample, folder.path() / "sample.kss");
  const RunResult run = RunProgram(kExport, {"--csv", folder / "sample.kss"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string csv = ReadFile(folder.path() / "sample.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 360);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 1 + 360);
}

// One generated pass as two stations record it: each loses some beacons,
// hears the satellite with its own delay and adds frames of its own.
struct StationLog {
  std::int64_t delayMillis;
  int losesEvery;  // every this many-th beacon of the pass is lost
  std::string ownFrame;
};
std::string RecordAt(const std::vector<TimedFrame>& pass, const StationLog& station) {
  std::string log;
  int beacon = 0;
  for (const TimedFrame& frame : pass) {
    const bool isBeacon = frame.bytes.size() == static_cast<std::size_t>(kBeaconFrameLength);
    if (isBeacon && beacon++ % station.losesEvery == 0) {
      continue;
    }
    log += BinaryStamp(*frame.millis + station.delayMillis);
    AppendKissFrame(log, static_cast<std::uint8_t>(frame.bytes[0]), std::string_view(frame.bytes).substr(1));
    if (isBeacon && beacon % 50 == 0) {
      log += Frame(station.ownFrame);
    }
  }
  return log;
}

// The CSV lines of `csv` after the header, without their reception time.
std::vector<std::string> CsvValues(const std::string& csv) {
  std::vector<std::string> rows;
  std::size_t at = csv.find('\n') + 1;
  while (at < csv.size()) {
    const std::size_t end = csv.find('\n', at);
    rows.push_back(csv.substr(csv.find(';', at), end - csv.find(';', at)));
    at = end + 1;
  }
  return rows;
}

TEST(MergeCli, TwoStationsOfOneGeneratedPassGiveEveryBeaconOnceAtItsEarliestTime) {
  const TempFolder folder;
  LogGeneratorOptions options;
  options.beacons = 240;
  options.seed = 11;
  options.stamps = StampStyle::Binary;
  const std::string passLog = GenerateLog(options);
  const std::vector<TimedFrame> pass = TimedFrames(passLog);
  fs::create_directories(folder.path() / "Hilltop");
  fs::create_directories(folder.path() / "elsewhere");
  const StationLog hilltop{1300, 7, "HILL>APRS:own"};
  const StationLog valley{400, 5, "VALLEY>APRS:own"};
  WriteFile(folder / "Hilltop/pass.kss", RecordAt(pass, hilltop));
  WriteFile(folder / "elsewhere/pass.kss", RecordAt(pass, valley));
  WriteFile(folder / "pass.kss", passLog);

  const RunResult run =
      RunProgram(kMerge, {"--report", folder / "report.csv", folder / "merged.kss",
                          folder / "Hilltop/pass.kss", "--station", "Valley", folder / "elsewhere/pass.kss"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // Every beacon one station heard, once, at the earlier station's time;
  // the other frames of the pass from both stations, each station's own.
  std::vector<TimedFrame> expected;
  std::size_t foreign = 0;
  std::size_t ownFrames = 0;
  int beacon = 0;
  for (const TimedFrame& frame : pass) {
    if (frame.bytes.size() != static_cast<std::size_t>(kBeaconFrameLength)) {
      expected.push_back({*frame.millis + valley.delayMillis, frame.bytes});
      expected.push_back({*frame.millis + hilltop.delayMillis, frame.bytes});
      foreign += 2;
      continue;
    }
    const bool valleyHeard = beacon % valley.losesEvery != 0;
    const bool hilltopHeard = beacon++ % hilltop.losesEvery != 0;
    if (valleyHeard || hilltopHeard) {
      expected.push_back(
          {*frame.millis + (valleyHeard ? valley.delayMillis : hilltop.delayMillis), frame.bytes});
    }
    for (const StationLog* station : {&valley, &hilltop}) {
      ownFrames += beacon % 50 == 0 && (beacon - 1) % station->losesEvery != 0 ? 1 : 0;
    }
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const TimedFrame& a, const TimedFrame& b) { return *a.millis < *b.millis; });
  std::vector<TimedFrame> merged = TimedFrames(ReadFile(folder / "merged.kss"));
  // The stations' own frames are checked apart: they follow their beacons.
  std::size_t own = 0;
  std::erase_if(merged, [&own](const TimedFrame& frame) {
    const bool isOwn = frame.bytes.find(">APRS:own") != std::string::npos;
    own += isOwn ? 1 : 0;
    return isOwn;
  });
  EXPECT_EQ(merged, expected);
  EXPECT_EQ(own, ownFrames);
  EXPECT_GT(ownFrames, 0U);
  EXPECT_GT(foreign, 0U);

  EXPECT_NE(run.out.find(folder / "Hilltop/pass.kss" + " (Hilltop): "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(folder / "elsewhere/pass.kss" + " (Valley): "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n0 frames without a reception time, written first\n"), std::string::npos)
      << run.out;
  const std::string report = ReadFile(folder / "report.csv");
  EXPECT_NE(report.find(";Valley,Hilltop;900\r\n"), std::string::npos);  // heard by both, 0.9 s apart
  EXPECT_NE(report.find(";Hilltop;0\r\n"), std::string::npos);           // lost by the valley

  // vornel-export reads exactly those beacons from the merged log, in order.
  ASSERT_EQ(RunProgram(kExport, {"--csv", folder / "merged.kss"}).exitCode, 0);
  ASSERT_EQ(RunProgram(kExport, {"--csv", folder / "pass.kss"}).exitCode, 0);
  std::vector<std::string> kept = CsvValues(ReadFile(folder / "pass.csv"));
  for (std::size_t i = kept.size(); i-- > 0;) {
    if (i % 35 == 0) {
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));  // lost by both
    }
  }
  EXPECT_EQ(CsvValues(ReadFile(folder / "merged.csv")), kept);
}

// The output and the report are the user's names: one that is a log is
// refused before anything is read (a wrong command line); any other file
// there is replaced, as asked.
TEST(MergeCli, RefusesToOverwriteAnInputAndWritesNothing) {
  const TempFolder folder;
  const std::string log = BinaryStamp(1797069600000) + Frame(BeaconData28());
  WriteFile(folder / "a.kss", log);
  fs::create_directories(folder.path() / "sub");
  const std::string sameLog = folder / "sub/../a.kss";
  // Run in the folder: the report and the output as one file not written
  // yet, spelt relative in two ways.
  const std::string inFolder = "cd " + Quoted(folder.path().string()) + " && ";
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"", {sameLog, folder / "a.kss"}},
      {"", {"--report", sameLog, folder / "out.kss", folder / "a.kss"}},
      {"", {"--report", folder / "out.kss", folder / "out.kss", folder / "a.kss"}},
      {inFolder, {"--report", "out.kss", "./out.kss", "a.kss"}},
  };
  for (const auto& [setup, command] : commands) {
    const RunResult run = RunProgram(kMerge, command, "LC_ALL=C", setup);
    EXPECT_EQ(run.exitCode, 2) << command[0] << " " << command[1];
    EXPECT_NE(run.err.find("nothing"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(folder / "a.kss"), log);
    EXPECT_EQ(FilesIn(folder.path()), (std::vector<std::string>{"a.kss", "sub"}));
  }
  WriteFile(folder / "out.kss", "another program's file");
  WriteFile(folder / "report.csv", "another table\r\n");
  const RunResult run =
      RunProgram(kMerge, {"--report", folder / "report.csv", folder / "out.kss", folder / "a.kss"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(folder / "out.kss"), log);
  EXPECT_TRUE(ReadFile(folder / "report.csv").starts_with("Reception time;"));
}

TEST(MergeCli, ALogThatCannotBeReadIsNamedAndTheEarlierOutputStays) {
  const TempFolder folder;
  WriteFile(folder / "a.kss", Frame(BeaconData28()));
  WriteFile(folder / "out.kss", "earlier");
  const RunResult run = RunProgram(kMerge, {folder / "out.kss", folder / "a.kss", folder / "missing.kss"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(folder / "missing.kss"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(ErrorReason(ENOENT)), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(folder / "out.kss"), "earlier");
  EXPECT_EQ(FilesIn(folder.path()), (std::vector<std::string>{"a.kss", "out.kss"}));
}

TEST(MergeCli, WrongCommandLinesAreNamed) {
  const TempFolder folder;
  fs::create_directories(folder.path() / "a;b");
  WriteFile(folder / "a;b/x.kss", "");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "no output file given"},
      {{"out.kss"}, "no log file given"},
      {{"--window", "ten", "out.kss", "x.kss"}, "--window needs a whole number of minutes"},
      {{"--window", "-1", "out.kss", "x.kss"}, "--window needs a whole number of minutes"},
      {{"out.kss", "x.kss", "--window"}, "--window needs a whole number of minutes"},
      {{"--report"}, "--report needs a file name"},
      {{"out.kss", "--station", "north;east", "x.kss"}, "--station name \"north;east\" holds a ';'"},
      {{"out.kss", "--station"}, "--station needs a name"},
      {{"out.kss", folder / "a;b/x.kss"}, "its folder's name \"a;b\") holds a ';'"},
      {{"--merge", "out.kss", "x.kss"}, "unknown option --merge"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunProgram(kMerge, c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(RunProgram(kMerge, {"--help"}).exitCode, 0);
}

}  // namespace
}  // namespace vornel

namespace vornel {
namespace {

std::string UpperHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<std::uint8_t>(c) >> 4U];
    hex += kDigits[static_cast<std::uint8_t>(c) & 0x0FU];
  }
  return hex;
}

// One pass heard by two observers, as a telemetry server exports it (newest
// first, a bad line, a frame of another station), and the same beacons as a
// station's KISS log with binary stamps, oldest first.
struct ServerPass {
  std::string csv;
  std::string json;
  std::string kiss;
};
ServerPass MakeServerPass() {
  constexpr std::int64_t kStart = 1797105600000;  // 2026-12-12 20:00:00 UTC
  ServerPass pass;
  std::vector<std::string> csvLines;
  std::vector<std::string> jsonEntries;
  for (int i = 0; i < 6; ++i) {
    const std::string beacon = BeaconData28({static_cast<std::uint8_t>(i * 40), 100, 127, 8, 4, 100, 0, 80},
                                            static_cast<std::uint32_t>(1000 + i));
    const std::int64_t millis = kStart + i * 5000;
    const std::string observer = i % 2 == 0 ? "OK1ABC-JO70fd" : "Station;22, KO04hr";
    const std::string time = "2026-12-12 20:00:" + std::string(i * 5 < 10 ? "0" : "") + std::to_string(i * 5);
    csvLines.push_back(time + "|" + UpperHex(beacon) + "||" + observer + "\r\n");
    jsonEntries.push_back(R"({"frame":")" + UpperHex(beacon) + R"(","timestamp":")" + time.substr(0, 10) +
                          "T" + time.substr(11) + R"(.250Z","observer":")" + observer + R"("})");
    pass.kiss += BinaryStamp(millis) + Frame(beacon);
  }
  csvLines.insert(csvLines.begin() + 2, "2026-12-12 20:00:07|A0B1C2|OK1ABC-JO70fd\r\n");
  csvLines.insert(csvLines.begin() + 4, "2026-12-12 20:00:0x|A0B1C2|OK1ABC-JO70fd\r\n");
  for (auto line = csvLines.rbegin(); line != csvLines.rend(); ++line) {
    pass.csv += *line;
  }
  pass.json = R"({"count":6,"next":null,"results":[)";
  for (auto entry = jsonEntries.rbegin(); entry != jsonEntries.rend(); ++entry) {
    pass.json += *entry + (entry + 1 == jsonEntries.rend() ? "" : ",");
  }
  pass.json += "]}";
  return pass;
}

TEST(ServerLogCli, ExportAndMergeReadServerLogsByTheirContent) {
  const TempFolder folder;
  const ServerPass pass = MakeServerPass();
  WriteFile(folder / "frames.csv", pass.csv);
  WriteFile(folder / "page.txt", pass.json);
  WriteFile(folder / "station.kss", pass.kiss);
  ASSERT_EQ(RunProgram(kExport, {folder / "station.kss"}).exitCode, 0);

  // The server's frame CSV, named like its table: the table goes beside it.
  const RunResult csv = RunProgram(kExport, {folder / "frames.csv"});
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.err, "vornel-export: 1 bad line skipped: " + (folder / "frames.csv") +
                         ":4: bad time \"2026-12-12 20:00:0x\", not YYYY-MM-DD hh:mm:ss\n");
  EXPECT_EQ(ReadFile(folder / "frames.csv"), pass.csv);
  EXPECT_EQ(ReadFile(folder / "frames-records.csv"), ReadFile(folder / "station.csv"));
  EXPECT_EQ(ReadFile(folder / "frames.tlm"), ReadFile(folder / "station.tlm"));

  const RunResult json = RunProgram(kExport, {folder / "page.txt"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(ReadFile(folder / "page.csv"), ReadFile(folder / "station.csv"));

  // The server's JSON with its frame CSV beside it, not read: the CSV is no
  // table of ours, so it stays and the table goes beside it.
  WriteFile(folder / "real.json", pass.json);
  WriteFile(folder / "real.csv", pass.csv);
  const RunResult real = RunProgram(kExport, {"--csv", folder / "real.json"});
  EXPECT_EQ(real.exitCode, 0) << real.err;
  EXPECT_EQ(real.out, folder / "real-records.csv" + " has been written\n");
  EXPECT_EQ(ReadFile(folder / "real.csv"), pass.csv);
  EXPECT_EQ(ReadFile(folder / "real-records.csv"), ReadFile(folder / "station.csv"));

  // Merged: each frame behind command byte 0x00 after a stamp of its time;
  // the observers are the stations.
  const RunResult merge = RunProgram(kMerge, {"--report", folder / "report.csv", folder / "merged.kss",
                                              "--station", "ignored", folder / "frames.csv"});
  EXPECT_EQ(merge.exitCode, 0) << merge.err;
  EXPECT_NE(merge.out.find("(OK1ABC-JO70fd): 4 frames, 3 beacons"), std::string::npos) << merge.out;
  EXPECT_NE(merge.out.find("(Station_22_ KO04hr): 3 frames, 3 beacons"), std::string::npos) << merge.out;
  EXPECT_EQ(merge.out.find("ignored"), std::string::npos) << merge.out;
  std::vector<TimedFrame> merged = TimedFrames(ReadFile(folder / "merged.kss"));
  ASSERT_EQ(merged.size(), 7U);
  EXPECT_EQ(merged[2], (TimedFrame{1797105607000, Bytes({0x00, 0xA0, 0xB1, 0xC2})}));
  merged.erase(merged.begin() + 2);
  EXPECT_EQ(merged, TimedFrames(pass.kiss));
  EXPECT_NE(ReadFile(folder / "report.csv").find(";Station_22_ KO04hr;0\r\n"), std::string::npos);
}

TEST(ServerLogCli, AServerLogWithoutAUsableLineFailsTheExport) {
  const TempFolder folder;
  WriteFile(folder / "bad.json", "[{\"frame\": \"A0\"}]");
  const RunResult run = RunProgram(kExport, {"--csv", folder / "bad.json"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(folder / "bad.json" + ": no usable entry (1 bad entry skipped: " +
                         (folder / "bad.json") + ": entry 1: no \"timestamp\" text)"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace vornel
