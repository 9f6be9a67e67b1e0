#pragma once

// The config room: the files a user edits by hand, read without a window
// and fuzzed: "conf.ini" here, "limits.ini" in limits_file.hpp. Both come
// from outside: a bad line never stops the rest from applying, and no line,
// however long, takes more than a bounded amount of memory.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// What "conf.ini" sets: where window captures go, whether the capture
// button is shown, and the program started on each live alarm event.
struct Settings {
  std::string imagePath;  // folder prefix of captures, ending in a separator (or empty)
  bool showCaptureButton = true;
  bool imagePathGiven = false;              // an IMAGE_PATH line was read, empty or not
  std::vector<std::string> alarmCommand{};  // the program, then its fixed arguments; empty: none
};

// A command line split as a desktop file's Exec= is: at blanks, a pair of
// double quotes keeping blanks inside one argument ("" is an empty one);
// no other quoting, no shell.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Lines longer than this are passed over, so a huge or binary file cannot
// exhaust memory.
inline constexpr std::size_t kMaxSettingsLineLength = std::size_t{64} * 1024;

// Reads the settings text line by line. A line ends at CR LF, CR or LF; an
// empty line or one starting with "#" is a comment; other lines are
// KEY=VALUE, split at the first "=", both trimmed of blanks. Keys and the
// SCREENSHOT value count in any letter case; IMAGE_PATH keeps its case and
// gets a final "/" when it has none; ALARM_COMMAND keeps its case and is
// split by SplitCommandLine. Unknown keys and lines without "=" are
// passed over; the last line of a key wins.
class SettingsParser {
 public:
  explicit SettingsParser(Settings& settings) : settings_(settings) {}
  void Feed(std::string_view bytes);
  void Finish();

 private:
  void ApplyLine(std::string_view line);

  Settings& settings_;
  std::string line_;
  bool lineTooLong_ = false;
  bool afterCarriageReturn_ = false;
};

void ApplySettingsText(std::string_view text, Settings& settings);

// Reads the settings file at `path` over `settings`; a file that is missing
// or cannot be read leaves what it could not read at its defaults.
void ReadSettingsFile(const std::filesystem::path& path, Settings& settings);

}  // namespace vornel
