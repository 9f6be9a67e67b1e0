/*
 * Turns a --gap text of minutes into whole milliseconds within 0 to a week: "2.5" gives 150000,
 * and a negative or larger value gives none.
 */
#include "config/gap_default.hpp"

#include <cmath>

#include "common/number_format.hpp"

namespace vornel {

std::optional<std::int64_t> ParseGapMillis(std::string_view text) {
  const std::optional<double> minutes = ParseDecimal(text);
  if (!minutes || *minutes < 0.0 || *minutes > static_cast<double>(kLongestGapMinutes)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::llround(*minutes * 60'000.0));
}

std::string GapValueNeeds() {
  return "needs minutes from 0 to " + std::to_string(kLongestGapMinutes) + " (\".\" before decimals)";
}

}  // namespace vornel
