// vornel-report run as a program on small known logs: its PDF read back
// with pdftotext and rendered with pdftoppm (poppler-utils).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

namespace fs = std::filesystem;
using testing::BeaconData28;
using testing::Frame;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// exitCode stays -1 when the program did not end by exiting, for instance when a signal ended it.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Wraps text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Runs the program through std::system with stdout and stderr redirected to files in a temporary
// folder, then reads both back. LC_ALL=C keeps system messages such as "No such file or directory"
// in the form the tests look for. The XDG variables name a folder that is never created, so
// lookups under the user's configuration find nothing.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  const TempFolder streams;
  std::string command = "env LC_ALL=C XDG_CONFIG_HOME=" + Quoted(streams / "none") +
                        " XDG_CONFIG_DIRS=" + Quoted(streams / "none") + " " + Quoted(program);
  for (const std::string& argument : arguments) {
    command += ' ';  // one character at a time: GCC 12 sees an overlap in " " + text
    command += Quoted(argument);
  }
  command += " >" + Quoted(streams / "out") + " 2>" + Quoted(streams / "err");
  // std::system returns a wait status; only a normal exit yields an exit code.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(streams / "out"), ReadFile(streams / "err")};
}

// pdftotext's layout with each run of blanks as one blank.
std::string PdfText(const std::string& pdf) {
  const TempFolder folder;
  EXPECT_EQ(RunProgram("pdftotext", {"-layout", pdf, folder / "text"}).exitCode, 0);
  // -layout pads columns with varying runs of blanks; collapsing them lets the expected strings
  // use single spaces.
  return std::regex_replace(ReadFile(folder / "text"), std::regex("[ ]+"), " ");
}

// Batt Voltage is (byte + 60) / 20: 100 gives 8.0. One beacon before any
// time stamp, then two passes an hour apart; 8.5 V lies beyond the
// critical bound of the limits below.
void WriteKnownLog(const fs::path& path) {
  // By the rule above, the six Batt Voltage readings are 8.0 (untimed), then 8.0, 8.2, 7.8, 8.5
  // and 8.0. That gives minimum 7.8, maximum 8.5, mean 40.5 / 5 = 8.1 and sample standard
  // deviation sqrt(0.28 / 4) = 0.265.
  std::string log = Frame(BeaconData28({1, 100, 127, 8, 4, 100, 0, 80}));
  const std::vector<std::pair<std::string, std::uint8_t>> beacons = {{"2026-12-01 10:00:00", 100},
                                                                     {"2026-12-01 10:00:10", 104},
                                                                     {"2026-12-01 10:00:20", 96},
                                                                     {"2026-12-01 11:00:00", 110},
                                                                     {"2026-12-01 11:00:10", 100}};
  for (const auto& [time, volts] : beacons) {
    log += Frame(time + "\r\n") + Frame(BeaconData28({1, volts, 127, 8, 4, 100, 0, 80}));
  }
  WriteFile(path, log);
}

// Only 8.5 V exceeds crit_high 8.4. The next reading, 8.0, is back within warn_high 8.3. So the
// known log holds one critical alarm, one record long, that has returned.
constexpr const char* kLimits = "[Batt Voltage]\nwarn_low=7.5\ncrit_low=7.0\nwarn_high=8.3\ncrit_high=8.4\n";

class ReportToolTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder holding the known log and the limits file.
  void SetUp() override {
    WriteKnownLog(folder_.path() / "known.kss");
    WriteFile(folder_.path() / "limits.ini", kLimits);
  }
  [[nodiscard]] std::string Path(const std::string& name) const { return folder_ / name; }
  // Options are taken by value. --limits goes first and the known log last, so a test passes only
  // what it varies.
  [[nodiscard]] RunResult Report(std::vector<std::string> options) const {
    options.insert(options.begin(), {"--limits", Path("limits.ini")});
    options.push_back(Path("known.kss"));
    return RunProgram(VORNEL_REPORT_PATH, options);
  }

  TempFolder folder_;
};

