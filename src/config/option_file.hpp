#pragma once

// A program's configuration file: `key = value` lines whose keys are the
// program's long option names, so a station can be set up once and started
// by a service manager. Read with a parser of its own (not QSettings) so an
// error can name its line.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// An option the file may set, by its long name without "--".
struct OptionDefinition {
  enum class Kind {
    Value,       // key = text; the last line of the key wins
    Flag,        // key = true/false, yes/no, 1/0
    Repeatable,  // key = text, every line in order
  };
  std::string name;
  Kind kind = Kind::Value;
};

// One setting read: a flag's value is "true" or "false" whatever the file spelt.
struct OptionLine {
  std::string key;
  std::string value;
  int line = 0;  // counted from 1
};

enum class OptionFileFault {
  Unreadable,    // the file cannot be opened or read
  TooLarge,      // over kMaxOptionFileBytes
  NoEquals,      // a line that is neither blank, a comment nor key = value
  UnknownKey,    // a key that names no option
  MissingValue,  // key = with nothing after it, for a value option
  BadFlag,       // a flag whose value is not true/false, yes/no, 1/0
};

struct OptionFileError {
  OptionFileFault fault = OptionFileFault::Unreadable;
  int line = 0;        // 0 for the whole file
  std::string key;     // the key of the line, where there is one
  std::string detail;  // the system's reason for Unreadable, else the value read
};

struct OptionFileResult {
  std::vector<OptionLine> lines;
  std::optional<OptionFileError> error;  // the first one; the lines read so far stay
};

inline constexpr std::size_t kMaxOptionFileBytes = std::size_t{1024} * 1024;

// Reads `text`: lines end at LF or CR LF; blank lines and lines whose first
// non-blank character is "#" or ";" are comments; blanks around "=" and at
// the ends are dropped; there are no sections. Reading stops at the first error.
OptionFileResult ParseOptionText(std::string_view text, const std::vector<OptionDefinition>& options);

OptionFileResult ReadOptionFile(const std::filesystem::path& path,
                                const std::vector<OptionDefinition>& options);

// "FILE:LINE: reason" (or "FILE: reason" for the whole file), as a person reads it.
std::string OptionFileErrorText(const std::string& file, const OptionFileError& error);

}  // namespace vornel
