#pragma once

// The beacons of the last 24 hours in memory, for the status page's chart
// and /api/records: bounded in time and in count, the oldest leaving first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "kiss/beacon_layout.hpp"

namespace vornel {

class BeaconHistory {
 public:
  static constexpr std::int64_t kWindowMillis = 24LL * 60 * 60 * 1000;
  static constexpr std::size_t kMaxBeacons = 200'000;  // 36 bytes each: about 7 MB

  struct Entry {
    std::int64_t millis = 0;  // reception time
    BeaconData data{};
  };

  explicit BeaconHistory(std::size_t maxBeacons = kMaxBeacons) : maxBeacons_(maxBeacons) {}

  // A beacon with its reception time; beacons more than the window before
  // the newest one, and the oldest beyond the count, are forgotten.
  void Add(std::int64_t millis, const std::uint8_t* data);

  // The beacons received at or after `sinceMillis`, at most `limit`, in the
  // order they came; `more` when others after them were left out, the
  // first of which came at `nextMillis`.
  struct Page {
    std::vector<const Entry*> entries;
    bool more = false;
    std::int64_t nextMillis = 0;
  };
  [[nodiscard]] Page Since(std::int64_t sinceMillis, std::size_t limit) const;

  // Beacons and passes (runs of beacons at most `gapMillis` apart) received
  // in [dayStartMillis, dayStartMillis + 1 day) among those held.
  struct Day {
    std::uint64_t beacons = 0;
    std::uint64_t passes = 0;
  };
  [[nodiscard]] Day DayFrom(std::int64_t dayStartMillis, double gapMillis) const;

  [[nodiscard]] std::size_t Size() const { return entries_.size(); }

 private:
  std::size_t maxBeacons_;
  std::deque<Entry> entries_;
  std::int64_t newest_ = 0;
};

}  // namespace vornel
