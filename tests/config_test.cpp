// The config room: the settings file (conf.ini) and the limits file
// (limits.ini), also when they are binary, huge, folders or missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config_places.hpp"
#include "config/gap_default.hpp"
#include "config/limits_file.hpp"
#include "config/option_file.hpp"
#include "config/settings_file.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

namespace fs = std::filesystem;
using testing::RandomBytes;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;
using testing::WriteSparseFile;

// Starting image folder for the text cases; a case that expects it back shows that its text did
// not set IMAGE_PATH.
constexpr const char* kDefaultFolder = "/opt/vornel/";

// One row of the text table: the settings text, and the image folder and capture-button state
// expected once it is applied to Settings{kDefaultFolder, true}.
struct SettingsTextCase {
  std::string name;
  std::string text;
  std::string imagePath;
  bool showCaptureButton;
};

// Worked rules from this table: a tab before the equals sign stays in the key, so that key is
// unknown and the button stays shown. In " SCREENSHOT=NO # later" the hash is no comment, the
// value is not YES, and so the button hides. Only YES, in any case, shows the button; even an
// empty value hides it. A line longer than kMaxSettingsLineLength is skipped whole, yet the
// SCREENSHOT=NO line after it still applies.
TEST(SettingsFile, LinesAndTheirEffect) {
  const std::vector<SettingsTextCase> cases = {
      {"empty file", "", kDefaultFolder, true},
      {"comments and empty lines", "# IMAGE_PATH=/x/\r\n\r\n#SCREENSHOT=NO\r\n", kDefaultFolder, true},
      {"keys in any case", "image_path=/caps/\r\nScreenShot=no\r\n", "/caps/", false},
      {"yes in lower case", "SCREENSHOT=yes\r\n", kDefaultFolder, true},
      {"blanks around key and value", "  SCREENSHOT  =  YES  \r\n", kDefaultFolder, true},
      {"empty SCREENSHOT value hides", "SCREENSHOT=\r\n", kDefaultFolder, false},
      {"other SCREENSHOT value hides", "SCREENSHOT=Y\r\n", kDefaultFolder, false},
      {"IMAGE_PATH keeps its case", "IMAGE_PATH=/home/Op/Caps/\r\n", "/home/Op/Caps/", true},
      {"IMAGE_PATH gets a final separator", "IMAGE_PATH=/home/op/caps\r\n", "/home/op/caps/", true},
      {"empty IMAGE_PATH means no folder", "IMAGE_PATH=\r\n", "", true},
      {"value keeps further equals signs", "IMAGE_PATH=/a=b/\r\n", "/a=b/", true},
      {"tab before equals stays in the key", "SCREENSHOT\t=NO\r\n", kDefaultFolder, true},
      {"blank then hash is no comment", " #SCREENSHOT=NO\r\n", kDefaultFolder, true},
      {"blank then hash with a known key", " SCREENSHOT=NO # later\r\n", kDefaultFolder, false},
      {"line without equals", "SCREENSHOT\r\nIMAGE_PATH=/c/\r\n", "/c/", true},
      {"last of two lines wins", "IMAGE_PATH=/one/\r\nIMAGE_PATH=/two/\r\n", "/two/", true},
      {"LF line ends", "# comment\nIMAGE_PATH=/lf/\nSCREENSHOT=NO\n", "/lf/", false},
      {"CR line ends, no final line end", "IMAGE_PATH=/cr/\rSCREENSHOT=NO", "/cr/", false},
      {"unknown key", "COLOR=RED\r\n", kDefaultFolder, true},
      {"binary bytes", std::string("\0\xff\xfe=\x01\r\n\xc0\xc0", 9), kDefaultFolder, true},
      {"overlong line is passed over",
       "IMAGE_PATH=/" + std::string(kMaxSettingsLineLength, 'x') + "/\nSCREENSHOT=NO\n", kDefaultFolder,
       false},
  };
  // Each case is checked twice, once through ApplySettingsText and once through ReadSettingsFile
  // on the same bytes, so both readers must follow every rule in the table.
  for (const SettingsTextCase& c : cases) {
    // A fresh Settings per case keeps one case's lines from carrying into the next.
    Settings settings{kDefaultFolder, true};
    ApplySettingsText(c.text, settings);
    EXPECT_EQ(settings.imagePath, c.imagePath) << c.name;
    EXPECT_EQ(settings.showCaptureButton, c.showCaptureButton) << c.name;

    // The same text read from a file, in pieces, gives the same result.
    TempFolder folder;
    WriteFile(folder / "conf.ini", c.text);
    Settings fromFile{kDefaultFolder, true};
    ReadSettingsFile(folder / "conf.ini", fromFile);
    EXPECT_EQ(fromFile.imagePath, c.imagePath) << c.name;
    EXPECT_EQ(fromFile.showCaptureButton, c.showCaptureButton) << c.name;
  }
}

