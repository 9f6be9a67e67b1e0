#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornel {

// The gap a user may change (the chart window, --gap of the tools): records
// further apart break the chart's lines and belong to different passes, and
// a crossing within it after a return re-opens an alarm. Its default, for
// every program.
inline constexpr std::int64_t kDefaultGapMinutes = 10;
inline constexpr double kDefaultGapMillis = static_cast<double>(kDefaultGapMinutes) * 60'000.0;
// The longest gap a tool takes: a week.
inline constexpr std::int64_t kLongestGapMinutes = 7LL * 24 * 60;

// The value of every tool's --gap: minutes from 0 to kLongestGapMinutes,
// "." as decimal point ("2.5"), in whole milliseconds; none for any other text.
std::optional<std::int64_t> ParseGapMillis(std::string_view text);

// What every tool says of a --gap value it refuses, after "--gap ".
std::string GapValueNeeds();

}  // namespace vornel
