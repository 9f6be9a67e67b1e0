#pragma once

#include <cstdint>

#include "common/backoff.hpp"

namespace vornel {

// The wait before the next attempt to reach a TNC: 1 s, doubling up to
// 30 s, from 1 s again after a connect.
inline constexpr std::int64_t kFirstReconnectMillis = 1000;
inline constexpr std::int64_t kLongestReconnectMillis = 30000;

constexpr Backoff ReconnectBackoff() { return {kFirstReconnectMillis, kLongestReconnectMillis}; }

}  // namespace vornel