// ALARM_COMMAND: the key in any case, the value in its own, split as a
// desktop file's Exec= line.
TEST(SettingsFile, AlarmCommand) {
  // One ALARM_COMMAND line and the argument list it must split into.
  struct Case {
    std::string line;
    std::vector<std::string> command;
  };
  // Double quotes group blanks and join onto the text beside them, so c"d e"f gives "cd ef" and ""
  // gives an empty argument. Single quotes and a backslash outside quotes are plain characters. An
  // empty value gives no arguments, and an unclosed quote runs to the end of the line.
  const std::vector<Case> cases = {
      {"ALARM_COMMAND=/usr/bin/Notify-Op", {"/usr/bin/Notify-Op"}},
      {"alarm_command = /opt/Ops/page  --to  Ops\tNow ", {"/opt/Ops/page", "--to", "Ops", "Now"}},
      {R"(Alarm_Command="/home/op/My Tools/alarm" "a b" "" c"d e"f)",
       {"/home/op/My Tools/alarm", "a b", "", "cd ef"}},
      {R"(ALARM_COMMAND=say 'two words')", {"say", "'two", "words'"}},
      {R"(ALARM_COMMAND=back\slash)", {R"(back\slash)"}},
      {"ALARM_COMMAND=", {}},
      {"ALARM_COMMAND=\"unclosed quote", {"unclosed quote"}},
  };
  for (const Case& c : cases) {
    // Default Settings: only alarmCommand and the button are checked, and the button check depends
    // on the SCREENSHOT=NO line added below.
    Settings settings;
    // The SCREENSHOT=NO line after each command proves that the command ends at its line end; even
    // the unclosed quote must not swallow the next line.
    ApplySettingsText(c.line + "\r\nSCREENSHOT=NO\r\n", settings);
    EXPECT_EQ(settings.alarmCommand, c.command) << c.line;
    EXPECT_FALSE(settings.showCaptureButton) << c.line;
  }
}

// Neither a missing file nor a folder given as the path is an error; both leave the starting
// values untouched.
TEST(SettingsFile, MissingFileOrFolderKeepsTheDefaults) {
  TempFolder folder;
  Settings settings{kDefaultFolder, true};
  ReadSettingsFile(folder / "conf.ini", settings);
  // The temporary folder itself is passed as the file to read.
  ReadSettingsFile(folder.path().string(), settings);
  EXPECT_EQ(settings.imagePath, kDefaultFolder);
  EXPECT_TRUE(settings.showCaptureButton);
}

// ---------------------------------------------------------------------------
// Settings files: there is no message for them; whatever cannot be read
// leaves the defaults, and the lines that can be read still count.

struct SettingsFileCase {
  // Builds the input inside the given temporary folder and returns the path to hand to
  // ReadSettingsFile.
  std::string name;
  std::function<std::string(const fs::path& folder)> make;
  std::string imagePath;
  bool showCaptureButton;
};

