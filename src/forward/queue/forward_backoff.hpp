#pragma once

// How a server's answer steers the sending of the next frame: sent,
// tried again after a wait, dropped, or every frame kept while sharing pauses.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vornel {

enum class AnswerVerdict : std::uint8_t {
  Sent,      // 2xx: the server has it
  Retry,     // no answer, a timeout, 408, 429 or 5xx: the same frame again later
  Rejected,  // 400, 422: the server read this frame and will never take it
  Paused,    // any other status (3xx, 401, 403, 404, ...): the address or the
             // access is wrong, not the frame; every frame waits
};

// `httpStatus` 0: no answer (a network or TLS failure, a timeout).
AnswerVerdict JudgeAnswer(int httpStatus);

// A Retry-After in milliseconds from `nowMillis` (ms since 1970 UTC): whole
// seconds, or an HTTP date ("Wed, 21 Oct 2026 07:28:00 GMT", 0 when it has
// passed); none for anything else (garbage, empty).
std::optional<std::int64_t> RetryAfterMillis(std::string_view header, std::int64_t nowMillis);

// The wait before a frame is tried again: 1 s, doubling up to 5 min, from
// 1 s again after a frame went through. A server's Retry-After lengthens a
// wait, never shortens it.
class ForwardBackoff {
 public:
  static constexpr std::int64_t kFirstWaitMillis = 1000;
  static constexpr std::int64_t kLongestWaitMillis = std::int64_t{5} * 60 * 1000;

  std::int64_t NextWaitMillis(std::optional<std::int64_t> retryAfterMillis = std::nullopt);
  void Succeeded() { next_ = kFirstWaitMillis; }

 private:
  std::int64_t next_ = kFirstWaitMillis;
};

}  // namespace vornel
