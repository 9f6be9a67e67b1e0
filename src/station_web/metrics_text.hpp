#pragma once

// A station's figures in the Prometheus text format (version 0.0.4), in
// base units: seconds, bytes, volts, amperes.

#include <string>
#include <string_view>

#include "station_web/station_snapshot.hpp"

namespace vornel {

inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value as the format writes it between quotes: backslash, double
// quote and line feed escaped.
std::string EscapeLabelValue(std::string_view value);

std::string MetricsText(const StationSnapshot& snapshot);

}  // namespace vornel