// Worked cases: a CR after 64 KiB of random bytes ends whatever line they formed, so SCREENSHOT=NO
// still applies. The 256 MB line holding IMAGE_PATH=/huge/ is dropped, leaving /start/, while the
// line after it applies. Among a million IMAGE_PATH lines, the final /last/ wins.
TEST(BadInput, SettingsFilesThatAreBinaryHugeOrFoldersKeepTheDefaults) {
  const std::vector<SettingsFileCase> cases = {
      {"1 MB of random bytes",
       [](const fs::path& f) {
         // 1 << 20 is 1,048,576 random bytes, with no readable line expected among them.
         WriteFile(f / "conf.ini", RandomBytes(std::size_t{1} << 20U, 11));
         return (f / "conf.ini").string();
       },
       "/start/", true},
      {"random bytes, then a readable line",
       [](const fs::path& f) {
         // 64 << 10 is 65,536 random bytes before the readable line.
         WriteFile(f / "conf.ini", RandomBytes(std::size_t{64} << 10U, 12) + "\rSCREENSHOT=NO\r\n");
         return (f / "conf.ini").string();
       },
       "/start/", false},
      {"256 MB sparse line, then a readable line",
       [](const fs::path& f) {
         // 256 << 20 is 268,435,456 bytes, far past kMaxSettingsLineLength, so the IMAGE_PATH line
         // at its start is expected to be dropped.
         WriteSparseFile(f / "conf.ini", "IMAGE_PATH=/huge/", std::uint64_t{256} << 20U,
                         "\r\nSCREENSHOT=NO\r\n");
         return (f / "conf.ini").string();
       },
       "/start/", false},
      {"a million lines, the last one wins",
       [](const fs::path& f) {
         // Each repeated line is 16 bytes, so the file passes 16,000,000 bytes before the last
         // line.
         std::string text;
         for (int i = 0; i < 1000000; ++i) {
           text += "IMAGE_PATH=/x/\r\n";
         }
         WriteFile(f / "conf.ini", text + "IMAGE_PATH=/last/\r\n");
         return (f / "conf.ini").string();
       },
       "/last/", true},
      {"a folder",
       [](const fs::path& f) {
         // A folder named conf.ini stands where the file is read.
         fs::create_directory(f / "conf.ini");
         return (f / "conf.ini").string();
       },
       "/start/", true},
  };
  for (const SettingsFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = c.make(folder.path());
    // Listing of the folder before reading, so the check after it shows that reading created,
    // changed or removed nothing.
    const auto filesBefore = Snapshot(folder.path());
    // A starting folder distinct from every case's text, so expecting /start/ proves that no line
    // set IMAGE_PATH.
    Settings settings{"/start/", true};
    ReadSettingsFile(path, settings);
    EXPECT_EQ(settings.imagePath, c.imagePath);
    EXPECT_EQ(settings.showCaptureButton, c.showCaptureButton);
    EXPECT_EQ(Snapshot(folder.path()), filesBefore);
  }
}

// ---------------------------------------------------------------------------
// The limits file

// Where every program finds its settings files, by the rules of each system
// and the environment it is given.
TEST(ConfigPlaces, EachSystemsFoldersFromItsEnvironment) {
  // One system, the environment it sees, and the settings folders expected, in order.
  struct Case {
    const char* name;
    ConfigSystem system;
    std::map<std::string, std::string> environment;
    std::vector<std::string> folders;
  };
  // Worked orders: on Xdg the config home comes first, then each XDG_CONFIG_DIRS entry, with empty
  // entries between colons dropped. Without these variables, HOME/.config and /etc/xdg are used,
  // and a missing HOME leaves /.config. Windows uses LOCALAPPDATA then PROGRAMDATA and ignores
  // HOME. macOS uses only HOME/Library/Preferences, ignores XDG_CONFIG_HOME, and gives no folder
  // at all without HOME.
  const std::vector<Case> cases = {
      {"xdg, all set",
       ConfigSystem::Xdg,
       {{"XDG_CONFIG_HOME", "/u"}, {"XDG_CONFIG_DIRS", "/a:/b"}, {"HOME", "/home/h"}},
       {"/u/vornel", "/a/vornel", "/b/vornel"}},
      {"xdg, empty entries left out",
       ConfigSystem::Xdg,
       {{"XDG_CONFIG_HOME", "/u"}, {"XDG_CONFIG_DIRS", ":/a::/b:"}},
       {"/u/vornel", "/a/vornel", "/b/vornel"}},
      {"xdg, defaults",
       ConfigSystem::Xdg,
       {{"HOME", "/home/h"}},
       {"/home/h/.config/vornel", "/etc/xdg/vornel"}},
      {"xdg, no home", ConfigSystem::Xdg, {}, {"/.config/vornel", "/etc/xdg/vornel"}},
      {"windows",
       ConfigSystem::Windows,
       {{"LOCALAPPDATA", "C:/Users/h/AppData/Local"}, {"PROGRAMDATA", "C:/ProgramData"}, {"HOME", "/home/h"}},
       {"C:/Users/h/AppData/Local/vornel", "C:/ProgramData/vornel"}},
      {"windows, no program data",
       ConfigSystem::Windows,
       {{"LOCALAPPDATA", "C:/Users/h/AppData/Local"}},
       {"C:/Users/h/AppData/Local/vornel"}},
      {"macos",
       ConfigSystem::MacOs,
       {{"HOME", "/Users/h"}, {"XDG_CONFIG_HOME", "/u"}},
       {"/Users/h/Library/Preferences/vornel"}},
      {"macos, no home", ConfigSystem::MacOs, {}, {}},
  };
  for (const Case& c : cases) {
    // Lookup handed to ConfigFoldersOf: an unset name comes back as an empty string, so the reader
    // cannot tell unset from empty.
    const auto environment = [&c](const char* name) {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::string() : found->second;
    };
    std::vector<std::string> folders;
    for (const fs::path& folder : ConfigFoldersOf(c.system, environment)) {
      // generic_string gives forward slashes, so the expected strings match on any host.
      folders.push_back(folder.generic_string());
    }
    EXPECT_EQ(folders, c.folders) << c.name;
  }
}

