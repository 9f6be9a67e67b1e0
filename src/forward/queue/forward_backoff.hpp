#pragma once

#include <cstdint>

#include "common/backoff.hpp"

namespace vornel {

// The wait before a frame is tried again: 1 s, doubling up to 5 min, from
// 1 s again after a frame went through; a server's Retry-After lengthens a
// wait, never shortens it.
inline constexpr std::int64_t kFirstForwardWaitMillis = 1000;
inline constexpr std::int64_t kLongestForwardWaitMillis = std::int64_t{5} * 60 * 1000;

constexpr Backoff ForwardBackoff() { return {kFirstForwardWaitMillis, kLongestForwardWaitMillis}; }

}  // namespace vornel
