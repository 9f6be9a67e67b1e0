#pragma once

// When two beacons are one beacon heard twice (by two stations, or twice by
// one): the rule the merge of station logs and the record store share.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "decoding/beacon_layout.hpp"
#include "decoding/reception_time.hpp"

namespace vornel {

inline constexpr std::int64_t kDefaultDuplicateWindowMillis = std::int64_t{10} * 60 * 1000;

// The bytes two hearings of one beacon share: the 28 after the command byte.
inline std::string_view SameBeaconKey(const std::uint8_t* beaconData) {
  return {reinterpret_cast<const char*>(beaconData), kBeaconDataLength};
}

// With equal keys: the same beacon when both reception times are known and
// lie at most the window apart (equal bytes farther apart are a new beacon,
// after an on-board clock reset), or when neither is known (the callers
// compare those only within one run). A timed beacon never repeats an
// untimed one.
[[nodiscard]] constexpr bool SameBeaconTimes(std::int64_t a, std::int64_t b, std::int64_t windowMillis) {
  if (a == ReceptionStamp::kNoTime || b == ReceptionStamp::kNoTime) {
    return a == b;
  }
  return (a > b ? a - b : b - a) <= windowMillis;
}

// The kept beacons by their key: an open-addressing table of the caller's
// ids (4 bytes a slot, at most half the slots used), whose bytes and times
// the caller holds. Equal bytes at times far apart are kept side by side.
class SameBeaconIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  explicit SameBeaconIndex(std::int64_t windowMillis = kDefaultDuplicateWindowMillis)
      : window_(windowMillis) {}

  void SetWindow(std::int64_t windowMillis) { window_ = windowMillis; }
  [[nodiscard]] std::int64_t window() const { return window_; }
  // Room for `beacons` kept beacons without growing; only before the first.
  void Reserve(std::size_t beacons);
  void Clear();
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t MemoryBytes() const { return slots_.capacity() * sizeof(std::uint32_t); }

  // The id of the kept beacon that `key` heard at `millis` repeats; or, when
  // there is none, kNone after keeping `id` under `key`. keyOf(id) gives the
  // key of a kept beacon, millisOf(id) its reception time (kNoTime: none).
  template <typename KeyOf, typename MillisOf>
  std::uint32_t FindOrKeep(std::string_view key, std::int64_t millis, std::uint32_t id, const KeyOf& keyOf,
                           const MillisOf& millisOf) {
    if ((size_ + 1) * 2 > slots_.size()) {
      Grow([&](std::uint32_t kept) { return std::hash<std::string_view>{}(keyOf(kept)); });
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(key)&mask;; at = (at + 1) & mask) {
      std::uint32_t& slot = slots_[at];
      if (slot == kNone) {
        slot = id;
        ++size_;
        return kNone;
      }
      if (keyOf(slot) == key && SameBeaconTimes(millisOf(slot), millis, window_)) {
        return slot;
      }
    }
  }

 private:
  void Grow(const std::function<std::size_t(std::uint32_t)>& hashOf);

  std::int64_t window_;
  std::vector<std::uint32_t> slots_;
  std::size_t size_ = 0;
};

}  // namespace vornel
