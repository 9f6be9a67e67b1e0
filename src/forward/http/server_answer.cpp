#include "forward/http/server_answer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "common/date_time.hpp"

namespace vornel {

namespace {
constexpr int kBadRequest = 400;
constexpr int kRequestTimeout = 408;
constexpr int kUnprocessableContent = 422;
constexpr int kTooManyRequests = 429;
// A day: a server asking for longer is not waited for beyond it.
constexpr std::int64_t kLongestRetryAfterSeconds = std::int64_t{24} * 60 * 60;
}  // namespace

AnswerVerdict JudgeAnswer(int httpStatus) {
  if (httpStatus >= 200 && httpStatus < 300) {
    return AnswerVerdict::Sent;
  }
  if (httpStatus == 0 || httpStatus == kRequestTimeout || httpStatus == kTooManyRequests ||
      (httpStatus >= 500 && httpStatus < 600)) {
    return AnswerVerdict::Retry;
  }
  if (httpStatus == kBadRequest || httpStatus == kUnprocessableContent) {
    return AnswerVerdict::Rejected;
  }
  // A redirect, a wrong address or access, a status nobody knows: dropping
  // frames on it would throw away a whole recording over a typo.
  return AnswerVerdict::Paused;
}

namespace {

// A whole number of exactly the text's digits.
std::optional<int> Digits(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "Wed, 21 Oct 2026 07:28:00 GMT", the form servers send, in seconds since
// 1970; the day's name is not checked against the date.
std::optional<std::int64_t> HttpDateSeconds(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  constexpr std::size_t kLength = 29;
  if (text.size() != kLength || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
  const std::optional<int> day = Digits(text.substr(5, 2));
  const std::optional<int> year = Digits(text.substr(12, 4));
  const std::optional<int> hour = Digits(text.substr(17, 2));
  const std::optional<int> minute = Digits(text.substr(20, 2));
  const std::optional<int> second = Digits(text.substr(23, 2));
  if (month == kMonths.end() || !day || !year || !hour || !minute || !second) {
    return std::nullopt;
  }
  return UnixSecondsOf({*year, static_cast<int>(month - kMonths.begin()) + 1, *day, *hour, *minute, *second});
}

}  // namespace

std::optional<std::int64_t> RetryAfterMillis(std::string_view header, std::int64_t nowMillis) {
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) {
    header.remove_prefix(1);
  }
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) {
    header.remove_suffix(1);
  }
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), seconds);
  if (!header.empty() && error == std::errc() && end == header.data() + header.size() && seconds >= 0) {
    return std::min(seconds, kLongestRetryAfterSeconds) * 1000;
  }
  const std::optional<std::int64_t> date = HttpDateSeconds(header);
  if (!date) {
    return std::nullopt;
  }
  return std::clamp<std::int64_t>(*date * 1000 - nowMillis, 0, kLongestRetryAfterSeconds * 1000);
}

}  // namespace vornel