// With warnLow 6.5, warnHigh 8.2, critLow 6.0 and no critHigh, a value equal to warnLow is still
// Normal, 6.4 is Warning and 5.9 is Critical. Any value above warnHigh, even 100, stays Warning
// because no upper critical bound is set.
TEST(Limits, ClassifyByLevel) {
  ChannelLimits limits;
  limits.warnLow = 6.5;
  limits.warnHigh = 8.2;
  limits.critLow = 6.0;
  struct Case {
    double value;
    LimitLevel level;
  };
  for (const Case& c :
       {Case{7.0, LimitLevel::Normal}, Case{6.5, LimitLevel::Normal}, Case{6.4, LimitLevel::Warning},
        Case{5.9, LimitLevel::Critical}, Case{8.3, LimitLevel::Warning}, Case{100, LimitLevel::Warning}}) {
    EXPECT_EQ(limits.Classify(c.value), c.level) << c.value;
  }
  // With no bound set at all, every value, however far out, is Normal.
  EXPECT_EQ(ChannelLimits{}.Classify(-1e9), LimitLevel::Normal);
}

TEST(Limits, BadLinesReportedOthersApply) {
  // Lines are counted across mixed CR LF, LF and lone CR ends; the last line has no line end and
  // is still read. warn_hgh is reported and applies nothing, so the second Batt Voltage section
  // supplies warnHigh 8.3. The comma in 8,5 is no decimal point, which leaves critHigh unset,
  // while +45 is accepted. A key under the unknown Solar Panel section is neither applied nor
  // reported; only its header line is.
  const std::string text =
      "# limits\r\n"
      "[Batt Voltage]\r\n"
      "warn_low = 6.5\r\n"
      "crit_low=6.0\n"
      "warn_hgh = 8.2\n"     // line 5
      "crit_high = 8,5\n"    // line 6
      "[Solar Panel]\n"      // line 7
      "warn_low = 1\n"       // in an unknown section: not applied, not reported
      "[trx temperature]\n"  // letter case free
      "warn_high = +45\n"
      "just text\n"          // line 11
      "[Batt Current\n"      // line 12
      "crit_high = 1e400\n"  // line 13: no finite number
      "[NULL]\r"             // line 14: the unused channel is not shown
      "[Batt Voltage]\r"
      "warn_high = 8.3";
  // The second argument names the file in each message, as the expected texts below show.
  const LimitsFile file = ParseLimits(text, "/x/limits.ini");
  // limits[1] receives the Batt Voltage lines and limits[5] the trx temperature line, so section
  // names match without regard to letter case.
  const ChannelLimits& volts = file.limits[1];
  EXPECT_EQ(volts.warnLow, 6.5);
  EXPECT_EQ(volts.critLow, 6.0);
  EXPECT_EQ(volts.warnHigh, 8.3);
  EXPECT_EQ(volts.critHigh, std::nullopt);
  EXPECT_EQ(file.limits[5].warnHigh, 45.0);
  // Channels 2 and 6 received nothing, so no bad line put a value into another channel.
  EXPECT_FALSE(file.limits[2].Any());
  EXPECT_FALSE(file.limits[6].Any());

  struct Expected {
    int line;
    LimitsError::Reason reason;
    std::string message;
  };
  // Errors come in file order, each with its line number, and reading goes on past every bad line.
  const std::vector<Expected> expected = {
      {5, LimitsError::Reason::UnknownKey,
       "/x/limits.ini, line 5: unknown key \"warn_hgh\" (warn_low, warn_high, crit_low or crit_high)"},
      {6, LimitsError::Reason::BadNumber, "/x/limits.ini, line 6: not a number: \"8,5\""},
      {7, LimitsError::Reason::UnknownChannel, "/x/limits.ini, line 7: unknown channel \"Solar Panel\""},
      {11, LimitsError::Reason::NoEquals, "/x/limits.ini, line 11: expected key = value: just text"},
      {12, LimitsError::Reason::BadSection,
       "/x/limits.ini, line 12: section without closing \"]\": [Batt Current"},
      {13, LimitsError::Reason::BadNumber, "/x/limits.ini, line 13: not a number: \"1e400\""},
      {14, LimitsError::Reason::UnknownChannel, "/x/limits.ini, line 14: unknown channel \"NULL\""},
  };
  // ASSERT, so the indexed loop below cannot run past the end of the errors.
  ASSERT_EQ(file.errors.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(file.errors[i].line, expected[i].line);
    EXPECT_EQ(file.errors[i].reason, expected[i].reason);
    EXPECT_EQ(DescribeLimitsError(file.errors[i]), expected[i].message);
  }

  const LimitsFile outside = ParseLimits("warn_low = 1\n" + std::string(5000, 'x') + "\n", "l.ini");
  ASSERT_EQ(outside.errors.size(), 2U);
  EXPECT_EQ(outside.errors[0].reason, LimitsError::Reason::OutsideSection);
  EXPECT_EQ(outside.errors[1].reason, LimitsError::Reason::LineTooLong);
  EXPECT_EQ(outside.errors[1].line, 2);
}

