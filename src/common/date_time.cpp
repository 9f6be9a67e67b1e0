/*
 * Converts between calendar date-times and second counts through the std::chrono civil calendar
 * and writes them as fixed-width text. Counts are bounded to plus or minus 2^50 seconds before any
 * arithmetic, and CivilOf turns away results outside the years 100 to 9999. UtcDayStartMillis goes
 * through both directions: millis to a date, time set to midnight, back to millis.
 */
#include "common/date_time.hpp"

#include <chrono>
#include <cmath>

namespace vornel {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

// No check here: callers that need a real date test it first, as UnixSecondsOf does.
sys_seconds TimePointOf(const CivilDateTime& value) {
  const std::chrono::year_month_day date{std::chrono::year{value.year},
                                         std::chrono::month{static_cast<unsigned>(value.month)},
                                         std::chrono::day{static_cast<unsigned>(value.day)}};
  return sys_days{date} + std::chrono::hours{value.hour} + std::chrono::minutes{value.minute} +
         std::chrono::seconds{value.second};
}

std::optional<CivilDateTime> CivilOf(sys_seconds point) {
  // Checked before the calendar sees it: its years end at 32767.
  constexpr sys_days kFirstDay{std::chrono::year{kFirstYear} / 1 / 1};
  constexpr sys_days kEndDay{std::chrono::year{kLastYear + 1} / 1 / 1};
  if (point < kFirstDay || point >= kEndDay) {
    return std::nullopt;
  }
  // floor rounds toward earlier days, so one second before 1970 gives 1969-12-31 23:59:59, not a
  // negative time.
  const auto day = std::chrono::floor<days>(point);
  const std::chrono::year_month_day date{day};
  const int year = static_cast<int>(date.year());
  const std::chrono::hh_mm_ss time{point - day};
  return CivilDateTime{year,
                       static_cast<int>(static_cast<unsigned>(date.month())),
                       static_cast<int>(static_cast<unsigned>(date.day())),
                       static_cast<int>(time.hours().count()),
                       static_cast<int>(time.minutes().count()),
                       static_cast<int>(time.seconds().count())};
}

// Far beyond the year 9999 either way, and far from overflowing.
constexpr std::int64_t kSecondsLimit = std::int64_t{1} << 50;

// Fills count digits from the right with leading zeros: 7 in two places is 07; higher digits are
// dropped.
void WriteDigits(char* out, int value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

std::optional<CivilDateTime> AddSeconds(const CivilDateTime& epoch, std::int64_t seconds) {
  // 2^50 seconds is about 35 million years, so the chrono sum cannot overflow and CivilOf rejects
  // the result instead.
  if (seconds > kSecondsLimit || seconds < -kSecondsLimit) {
    return std::nullopt;
  }
  return CivilOf(TimePointOf(epoch) + std::chrono::seconds{seconds});
}

std::optional<CivilDateTime> DateOfUnixSeconds(std::int64_t seconds) {
  if (seconds > kSecondsLimit || seconds < -kSecondsLimit) {
    return std::nullopt;
  }
  return CivilOf(sys_seconds{std::chrono::seconds{seconds}});
}

std::optional<std::int64_t> UnixSecondsOf(const CivilDateTime& value) {
  const std::chrono::year_month_day date{std::chrono::year{value.year},
                                         std::chrono::month{static_cast<unsigned>(value.month)},
                                         std::chrono::day{static_cast<unsigned>(value.day)}};
  if (!date.ok() || value.hour < 0 || value.hour > 23 || value.minute < 0 || value.minute > 59 ||
      value.second < 0 || value.second > 59) {
    return std::nullopt;
  }
  return TimePointOf(value).time_since_epoch().count();
}

std::optional<CivilDateTime> ObcTimeToDate(double seconds) {
  constexpr double kLimit = 1e15;
  // Whole counts only; 1e15 lies below 2^50, so the cast and the limit in AddSeconds both accept
  // it.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLimit || std::floor(seconds) != seconds) {
    return std::nullopt;
  }
  return AddSeconds(CivilDateTime{2000, 1, 1, 0, 0, 0}, static_cast<std::int64_t>(seconds));
}

void WriteIsoDateTime(const CivilDateTime& value, char* out) {
  WriteDigits(out, value.year, 4);
  out[4] = '-';
  WriteDigits(out + 5, value.month, 2);
  out[7] = '-';
  WriteDigits(out + 8, value.day, 2);
  out[10] = ' ';
  WriteDigits(out + 11, value.hour, 2);
  out[13] = ':';
  WriteDigits(out + 14, value.minute, 2);
  out[16] = ':';
  WriteDigits(out + 17, value.second, 2);
}

std::string FormatIsoDateTime(const CivilDateTime& value) {
  // Sized to 19 characters first, so WriteIsoDateTime fills it in place.
  std::string text(kIsoDateTimeLength, ' ');
  WriteIsoDateTime(value, text.data());
  return text;
}

std::string FormatGeneralDate(const CivilDateTime& value) {
  std::string text = FormatIsoDateTime(value);
  if (value.hour == 0 && value.minute == 0 && value.second == 0) {
    // Keeps just YYYY-MM-DD.
    text.resize(10);
  }
  return text;
}

std::int64_t UtcDayStartMillis(std::int64_t millis) {
  constexpr std::int64_t kMillisPerSecond = 1000;
  // Floor division: -1 ms gives -1 s, since -1 / 1000 is 0 and the negative remainder subtracts
  // one, so the day is 1969-12-31.
  const std::int64_t seconds = millis / kMillisPerSecond - (millis % kMillisPerSecond < 0 ? 1 : 0);
  std::optional<CivilDateTime> date = DateOfUnixSeconds(seconds);
  if (!date) {
    // Outside the years 100 to 9999 the input comes back unchanged.
    return millis;
  }
  date->hour = 0;
  date->minute = 0;
  date->second = 0;
  const std::optional<std::int64_t> start = UnixSecondsOf(*date);
  // For 90000000 ms, 25 hours past 1970, the result is 86400000, the start of 1970-01-02.
  return start ? *start * kMillisPerSecond : millis;
}

}  // namespace vornel
