#pragma once

// How a telemetry server's answer steers the sending of the next frame:
// sent, tried again after a wait, dropped, or every frame kept while sharing
// pauses. Plain standard library beside the one forwarder that asks it.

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

}  // namespace vornel
