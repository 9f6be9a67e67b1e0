/*
 * Converts between calendar dates and day counts, and builds on that to add seconds to a date, to
 * turn on-board clock counts into dates and to format dates. AddSeconds turns the date into a
 * count of seconds, adds the offset and splits the sum back into a day and a second of that day.
 * ObcTimeToDate first checks the double it is given.
 */
#include "decoding/date_time.hpp"

#include <cmath>
#include <cstdio>

namespace vornel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // January and February count as the last months of the year before, so a leap day falls at the
  // end of a counted year.
  year -= month <= 2 ? 1 : 0;
  // Rounds toward minus infinity for negative years, so each era holds a whole run of 400 years.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Example 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, giving
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

CivilDateTime CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  CivilDateTime result;
  result.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  result.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  result.year = static_cast<int>(yearOfEra + era * 400 + (result.month <= 2 ? 1 : 0));
  return result;
}

}  // namespace

std::optional<CivilDateTime> AddSeconds(const CivilDateTime& epoch, std::int64_t seconds) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 50;  // far beyond year 9999, no overflow
  if (seconds > kLimit || seconds < -kLimit) {
    return std::nullopt;
  }
  std::int64_t total = DaysFromCivil(epoch.year, epoch.month, epoch.day) * kSecondsPerDay +
                       std::int64_t{epoch.hour} * 3600 + std::int64_t{epoch.minute} * 60 + epoch.second +
                       seconds;
  // C++ division truncates toward zero, so a negative remainder is moved up one day. Example:
  // total -1 gives days -1 and second 86399, which is 1969-12-31 23:59:59.
  std::int64_t days = total / kSecondsPerDay;
  std::int64_t secondOfDay = total % kSecondsPerDay;
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  CivilDateTime result = CivilFromDays(days);
  // The kLimit check above only rules out overflow, and this check bounds the year.
  if (result.year < 100 || result.year > 9999) {
    return std::nullopt;
  }
  result.hour = static_cast<int>(secondOfDay / 3600);
  result.minute = static_cast<int>(secondOfDay / 60 % 60);
  result.second = static_cast<int>(secondOfDay % 60);
  return result;
}

std::optional<CivilDateTime> ObcTimeToDate(double seconds) {
  constexpr double kLimit = 1e15;
  // Rejects NaN, infinities, fractions and magnitudes over 1e15, so the cast below keeps the exact
  // value.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLimit || std::floor(seconds) != seconds) {
    return std::nullopt;
  }
  return AddSeconds(CivilDateTime{2000, 1, 1, 0, 0, 0}, static_cast<std::int64_t>(seconds));
}

std::string FormatIsoDateTime(const CivilDateTime& value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month, value.day,
                value.hour, value.minute, value.second);
  return text;
}

std::string FormatGeneralDate(const CivilDateTime& value) {
  std::string text = FormatIsoDateTime(value);
  if (value.hour == 0 && value.minute == 0 && value.second == 0) {
    // The first ten characters are "YYYY-MM-DD".
    text.resize(10);
  }
  return text;
}

}  // namespace vornel
