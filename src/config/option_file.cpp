/*
 * Parses a program's key = value configuration text against the options it defines, and reads that
 * text from disk with a size cap. ParseOptionText cuts the text into numbered lines and hands each
 * to ReadLine, which either appends an OptionLine or sets the result's error. The loop stops as
 * soon as an error is set, keeping the lines already read. ReadOptionFile gathers the bytes and
 * defers to ParseOptionText, and OptionFileErrorText turns an error into a message.
 */
#include "config/option_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "common/file_io.hpp"
#include "common/text_trim.hpp"

namespace vornel {
namespace {

// Matching ignores ASCII letter case, so "YES" and "True" are accepted; anything else gives none.
std::optional<bool> FlagValue(std::string_view text) {
  constexpr std::array<std::string_view, 3> kTrue = {"true", "yes", "1"};
  constexpr std::array<std::string_view, 3> kFalse = {"false", "no", "0"};
  const auto matches = [text](std::string_view word) { return SameIgnoringCase(text, word); };
  if (std::any_of(kTrue.begin(), kTrue.end(), matches)) {
    return true;
  }
  if (std::any_of(kFalse.begin(), kFalse.end(), matches)) {
    return false;
  }
  return std::nullopt;
}

// One line, without its end; adds it to `result` or sets its error.
void ReadLine(std::string_view line, int number, const std::vector<OptionDefinition>& options,
              OptionFileResult& result) {
  line = TrimmedOf(line);
  if (line.empty() || line.front() == '#' || line.front() == ';') {
    return;
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    result.error = OptionFileError{OptionFileFault::NoEquals, number, {}, std::string(line)};
    return;
  }
  const std::string key(TrimmedOf(line.substr(0, equals)));
  const std::string value(TrimmedOf(line.substr(equals + 1)));
  // Keys match option names exactly, letter case included.
  const auto option = std::find_if(options.begin(), options.end(),
                                   [&key](const OptionDefinition& each) { return each.name == key; });
  if (option == options.end()) {
    result.error = OptionFileError{OptionFileFault::UnknownKey, number, key, value};
    return;
  }
  if (option->kind == OptionDefinition::Kind::Flag) {
    const std::optional<bool> flag = FlagValue(value);
    if (!flag) {
      result.error = OptionFileError{OptionFileFault::BadFlag, number, key, value};
      return;
    }
    result.lines.push_back({key, *flag ? "true" : "false", number});
    return;
  }
  // Value and Repeatable options are treated alike here: each non-empty value is kept, one line
  // per occurrence in file order.
  if (value.empty()) {
    result.error = OptionFileError{OptionFileFault::MissingValue, number, key, {}};
    return;
  }
  result.lines.push_back({key, value, number});
}

}  // namespace

OptionFileResult ParseOptionText(std::string_view text, const std::vector<OptionDefinition>& options) {
  OptionFileResult result;
  int number = 0;
  while (!text.empty() && !result.error) {
    ++number;
    // Only LF ends a line; a CR just before it is dropped, while a lone CR stays inside the line.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    ReadLine(line, number, options, result);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return result;
}

OptionFileResult ReadOptionFile(const std::filesystem::path& path,
                                const std::vector<OptionDefinition>& options) {
  std::error_code ignored;
  // A directory is turned away first with the EISDIR reason, instead of relying on how opening or
  // reading one fails.
  if (std::filesystem::is_directory(path, ignored)) {
    return {{}, OptionFileError{OptionFileFault::Unreadable, 0, {}, ErrorReason(EISDIR)}};
  }
  const FileHandle file = OpenFile(path, "rb");
  if (!file) {
    return {{}, OptionFileError{OptionFileFault::Unreadable, 0, {}, ErrorReason(errno)}};
  }
  std::string text;
  std::array<char, 16384> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    // This is checked before appending, so the text never exceeds kMaxOptionFileBytes: a file of
    // exactly that size is read, and one byte more is TooLarge.
    if (text.size() + count > kMaxOptionFileBytes) {
      return {{}, OptionFileError{OptionFileFault::TooLarge, 0, {}, {}}};
    }
    text.append(buffer.data(), count);
  }
  // fread returning 0 is also how end of file shows, so ferror tells a read failure from a
  // complete read.
  if (std::ferror(file.get()) != 0) {
    return {{}, OptionFileError{OptionFileFault::Unreadable, 0, {}, ErrorReason(errno)}};
  }
  return ParseOptionText(text, options);
}

std::string OptionFileErrorText(const std::string& file, const OptionFileError& error) {
  const std::string place = error.line > 0 ? file + ":" + std::to_string(error.line) + ": " : file + ": ";
  switch (error.fault) {
    case OptionFileFault::Unreadable:
      return place + "cannot be read (" + error.detail + ")";
    case OptionFileFault::TooLarge:
      return place + "is too large for a configuration file (over " + std::to_string(kMaxOptionFileBytes) +
             " bytes)";
    case OptionFileFault::NoEquals:
      return place + "not a line of the form key = value: " + error.detail;
    case OptionFileFault::UnknownKey:
      return place + "unknown key \"" + error.key + "\"";
    case OptionFileFault::MissingValue:
      return place + "\"" + error.key + "\" needs a value";
    case OptionFileFault::BadFlag:
      return place + "\"" + error.key + "\" takes true or false, not \"" + error.detail + "\"";
  }
  // Reached only for a fault value outside the listed ones.
  return place + "unreadable";
}

}  // namespace vornel
