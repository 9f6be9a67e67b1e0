/*
 * Parses limits.ini text into per-channel warning and critical bounds plus a list of the lines not
 * applied. ParseLimits first refuses text holding control bytes, then splits it into numbered
 * lines. It hands each line to a LimitsParser, which tracks the current section across lines and
 * writes through a member pointer into the LimitsFile it was given. ReadLimitsFile reads the file
 * into memory and calls ParseLimits; Refusal and DescribeLimitsError turn the collected errors
 * into a verdict and messages.
 */
#include "config/limits_file.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text_trim.hpp"

namespace vornel {
namespace {

class LimitsParser {
 public:
  LimitsParser(LimitsFile& out, std::string_view file) : out_(out), file_(file) {}

  void Line(int number, std::string_view line) {
    // Length is checked before trimming, so blanks count toward kMaxLimitsLineLength.
    if (line.size() > kMaxLimitsLineLength) {
      Fail(number, LimitsError::Reason::LineTooLong, {});
      return;
    }
    line = TrimmedOf(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') {
      return;
    }
    if (line.front() == '[') {
      // channel_ is cleared first, so keys after a bad or unknown section are still checked for
      // key and number errors but stored nowhere; inSection_ keeps them from each giving
      // OutsideSection.
      channel_.reset();
      inSection_ = true;  // a bad section's keys are passed over, not reported each
      if (line.back() != ']') {
        Fail(number, LimitsError::Reason::BadSection, line);
        return;
      }
      const std::string_view name = TrimmedOf(line.substr(1, line.size() - 2));
      channel_ = ChannelNamed(name);
      if (!channel_) {
        Fail(number, LimitsError::Reason::UnknownChannel, name);
      }
      return;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      Fail(number, LimitsError::Reason::NoEquals, line);
      return;
    }
    if (!inSection_) {
      Fail(number, LimitsError::Reason::OutsideSection, TrimmedOf(line.substr(0, equals)));
      return;
    }
    const std::string_view key = TrimmedOf(line.substr(0, equals));
    const std::string_view valueText = TrimmedOf(line.substr(equals + 1));
    // Points at the one bound the key names, so a single store below serves all four keys; a later
    // line with the same key overwrites the earlier one.
    std::optional<double> ChannelLimits::*field = nullptr;
    if (SameIgnoringCase(key, "warn_low")) {
      field = &ChannelLimits::warnLow;
    } else if (SameIgnoringCase(key, "warn_high")) {
      field = &ChannelLimits::warnHigh;
    } else if (SameIgnoringCase(key, "crit_low")) {
      field = &ChannelLimits::critLow;
    } else if (SameIgnoringCase(key, "crit_high")) {
      field = &ChannelLimits::critHigh;
    } else {
      Fail(number, LimitsError::Reason::UnknownKey, key);
      return;
    }
    const std::optional<double> value = ParseDecimal(valueText);
    if (!value) {
      Fail(number, LimitsError::Reason::BadNumber, valueText);
      return;
    }
    if (channel_) {
      out_.limits[static_cast<std::size_t>(*channel_)].*field = *value;
    }
  }

  void Fail(int number, LimitsError::Reason reason, std::string_view text) {
    out_.errors.push_back({std::string(file_), number, reason, std::string(text)});
  }

 private:
  LimitsFile& out_;
  std::string_view file_;
  std::optional<int> channel_;
  bool inSection_ = false;
};

}  // namespace

std::optional<int> ChannelNamed(std::string_view name) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    // Returns the first channel whose name matches in any ASCII letter case, skipping
    // kHiddenChannel.
    if (channel != kHiddenChannel && SameIgnoringCase(name, ChannelAt(channel).name)) {
      return channel;
    }
  }
  return std::nullopt;
}

std::string_view LimitLevelWord(LimitLevel level) {
  switch (level) {
    case LimitLevel::Critical:
      return "critical";
    case LimitLevel::Warning:
      return "warning";
    case LimitLevel::Normal:
      break;
  }
  return "normal";
}

LimitLevel ChannelLimits::Classify(double value) const {
  // Critical bounds are tested first, so a value past both counts as Critical. With warn_high 13
  // and crit_high 14, 15 is Critical, 13.5 is Warning and 13 is Normal, as the tests are strict.
  if ((critLow && value < *critLow) || (critHigh && value > *critHigh)) {
    return LimitLevel::Critical;
  }
  if ((warnLow && value < *warnLow) || (warnHigh && value > *warnHigh)) {
    return LimitLevel::Warning;
  }
  return LimitLevel::Normal;
}

namespace {

// Text has no NUL nor other control characters than tab, line ends and
// form feed; a binary file has them within its first bytes.
bool LooksLikeText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // DEL (0x7F) counts as a control byte too.
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7F;
  });
}

}  // namespace

LimitsFile ParseLimits(std::string_view text, std::string_view file) {
  LimitsFile result;
  if (!LooksLikeText(text)) {
    result.errors.push_back({std::string(file), 0, LimitsError::Reason::NotText, {}});
    return result;
  }
  LimitsParser parser(result, file);
  int number = 0;
  // Lines end at LF, CR LF or CR.
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    ++number;
    parser.Line(number, text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return result;
}

// Finds the first NotReadable or NotText error; any other reason leaves the result null, as those
// lines were still read past.
const LimitsError* LimitsFile::Refusal() const {
  const auto refused = std::find_if(errors.begin(), errors.end(), [](const LimitsError& error) {
    return error.reason == LimitsError::Reason::NotReadable || error.reason == LimitsError::Reason::NotText;
  });
  return refused == errors.end() ? nullptr : &*refused;
}

LimitsFile ReadLimitsFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return {};
  }
  // Far larger than any limits file: a huge file is refused, not read.
  constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{1} << 20U;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  const FileHandle file = OpenFile(path, "rb");
  const std::string name = Utf8FromPath(path);
  if (error || !file || size > kMaxFileSize) {
    LimitsFile result;
    result.errors.push_back({name, 0, LimitsError::Reason::NotReadable, {}});
    return result;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  // The text is cut to the bytes fread actually returned, so a short read parses only what
  // arrived.
  text.resize(std::fread(text.data(), 1, text.size(), file.get()));
  return ParseLimits(text, name);
}

std::string DescribeLimitsError(const LimitsError& error) {
  std::string reason;
  switch (error.reason) {
    // The two whole-file reasons return at once, without a line number.
    case LimitsError::Reason::NotReadable:
      return error.file + ": cannot be read";
    case LimitsError::Reason::NotText:
      return error.file + ": not a limits file: it is not text";
    case LimitsError::Reason::LineTooLong:
      reason = "line too long";
      break;
    case LimitsError::Reason::BadSection:
      reason = "section without closing \"]\": " + error.text;
      break;
    case LimitsError::Reason::UnknownChannel:
      reason = "unknown channel \"" + error.text + "\"";
      break;
    case LimitsError::Reason::OutsideSection:
      reason = "\"" + error.text + "\" before the first [channel] section";
      break;
    case LimitsError::Reason::NoEquals:
      reason = "expected key = value: " + error.text;
      break;
    case LimitsError::Reason::UnknownKey:
      reason = "unknown key \"" + error.text + "\" (warn_low, warn_high, crit_low or crit_high)";
      break;
    case LimitsError::Reason::BadNumber:
      reason = "not a number: \"" + error.text + "\"";
      break;
  }
  return error.file + ", line " + std::to_string(error.line) + ": " + reason;
}

}  // namespace vornel
