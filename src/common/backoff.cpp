/*
 * Returns the larger of the stored and the asked wait, then doubles the stored one, capped.
 */
#include "common/backoff.hpp"

#include <algorithm>

namespace vornel {

std::int64_t Backoff::NextWaitMillis(std::optional<std::int64_t> atLeastMillis) {
  const std::int64_t wait = std::max(next_, atLeastMillis.value_or(0));
  next_ = std::min(next_ * 2, longest_);
  return wait;
}

}  // namespace vornel
