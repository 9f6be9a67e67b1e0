#pragma once

#include <cstdint>
#include <optional>

namespace vornel {

// An exponential back-off: the first wait, doubling on each failure up to
// the longest, from the first again once something went through. A wait
// asked for from outside (a server's Retry-After) lengthens one wait,
// never shortens it, and leaves the doubling as it was.
class Backoff {
 public:
  constexpr Backoff(std::int64_t firstMillis, std::int64_t longestMillis)
      : first_(firstMillis), longest_(longestMillis), next_(firstMillis) {}

  // The wait before the next attempt; the one after is twice as long.
  std::int64_t NextWaitMillis(std::optional<std::int64_t> atLeastMillis = std::nullopt);
  void Succeeded() { next_ = first_; }

 private:
  std::int64_t first_;
  std::int64_t longest_;
  std::int64_t next_;
};

}  // namespace vornel
