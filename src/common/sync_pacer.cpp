/*
 * Reads the steady clock in milliseconds and tells how long until a SyncPacer's next sync is due.
 */
#include "common/sync_pacer.hpp"

#include <algorithm>
#include <chrono>

namespace vornel {

std::int64_t SteadyClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t SyncPacer::DueInMillis() const {
  // Last sync at 5000, now 5400: 600 left; it never goes below 0.
  return last_ ? std::max<std::int64_t>(0, *last_ + kIntervalMillis - clock_()) : 0;
}

}  // namespace vornel
