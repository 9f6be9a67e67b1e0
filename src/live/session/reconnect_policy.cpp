/*
 * Yields 1000, 2000, 4000, 8000 and 16000 ms, then 30000 ms until Connected.
 */
#include "live/session/reconnect_policy.hpp"

#include <algorithm>

namespace vornel {

std::int64_t ReconnectPolicy::NextDelayMillis() {
  const std::int64_t delay = next_;
  next_ = std::min(next_ * 2, kLongestDelayMillis);
  return delay;
}

}  // namespace vornel