TEST_F(ReportToolTest, FirstPageHoldsCountsPassesStatisticsAndAlarms) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> expected;
  };
  // With the default 10-minute gap, the hour between 10:00:20 and 11:00:00 splits the five timed
  // records into passes of 3 and 2. Starting at 10:30 leaves only the second pass, whose lowest
  // reading is 8.0. A 90-minute gap joins everything into one pass of 1:00:10. Naming a second
  // channel makes the PDF run to a third page.
  const std::vector<Case> cases = {
      {{},
       {"Period: 2026-12-01 10:00:00 UTC to 2026-12-01 11:00:10 UTC (every timed record)",
        "Records: 5 timed, 1 without reception time (left out)", "known.kss 5",
        "Passes: 2 (a pause of more than 10 minutes ends a pass)",
        "1 2026-12-01 10:00:00 UTC 2026-12-01 10:00:20 UTC 0:20 3",
        "2 2026-12-01 11:00:00 UTC 2026-12-01 11:00:10 UTC 0:10 2",
        "Batt Voltage [V] 5 7.800 2026-12-01 10:00:20 UTC 8.500 2026-12-01 11:00:00 UTC 8.100 0.265",
        "critical Batt Voltage high 2026-12-01 11:00:00 UTC 2026-12-01 11:00:00 UTC 8.50 V 1 returned",
        "Page 2"}},
      // A date alone as the end takes in its whole day; the pass keeps its number.
      {{"--from", "2026-12-01 10:30", "--to", "2026-12-01"},
       {"Period: 2026-12-01 10:30:00 UTC to 2026-12-01 23:59:59 UTC", "Records: 2 timed, 1 without",
        "Passes: 1 (", "2 2026-12-01 11:00:00 UTC", "Batt Voltage [V] 2 8.000"}},
      {{"--gap", "90", "--channels", "batt voltage, 5V Bus Current"},
       {"Passes: 1 (a pause of more than 90 minutes",
        "1 2026-12-01 10:00:00 UTC 2026-12-01 11:00:10 UTC 1:00:10 5", "5V Bus Current [mA] 5 100.000",
        "Page 3"}},
  };
  for (const Case& test : cases) {
    std::vector<std::string> options = test.options;
    options.insert(options.end(), {"--out", Path("report.pdf")});
    const RunResult run = Report(options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Success prints exactly one line naming the file written.
    EXPECT_EQ(run.out, Path("report.pdf") + " has been written\n");
    const std::string text = PdfText(Path("report.pdf"));
    for (const std::string& expected : test.expected) {
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nnot in:\n" << text;
    }
  }
}

// The default name x what is there already: only an earlier report of ours
// (its document information names this program as the creator) is
// replaced; a log or another PDF stays and the report gets "-records".
// A name given with --out replaces any file but an input.
TEST_F(ReportToolTest, DefaultOutputGoesBesideTheLastLogOverNothingButAnEarlierReport) {
  const std::string usual = Path("known-report.pdf");
  const std::string records = Path("known-records-report.pdf");
  ASSERT_EQ(Report({}).exitCode, 0);
  // A report this program made, changed by a trailing line so that a replaced file can be told
  // apart from one left alone.
  const std::string ours = ReadFile(usual) + "% an older one\n";
  struct Case {
    const char* what;
    std::string before;  // empty: nothing there
    bool log;
    std::string written;
  };
  // In the log case, the file at the usual name is itself given as an input. known.kss is still
  // the last log, and its default name would overwrite an input, so the -records name is used.
  const std::vector<Case> cases = {
      {"nothing there", "", false, usual},
      {"an earlier report", ours, false, usual},
      {"another program's PDF", "%PDF-1.4\n1 0 obj\n<<\n/Creator (Writer)\n>>\nendobj\n", false, records},
      {"a text", "notes\n", false, records},
      {"a log", ReadFile(Path("known.kss")), true, records},
  };
  for (const Case& c : cases) {
    // Both names are removed each time, so each case sees only what it writes itself.
    fs::remove(usual);
    fs::remove(records);
    if (!c.before.empty()) {
      WriteFile(usual, c.before);
    }
    std::vector<std::string> options;
    if (c.log) {
      options.push_back(usual);
    }
    const RunResult run = Report(options);
    ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.written + " has been written\n") << c.what;
    EXPECT_TRUE(ReadFile(c.written).starts_with("%PDF-")) << c.what;
    // A file that is not replaced keeps its exact bytes; a replaced one must differ from what was
    // there.
    if (c.written != usual) {
      EXPECT_EQ(ReadFile(usual), c.before) << c.what;
    } else {
      EXPECT_NE(ReadFile(usual), c.before) << c.what;
    }
  }
  // With --out, a text file under a .pdf name is replaced even though no earlier report of ours
  // was there.
  WriteFile(Path("notes.pdf"), "notes\n");
  ASSERT_EQ(Report({"--out", Path("notes.pdf")}).exitCode, 0);
  EXPECT_TRUE(ReadFile(Path("notes.pdf")).starts_with("%PDF-"));
}

