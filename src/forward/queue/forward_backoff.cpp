/*
 * Classifies a forwarding attempt's HTTP status and reads a Retry-After header. It also gives the
 * wait before the next attempt, taken from a doubling step capped at a longest wait and lengthened
 * by the server's Retry-After.
 */
#include "forward/queue/forward_backoff.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vornel {

namespace {
constexpr int kRequestTimeout = 408;
constexpr int kTooManyRequests = 429;
// A day: a server asking for longer is not waited for beyond it.
constexpr std::int64_t kLongestRetryAfterSeconds = std::int64_t{24} * 60 * 60;
}  // namespace

// Status 0 and 408, 429 and any 5xx are worth another try. Any other status outside 200–299 is
// final, so 404 is Rejected and 503 is Retry.
AnswerVerdict JudgeAnswer(int httpStatus) {
  if (httpStatus >= 200 && httpStatus < 300) {
    return AnswerVerdict::Sent;
  }
  if (httpStatus == 0 || httpStatus == kRequestTimeout || httpStatus == kTooManyRequests ||
      httpStatus >= 500) {
    return AnswerVerdict::Retry;
  }
  return AnswerVerdict::Rejected;
}

// Only whole decimal seconds count, with spaces and tabs trimmed. " 120 " gives 120000, while an
// HTTP date, "1.5", an empty header or a negative number gives none.
std::optional<std::int64_t> RetryAfterMillis(std::string_view header) {
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) {
    header.remove_prefix(1);
  }
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) {
    header.remove_suffix(1);
  }
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), seconds);
  if (header.empty() || error != std::errc() || end != header.data() + header.size() || seconds < 0) {
    return std::nullopt;
  }
  // The cap keeps the product far from overflow: at most 86400 × 1000.
  return std::min(seconds, kLongestRetryAfterSeconds) * 1000;
}

std::int64_t ForwardBackoff::NextWaitMillis(std::optional<std::int64_t> retryAfterMillis) {
  // The server can only lengthen the wait. With next_ at 4000 and Retry-After at 30000 the wait is
  // 30000; with Retry-After at 2000 it stays 4000.
  const std::int64_t wait = std::max(next_, retryAfterMillis.value_or(0));
  next_ = std::min(next_ * 2, kLongestWaitMillis);
  return wait;
}

}  // namespace vornel
