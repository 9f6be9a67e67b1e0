#pragma once

#include <cstdint>

namespace vornel {

// The gap a user may change (the chart window, --gap of the tools): records
// further apart break the chart's lines and belong to different passes, and
// a crossing within it after a return re-opens an alarm. Its default, for
// every program.
inline constexpr std::int64_t kDefaultGapMinutes = 10;
inline constexpr double kDefaultGapMillis = static_cast<double>(kDefaultGapMinutes) * 60'000.0;

}  // namespace vornel
