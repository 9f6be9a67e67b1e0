#pragma once

// When two beacons are one beacon heard twice (by two stations, or twice by
// one): the rule the merge of station logs and the record store share.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/large_page_array.hpp"
#include "common/prefetch.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/reception_time.hpp"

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
// ids with 32 bits of their key's hash (8 bytes a slot, at most half the
// slots used), whose bytes and times the caller holds: the bytes are read
// only where the hashes agree. Equal bytes at times far apart are kept side
// by side. A table of millions of slots is filled the moment it is made,
// on the window's thread too: it lives in large pages.
class SameBeaconIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  explicit SameBeaconIndex(std::int64_t windowMillis = kDefaultDuplicateWindowMillis)
      : window_(windowMillis) {}

  void SetWindow(std::int64_t windowMillis) { window_ = windowMillis; }
  [[nodiscard]] std::int64_t window() const { return window_; }
  // Room for `beacons` kept beacons in all without growing again.
  void Reserve(std::size_t beacons);
  void Clear();
  [[nodiscard]] std::size_t size() const { return size_; }

  // Asks the memory for the slot where `key` is looked for: many lookups in
  // a row each wait for memory only when this came a few lookups ahead.
  void Prefetch(std::string_view key) const {
    if (!slots_.empty()) {
      PrefetchForRead(&slots_[Hash(key) & (slots_.size() - 1)]);
    }
  }

  // The id of the kept beacon that `key` heard at `millis` repeats; or, when
  // there is none, kNone after keeping `id` under `key`. keyOf(id) gives the
  // key of a kept beacon, millisOf(id) its reception time (kNoTime: none).
  template <typename KeyOf, typename MillisOf>
  std::uint32_t FindOrKeep(std::string_view key, std::int64_t millis, std::uint32_t id, const KeyOf& keyOf,
                           const MillisOf& millisOf) {
    if ((size_ + 1) * 2 > slots_.size()) {
      Reserve(size_ + 1);
    }
    const std::uint32_t hash = Hash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.id == kNone) {
        slot = {id, hash};
        ++size_;
        return kNone;
      }
      if (slot.hash == hash && keyOf(slot.id) == key && SameBeaconTimes(millisOf(slot.id), millis, window_)) {
        return slot.id;
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t id;
    std::uint32_t hash;
  };
  static std::uint32_t Hash(std::string_view key) {
    const std::size_t hash = std::hash<std::string_view>{}(key);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32U));
  }

  std::int64_t window_;
  LargePageArray<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace vornel