TEST(Limits, FilesOnDisk) {
  const TempFolder temp;
  const std::filesystem::path& folder = temp.path();
  // No file: no limits and no complaint.
  const LimitsFile none = ReadLimitsFile(folder / "missing.ini");
  EXPECT_TRUE(none.errors.empty());
  EXPECT_FALSE(none.limits[1].Any());
  // A readable file on disk is parsed as text: crit_high 9 lands in limits[1].
  WriteFile(folder / "limits.ini", "[Batt Voltage]\ncrit_high = 9\n");
  EXPECT_EQ(ReadLimitsFile(folder / "limits.ini").limits[1].critHigh, 9.0);
  // A folder where the file should be cannot be read.
  const LimitsFile folderNotFile = ReadLimitsFile(folder);
  ASSERT_EQ(folderNotFile.errors.size(), 1U);
  EXPECT_EQ(DescribeLimitsError(folderNotFile.errors[0]), folder.string() + ": cannot be read");
  // A non-null Refusal marks the whole file as refused, which a missing file is not.
  EXPECT_NE(folderNotFile.Refusal(), nullptr);
}

// A file that is not text is refused whole, with one error and no limits;
// text with a bad line is not.
TEST(Limits, AFileThatIsNotTextIsRefusedWhole) {
  const TempFolder temp;
  // Bytes to write, and whether the whole file must be refused.
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  };
  // Explicit lengths keep the embedded NUL bytes in the first two strings. The header bytes and
  // the trailing NUL refuse files whose limit lines come first. Tab, CR LF and the two-byte UTF-8
  // sequence are accepted as text.
  const std::vector<Case> cases = {
      {"a program",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0[Batt Voltage]\ncrit_high=9\n",
                   31),
       true},
      {"a NUL in text", std::string("[Batt Voltage]\ncrit_high=9\n\0", 28), true},
      {"an escape byte", "[Batt Voltage]\ncrit_high=9\n\x1b[31m\n", true},
      {"tabs, CR LF and letters outside ASCII", "[Batt Voltage]\r\n\tcrit_high = 9 ; \xc2\xb0\r\n", false},
  };
  for (const Case& c : cases) {
    // The same path is overwritten for each case.
    WriteFile(temp.path() / "limits.ini", c.bytes);
    const LimitsFile file = ReadLimitsFile(temp.path() / "limits.ini");
    EXPECT_EQ(file.Refusal() != nullptr, c.refused) << c.what;
    if (c.refused) {
      ASSERT_EQ(file.errors.size(), 1U) << c.what;
      EXPECT_EQ(DescribeLimitsError(file.errors[0]),
                (temp.path() / "limits.ini").string() + ": not a limits file: it is not text");
      // Even the crit_high line placed before the bad bytes is not applied.
      EXPECT_FALSE(file.limits[1].Any()) << c.what;
    }
  }
}

