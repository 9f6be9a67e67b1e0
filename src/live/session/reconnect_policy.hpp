#pragma once

#include <cstdint>

namespace vornel {

// The wait before each connection attempt: 1 s, doubling up to 30 s, and
// from 1 s again after a connection succeeded.
class ReconnectPolicy {
 public:
  static constexpr std::int64_t kFirstDelayMillis = 1000;
  static constexpr std::int64_t kLongestDelayMillis = 30000;

  // The wait before the next attempt; the one after is twice as long.
  std::int64_t NextDelayMillis();
  void Connected() { next_ = kFirstDelayMillis; }

 private:
  std::int64_t next_ = kFirstDelayMillis;
};

}  // namespace vornel
