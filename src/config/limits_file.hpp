#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiss/beacon_layout.hpp"

namespace vornel {

// How far a value lies outside its channel's limits.
enum class LimitLevel : std::uint8_t { Normal, Warning, Critical };

// "normal", "warning" or "critical", as files and the network name a level.
std::string_view LimitLevelWord(LimitLevel level);

// The bounds of one channel, in engineering units; any may be missing.
struct ChannelLimits {
  std::optional<double> warnLow;
  std::optional<double> warnHigh;
  std::optional<double> critLow;
  std::optional<double> critHigh;

  [[nodiscard]] bool Any() const { return warnLow || warnHigh || critLow || critHigh; }
  [[nodiscard]] bool operator==(const ChannelLimits& other) const = default;
  // Critical below crit_low or above crit_high, else warning below warn_low
  // or above warn_high.
  [[nodiscard]] LimitLevel Classify(double value) const;
};

using LimitsTable = std::array<ChannelLimits, kChannelCount>;

// A line of the limits file that was not applied.
struct LimitsError {
  enum class Reason : std::uint8_t {
    NotReadable,     // the file exists but cannot be read (line 0)
    NotText,         // it holds bytes no text has, such as NUL (line 0)
    LineTooLong,     // longer than kMaxLimitsLineLength
    BadSection,      // "[" without a closing "]"
    UnknownChannel,  // a section that names no channel of the window
    OutsideSection,  // a key before the first section
    NoEquals,        // neither a section, a comment nor KEY=VALUE
    UnknownKey,      // not warn_low, warn_high, crit_low or crit_high
    BadNumber,       // the value is not a finite number
  };
  std::string file;
  int line = 0;
  Reason reason = Reason::NoEquals;
  std::string text;  // the section, key or value at fault
};

inline constexpr std::size_t kMaxLimitsLineLength = 4096;

// What a limits file gives: each channel's bounds and the lines not applied.
struct LimitsFile {
  LimitsTable limits{};
  std::vector<LimitsError> errors;

  // The error that refused the whole file (not readable, not text), which
  // every program takes as a failure; null when its lines were read.
  [[nodiscard]] const LimitsError* Refusal() const;
};

// The channel a user names as the window does ("Batt Voltage", letter case
// free); none for a name of no shown channel.
std::optional<int> ChannelNamed(std::string_view name);

// Reads limits.ini text: one INI section per channel named as the window
// names it ("[Batt Voltage]", letter case free), keys warn_low, warn_high,
// crit_low and crit_high with numbers ("." as decimal point), "#" or ";"
// comment lines. A bad line is reported and passed over; the others apply,
// the last of a key winning. `file` names the source in the errors. A text
// with bytes no text has (NUL, other control characters) is refused whole.
LimitsFile ParseLimits(std::string_view text, std::string_view file);

// The file at `path`; a missing file gives no limits and no error, one
// that cannot be read or is not text one error and no limits.
LimitsFile ReadLimitsFile(const std::filesystem::path& path);

// "limits.ini, line 7: unknown channel \"Foo\"".
std::string DescribeLimitsError(const LimitsError& error);

}  // namespace vornel