// Every tool's --gap: minutes from 0 to a week, a decimal point allowed.
TEST(GapOption, OneRuleForEveryTool) {
  // Text given to --gap, and the milliseconds expected, or nullopt for a refusal.
  struct Case {
    const char* text;
    std::optional<std::int64_t> millis;
  };
  // Minutes times 60,000: 2.5 gives 150,000, and 10080, a week of minutes, gives 604,800,000, the
  // largest accepted; 10080.01 is past it. An exponent is read, so 1e3 is 1000 minutes, or
  // 60,000,000. A leading plus is allowed, while any minus, a comma, nan, empty text or a word is
  // refused.
  const std::vector<Case> cases = {
      {"0", 0},
      {"10", 600'000},
      {"2.5", 150'000},
      {"+1", 60'000},
      {"10080", 604'800'000},
      {"10080.01", std::nullopt},
      {"-1", std::nullopt},
      {"-0.5", std::nullopt},
      {"", std::nullopt},
      {"ten", std::nullopt},
      {"1e3", 60'000'000},
      {"nan", std::nullopt},
      {"2,5", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseGapMillis(c.text), c.millis) << c.text;
  }
  // GapValueNeeds supplies the text that follows the option's name in a message.
  EXPECT_EQ("--gap " + GapValueNeeds(), "--gap needs minutes from 0 to 10080 (\".\" before decimals)");
}

// The station configuration file: keys are a program's long options.
const std::vector<OptionDefinition> kStationOptions = {{"host", OptionDefinition::Kind::Value},
                                                       {"port", OptionDefinition::Kind::Value},
                                                       {"csv", OptionDefinition::Kind::Flag},
                                                       {"alarm-arg", OptionDefinition::Kind::Repeatable}};

// Flattens the lines read into "line:key=value;" pieces, so a whole result compares as one string,
// for example "1:host=tnc.local;".
std::string LinesRead(const OptionFileResult& result) {
  std::string text;
  for (const OptionLine& line : result.lines) {
    text += std::to_string(line.line) + ":" + line.key + "=" + line.value + ";";
  }
  return text;
}

TEST(OptionFile, LinesAndWhatTheyGive) {
  struct Case {
    std::string text;
    std::string settings;
  };
  const std::vector<Case> cases = {
      {"host=tnc.local\nport = 8001\n", "1:host=tnc.local;2:port=8001;"},
      {"  # a comment\n; another\n\n\t\nport\t=  8100  \r\n", "5:port=8100;"},
      {"csv = YES\ncsv=0\ncsv=True\ncsv = no\ncsv=1",
       "1:csv=true;2:csv=false;3:csv=true;4:csv=false;5:csv=true;"},
      {"alarm-arg = --urgent\nalarm-arg=two words\n", "1:alarm-arg=--urgent;2:alarm-arg=two words;"},
      {"host = a=b\n", "1:host=a=b;"},  // only the first "=" splits
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The lines come back in file order, and any problem is held in the single optional error.
    const OptionFileResult result = ParseOptionText(c.text, kStationOptions);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(LinesRead(result), c.settings);
  }
}

TEST(OptionFile, ErrorsNameTheFileTheLineAndTheReason) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"port=1\n\nfrobnicate = 3\n", "live.conf:3: unknown key \"frobnicate\""},
      {"# x\ncsv = maybe\n", "live.conf:2: \"csv\" takes true or false, not \"maybe\""},
      {"host =\n", "live.conf:1: \"host\" needs a value"},
      {"[station]\n", "live.conf:1: not a line of the form key = value: [station]"},
      {"--port = 1\n", "live.conf:1: unknown key \"--port\""},
      {"Port = 1\n", "live.conf:1: unknown key \"Port\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const OptionFileResult result = ParseOptionText(c.text, kStationOptions);
    ASSERT_TRUE(result.error.has_value());
    // OptionFileErrorText puts the name given here before the line number, whatever file the text
    // came from.
    EXPECT_EQ(OptionFileErrorText("live.conf", *result.error), c.message);
  }
}

TEST(BadInput, OptionFilesMissingHugeOrFolders) {
  const TempFolder folder;
  // A file written at the size limit kMaxOptionFileBytes, which the loop below expects to be
  // refused without any line kept.
  WriteSparseFile(folder / "huge.conf", "port=1\n", kMaxOptionFileBytes, "\n");
  fs::create_directory(folder / "folder.conf");
  for (const char* name : {"missing.conf", "huge.conf", "folder.conf"}) {
    SCOPED_TRACE(name);
    const OptionFileResult result = ReadOptionFile(folder / name, kStationOptions);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->line, 0);
    EXPECT_TRUE(result.lines.empty());
  }
  // For a file that cannot be opened, the message carries the system's reason in parentheses.
  EXPECT_EQ(
      OptionFileErrorText("m.conf", ReadOptionFile(folder / "missing.conf", kStationOptions).error.value()),
      "m.conf: cannot be read (No such file or directory)");
}

}  // namespace
}  // namespace vornel
