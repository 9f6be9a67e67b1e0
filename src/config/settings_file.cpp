/*
 * Reads conf.ini text into a Settings record through SettingsParser, which takes bytes in chunks
 * of any size and applies each complete line. Its line buffer and CR state are kept between Feed
 * calls, so a line or a CR LF pair split across chunks is handled as one. Finish applies the last
 * unterminated line and resets that state.
 */
#include "config/settings_file.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/file_io.hpp"
#include "common/text_trim.hpp"

namespace vornel {
namespace {

constexpr std::size_t kReadChunk = std::size_t{64} * 1024;

// Only blanks: a tab stays part of a key or value.
std::string_view TrimBlanks(std::string_view text) { return TrimmedOf(text, " "); }

// Needs a non-empty path; ApplyLine only calls it when the value has text.
bool EndsWithSeparator(std::string_view path) {
#ifdef _WIN32
  return path.back() == '/' || path.back() == '\\';
#else
  return path.back() == '/';
#endif
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    // A quote toggles quoting and always starts a word, so "" gives an empty argument and a"b c"d
    // gives "ab cd"; an unclosed quote keeps the rest as one word.
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) {
        words.push_back(word);
        word.clear();
        inWord = false;
      }
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) {
    words.push_back(word);
  }
  return words;
}

void SettingsParser::ApplyLine(std::string_view line) {
  // The line is not trimmed first, so only a "#" in the very first column makes a comment.
  if (line.empty() || line.front() == '#') {
    return;
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    return;
  }
  const std::string_view key = TrimBlanks(line.substr(0, equals));
  const std::string_view value = TrimBlanks(line.substr(equals + 1));
  if (SameIgnoringCase(key, "IMAGE_PATH")) {
    settings_.imagePath = value;
    settings_.imagePathGiven = true;
    // Captures land inside the folder, not beside it.
    if (!value.empty() && !EndsWithSeparator(value)) {
      settings_.imagePath += '/';
    }
  } else if (SameIgnoringCase(key, "ALARM_COMMAND")) {
    settings_.alarmCommand = SplitCommandLine(value);
  } else if (SameIgnoringCase(key, "SCREENSHOT")) {
    // Any value other than YES, in any letter case, hides the button.
    settings_.showCaptureButton = SameIgnoringCase(value, "YES");
  }
}

void SettingsParser::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    const bool lineFeedAfterReturn = c == '\n' && afterCarriageReturn_;
    afterCarriageReturn_ = c == '\r';
    if (lineFeedAfterReturn) {
      continue;  // the LF of a CR LF pair: the line ended at the CR
    }
    if (c == '\r' || c == '\n') {
      if (!lineTooLong_) {
        ApplyLine(line_);
      }
      line_.clear();
      lineTooLong_ = false;
    } else if (!lineTooLong_) {
      // Up to kMaxSettingsLineLength characters are kept; the next one marks the line too long and
      // frees its text, and the rest up to the line end is dropped.
      if (line_.size() < kMaxSettingsLineLength) {
        line_ += c;
      } else {
        lineTooLong_ = true;
        line_.clear();
      }
    }
  }
}

void SettingsParser::Finish() {
  if (!lineTooLong_) {
    ApplyLine(line_);
  }
  line_.clear();
  lineTooLong_ = false;
  afterCarriageReturn_ = false;
}

void ApplySettingsText(std::string_view text, Settings& settings) {
  SettingsParser parser(settings);
  parser.Feed(text);
  parser.Finish();
}

void ReadSettingsFile(const std::filesystem::path& path, Settings& settings) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) {
    return;
  }
  const FileHandle file = OpenFile(path, "rb");
  if (!file) {
    return;
  }
  SettingsParser parser(settings);
  std::vector<char> buffer(kReadChunk);
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    parser.Feed(std::string_view(buffer.data(), count));
  }
  parser.Finish();
}

}  // namespace vornel
