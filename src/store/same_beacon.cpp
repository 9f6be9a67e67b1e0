/*
 * Grows and empties the table that FindOrKeep probes: growing reinserts every kept slot, by the
 * hash it already stores, into a fresh power-of-two table.
 */
#include "store/same_beacon.hpp"

#include <algorithm>
#include <utility>

namespace vornel {
namespace {

constexpr std::size_t kSmallestTable = 16;

}  // namespace

void SameBeaconIndex::Reserve(std::size_t beacons) {
  std::size_t capacity = std::max(kSmallestTable, slots_.size());
  // Doubling from at least 16 keeps the size a power of two for the mask, with at most half the
  // slots in use: 10 beacons need 20, which gives 32 slots.
  while (capacity < beacons * 2) {
    capacity *= 2;
  }
  if (capacity == slots_.size()) {
    return;
  }
  LargePageArray<Slot> old(capacity);
  std::fill(old.begin(), old.end(), Slot{kNone, 0});
  std::swap(old, slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id == kNone) {
      continue;
    }
    std::size_t at = slot.hash & mask;
    while (slots_[at].id != kNone) {
      at = (at + 1) & mask;
    }
    slots_[at] = slot;
  }
}

void SameBeaconIndex::Clear() {
  slots_ = {};
  size_ = 0;
}

}  // namespace vornel