// Every page renders; the channel page's plot shows the critical band (a
// tint of Batt Voltage's trace colour at the critical bands' opacity over
// white: the band says whose it is).
TEST_F(ReportToolTest, PagesRenderAndThePlotShowsTheCriticalBand) {
  ASSERT_EQ(Report({"--out", Path("report.pdf")}).exitCode, 0);
  // pdftoppm at 50 dpi writes one PNG per page, named from the prefix and the page number.
  ASSERT_EQ(RunProgram("pdftoppm", {"-r", "50", "-png", Path("report.pdf"), Path("page")}).exitCode, 0);
  const QImage first(QString::fromStdString(Path("page-1.png")));
  const QImage channel(QString::fromStdString(Path("page-2.png")));
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(channel.isNull());
  // Only Batt Voltage has a limit here, so the report is exactly a first page and one channel
  // page.
  EXPECT_FALSE(fs::exists(Path("page-3.png")));
  const QColor critical(0, 90, 200);  // Batt Voltage's colour
  // The band is the colour at opacity 80/255 over white: 255 - (255 - c) * 80 / 255 per component,
  // with integer division. For (0, 90, 200) that gives (175, 204, 238).
  const auto blended = [](int colour) { return 255 - (255 - colour) * 80 / 255; };
  // Each component may differ by up to 8 to allow for rendering differences.
  const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
  int bandPixels = 0;
  for (int y = 0; y < channel.height(); ++y) {
    for (int x = 0; x < channel.width(); ++x) {
      const QColor pixel = channel.pixelColor(x, y);
      if (near(pixel.red(), blended(critical.red())) && near(pixel.green(), blended(critical.green())) &&
          near(pixel.blue(), blended(critical.blue()))) {
        ++bandPixels;
      }
    }
  }
  // The band must cover more than 100 matching pixels, not just a few stray ones.
  EXPECT_GT(bandPixels, 100);
}

