#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vornel {

// Milliseconds of a clock that never goes back.
std::int64_t SteadyClockMillis();

// The pace of syncs to the disk of a file appended to while data arrives:
// at most one an interval, so a burst shares one sync, and a power cut
// loses at most the last interval. The first sync is due at once.
class SyncPacer {
 public:
  static constexpr std::int64_t kIntervalMillis = 1000;

  // `steadyMillis`: the clock (tests put one of their own in).
  explicit SyncPacer(std::function<std::int64_t()> steadyMillis = SteadyClockMillis)
      : clock_(std::move(steadyMillis)) {}

  // Milliseconds until the next sync is due: 0 before the first, or once
  // the last is an interval ago.
  [[nodiscard]] std::int64_t DueInMillis() const;
  [[nodiscard]] bool Due() const { return DueInMillis() == 0; }
  // A sync was done now.
  void Synced() { last_ = clock_(); }

 private:
  std::function<std::int64_t()> clock_;
  std::optional<std::int64_t> last_;
};

}  // namespace vornel
