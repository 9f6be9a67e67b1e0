#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vornel {

// A calendar date and time without time zone.
struct CivilDateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// Adds whole seconds to `epoch` by plain calendar arithmetic (no time zone, no
// leap seconds). No value when the result leaves the years 100 to 9999.
std::optional<CivilDateTime> AddSeconds(const CivilDateTime& epoch, std::int64_t seconds);

// On-board clock: seconds since 2000-01-01 00:00:00. No value for counts that
// are not whole, not finite, or give no date in the years 100 to 9999.
std::optional<CivilDateTime> ObcTimeToDate(double seconds);

// "YYYY-MM-DD hh:mm:ss".
std::string FormatIsoDateTime(const CivilDateTime& value);

// The general date-and-time form used where no locale supplies one: the date
// alone at exactly midnight, else date and time.
std::string FormatGeneralDate(const CivilDateTime& value);

}  // namespace vornel
