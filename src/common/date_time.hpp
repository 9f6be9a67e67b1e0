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

inline constexpr std::int64_t kDayMillis = std::int64_t{24} * 60 * 60 * 1000;

// Characters of "YYYY-MM-DD hh:mm:ss".
inline constexpr std::size_t kIsoDateTimeLength = 19;

// Adds whole seconds to `epoch` by plain calendar arithmetic (no time zone, no
// leap seconds). No value when the result leaves the years 100 to 9999.
std::optional<CivilDateTime> AddSeconds(const CivilDateTime& epoch, std::int64_t seconds);

// The UTC date and time of a count of seconds since 1970-01-01 00:00:00.
std::optional<CivilDateTime> DateOfUnixSeconds(std::int64_t seconds);

// Seconds since 1970-01-01 00:00:00 of a date and time read as UTC; no
// value for a date that does not exist or a time outside 00:00:00 to 23:59:59.
std::optional<std::int64_t> UnixSecondsOf(const CivilDateTime& value);

// The start (00:00:00 UTC) of the day that holds `millis` since 1970, in
// the same unit; `millis` itself outside the years 100 to 9999.
std::int64_t UtcDayStartMillis(std::int64_t millis);

// The on-board clock's zero, 2000-01-01 00:00:00 UTC, in seconds since 1970.
inline constexpr std::int64_t kObcEpochUnixSeconds = 946684800;

// On-board clock: seconds since 2000-01-01 00:00:00. No value for counts that
// are not whole, not finite, or give no date in the years 100 to 9999.
std::optional<CivilDateTime> ObcTimeToDate(double seconds);

// "YYYY-MM-DD hh:mm:ss" into the 19 characters at `out` (years 0 to 9999).
void WriteIsoDateTime(const CivilDateTime& value, char* out);
std::string FormatIsoDateTime(const CivilDateTime& value);

// The general date-and-time form used where no locale supplies one: the date
// alone at exactly midnight, else date and time.
std::string FormatGeneralDate(const CivilDateTime& value);

}  // namespace vornel