// A server log's stations are its observers, each with the records it heard.
TEST_F(ReportToolTest, ServerLogStationsAreItsObservers) {
  // A server line holds the time, the beacon's bytes in hex and the observer, separated by '|'.
  // Each line uses a different mark, so the three records stay apart.
  const auto line = [](const char* time, std::uint8_t mark, const char* observer) {
    std::string text = std::string(time) + "|";
    const std::string data = BeaconData28({mark, 100, 127, 8, 4, 100, 0, 80});
    AppendHex(text, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return text + "|" + observer + "\n";
  };
  WriteFile(folder_.path() / "server.csv", line("2026-12-12 20:00:05", 1, "DL1XYZ") +
                                               line("2026-12-12 20:00:06", 2, "OK1ABC-JO70fd") +
                                               line("2026-12-12 20:00:07", 3, "DL1XYZ"));
  const RunResult run = RunProgram(VORNEL_REPORT_PATH, {"--out", Path("server.pdf"), Path("server.csv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string text = PdfText(Path("server.pdf"));
  // The first and third lines share an observer, so its row counts 2. A name containing a hyphen
  // is kept whole.
  EXPECT_NE(text.find("\nDL1XYZ 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nOK1ABC-JO70fd 1\n"), std::string::npos) << text;
}

// The first page states the limits judged by and where they came from, and
// sums the alarms up by channel and level before listing them; an alarm
// open when the period begins keeps its first record and says so.
TEST_F(ReportToolTest, LimitsSectionAlarmSummaryAndAlarmsOpenBeforeThePeriod) {
  // Every expected string must appear and no absent one may. The limits columns run critical low,
  // warning low, warning high, critical high. The summary row "0 1 1 0" means no warning, one
  // critical, one in all and none active at the end, since the alarm had returned.
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  };
  const std::string known = Path("known.kss");
  // Starting at 11:00:05, inside the alarm that began at 11:00:00, keeps that first record and
  // marks it open before the period. Starting at 11:00:10, the record where it returned, still
  // counts as open before. Ending at 10:30 leaves no alarm. Without --limits, no limits.ini is
  // found and every channel shows none.
  const std::vector<Case> cases = {
      {"limits and alarms",
       {"--limits", Path("limits.ini"), known},
       {"Limits\n", "From " + Path("limits.ini"),
        "Channel Critical low Warning low Warning high Critical high", "Batt Voltage [V] 7.00 7.50 8.30 8.40",
        "TRX Temperature [C] none none none none", "Channel Warning Critical All Active at the end",
        "\nBatt Voltage 0 1 1 0\n",
        "critical Batt Voltage high 2026-12-01 11:00:00 UTC 2026-12-01 11:00:00 UTC 8.50 V 1 returned\n"},
       {"open before the period"}},
      {"alarm open when the period begins",
       {"--limits", Path("limits.ini"), "--from", "2026-12-01 11:00:05", known},
       {"critical Batt Voltage high 2026-12-01 11:00:00 UTC 2026-12-01 11:00:00 UTC 8.50 V 1 returned, open "
        "before the period",
        "\nBatt Voltage 0 1 1 0\n"},
       {}},
      // Back inside at the period's first record: open when it began.
      {"alarm returning at the period's first record",
       {"--limits", Path("limits.ini"), "--from", "2026-12-01 11:00:10", known},
       {"8.50 V 1 returned, open before the period"},
       {}},
      {"alarm after the period",
       {"--limits", Path("limits.ini"), "--to", "2026-12-01 10:30", known},
       {"No alarms in the period."},
       {"Batt Voltage 0 1", "open before the period"}},
      {"no limits file",
       {known},
       {"Limits\n", "No limits: no limits.ini was found", "Batt Voltage [V] none none none none",
        "No limits are set."},
       {"Active at the end"}},
  };
  for (const Case& c : cases) {
    // --out comes first, so every case writes the same file, which is read back below.
    std::vector<std::string> arguments = {"--out", Path("report.pdf")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = RunProgram(VORNEL_REPORT_PATH, arguments);
    ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    const std::string text = PdfText(Path("report.pdf"));
    for (const std::string& expected : c.expected) {
      EXPECT_NE(text.find(expected), std::string::npos) << c.what << ": " << expected << "\nnot in:\n"
                                                        << text;
    }
    for (const std::string& absent : c.absent) {
      EXPECT_EQ(text.find(absent), std::string::npos) << c.what << ": " << absent << "\nin:\n" << text;
    }
  }
}

// A station is named as the merge of logs names it: its folder; two logs of
// one folder are one station.
TEST_F(ReportToolTest, StationsAreTheLogsFolders) {
  fs::create_directories(folder_.path() / "QR7XJ home");
  fs::create_directories(folder_.path() / "OK1ABC");
  WriteKnownLog(folder_.path() / "QR7XJ home" / "a.kss");
  fs::copy_file(folder_.path() / "QR7XJ home" / "a.kss", folder_.path() / "QR7XJ home" / "b.kss");
  WriteKnownLog(folder_.path() / "OK1ABC" / "c.kss");
  const RunResult run = RunProgram(VORNEL_REPORT_PATH, {"--out", Path("report.pdf"), Path("QR7XJ home/a.kss"),
                                                        Path("QR7XJ home/b.kss"), Path("OK1ABC/c.kss")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string text = PdfText(Path("report.pdf"));
  EXPECT_NE(text.find("Station Logs Records"), std::string::npos) << text;
  EXPECT_NE(text.find("\nQR7XJ home a.kss, b.kss "), std::string::npos) << text;
  EXPECT_NE(text.find("\nOK1ABC c.kss 5\n"), std::string::npos) << text;
}

TEST_F(ReportToolTest, ManyPassesListTheFirstFortyThenHowManyMore) {
  // 450 generated beacons in passes of 10 give 45 passes. The list stops at number 40 and sums up
  // the remaining 45 - 40 = 5.
  const RunResult genlog = RunProgram(
      VORNEL_GENLOG_PATH, {"--beacons", "450", "--pass", "10", "--start", "1796083200", Path("many.kss")});
  ASSERT_EQ(genlog.exitCode, 0) << genlog.err;
  ASSERT_EQ(RunProgram(VORNEL_REPORT_PATH, {"--out", Path("many.pdf"), Path("many.kss")}).exitCode, 0);
  const std::string text = PdfText(Path("many.pdf"));
  EXPECT_NE(text.find("Passes: 45 ("), std::string::npos) << text;
  EXPECT_NE(text.find("\n40 2026-"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n41 2026-"), std::string::npos) << text;
  EXPECT_NE(text.find("and 5 more"), std::string::npos) << text;
}

TEST_F(ReportToolTest, FailuresSayWhatAndEndWithTheirStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const std::string known = Path("known.kss");
  const std::string limits = Path("limits.ini");
  const std::string log = ReadFile(known);
  // This is the default output name for missing.kss; failed runs must leave the earlier file as it
  // is.
  WriteFile(Path("missing-report.pdf"), "an earlier report");
  // The literal is split after \x7F because a hex escape would swallow the following E and F. The
  // explicit length keeps the zero bytes inside the literal, which std::string would otherwise
  // stop at.
  WriteFile(Path("binary.ini"), std::string("\x7F"
                                            "ELF\x02\x01\x01\0\0\0[Batt Voltage]\nwarn_low=\x01\n",
                                            30));
  // Status 2 marks arguments rejected as given, such as an output path naming an input or the
  // limits file, even one reached through sub/... Status 1 marks a file that cannot be read or
  // written, a period with nothing in it, or a limits file that is not text.
  const std::vector<Case> cases = {
      {{Path("missing.kss")}, 1, Path("missing.kss") + " cannot be read: No such file or directory"},
      {{known, Path("missing.kss")}, 1, "not every log could be read whole; nothing written"},
      {{"--out", known, known},
       2,
       known + " is the input log " + known + "; it would be overwritten, so nothing was written"},
      {{"--out", Path("sub/../known.kss"), "--limits", limits, known}, 2, "is the input log " + known},
      {{"--out", limits, "--limits", limits, known}, 2, limits + " is the limits file " + limits},
      {{"--out", Path("no-folder/report.pdf"), known},
       1,
       Path("no-folder/report.pdf") + " could not be written: "},
      {{"--from", "2030-01-01", known},
       1,
       "nothing to report: no record with a reception time lies in the period"},
      {{"--limits", Path("no-limits.ini"), known},
       1,
       "no-limits.ini cannot be read: No such file or directory"},
      {{}, 2, "no log file given"},
      {{"--from", "yesterday", known}, 2, "--from needs a time"},
      {{"--channels", "Batt Voltage,Foo", known}, 2, "no channel is named \"Foo\""},
      {{"--gap", "-1", known}, 2, "--gap needs minutes from 0 to 10080"},
      {{"--limits", Path("binary.ini"), known},
       1,
       Path("binary.ini") + ": not a limits file: it is not text"},
      {{"--from", "2026-12-02", "--to", "2026-12-01", known}, 2, "--from lies after --to"},
      {{"--pages", known}, 2, "unknown option --pages"},
  };
  for (const Case& test : cases) {
    const RunResult run = RunProgram(VORNEL_REPORT_PATH, test.arguments);
    EXPECT_EQ(run.exitCode, test.status) << test.message;
    EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
    if (test.message.ends_with("not text")) {  // one line says why, never the file's bytes
      EXPECT_LT(run.err.size(), 300U) << run.err;
    }
    // After every failure, no default report exists, the log and limits file are unchanged, and
    // the earlier file at missing.kss's default name is untouched.
    EXPECT_FALSE(fs::exists(Path("known-report.pdf")));
    EXPECT_EQ(ReadFile(known), log);
    EXPECT_EQ(ReadFile(limits), kLimits);
    EXPECT_EQ(ReadFile(Path("missing-report.pdf")), "an earlier report");
  }
}

}  // namespace
}  // namespace vornel
