/*
 * Sizes and regrows the slot table of SameBeaconIndex. Slot counts are powers of two, so a hash
 * masked by size - 1 picks a slot.
 */
#include "decoding/same_beacon.hpp"

#include <algorithm>
#include <utility>

namespace vornel {
namespace {

constexpr std::size_t kSmallestTable = 16;

std::size_t TableFor(std::size_t beacons) {
  // Example: 100 beacons need 200 slots, so 16 doubles until it reaches 256.
  std::size_t capacity = kSmallestTable;
  while (capacity < beacons * 2) {
    capacity *= 2;
  }
  return capacity;
}

}  // namespace

void SameBeaconIndex::Reserve(std::size_t beacons) {
  if (size_ == 0 && TableFor(beacons) > slots_.size()) {
    slots_.assign(TableFor(beacons), kNone);
  }
}

void SameBeaconIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  size_ = 0;
}

void SameBeaconIndex::Grow(const std::function<std::size_t(std::uint32_t)>& hashOf) {
  // After the swap, old holds the previous slots, and each id is reinserted by linear probing from
  // its rehashed position.
  std::vector<std::uint32_t> old(std::max(kSmallestTable, slots_.size() * 2), kNone);
  std::swap(old, slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t id : old) {
    if (id == kNone) {
      continue;
    }
    std::size_t at = hashOf(id) & mask;
    while (slots_[at] != kNone) {
      at = (at + 1) & mask;
    }
    slots_[at] = id;
  }
}

}  // namespace vornel
