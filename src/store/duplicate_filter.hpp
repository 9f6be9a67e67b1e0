#pragma once

// The store's duplicate filter: a beacon that repeats a stored one (by
// SameBeaconTimes) is found as it is appended; and who else heard each
// stored record.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kiss/reception_time.hpp"
#include "store/same_beacon.hpp"

namespace vornel {

// A source of records: its index in the store's list of sources.
using SourceId = std::uint32_t;

// The stored beacons by their key, timed and untimed apart.
class DuplicateFilter {
 public:
  explicit DuplicateFilter(std::int64_t windowMillis) : timed_(windowMillis), untimed_(windowMillis) {}

  void SetWindow(std::int64_t windowMillis);
  [[nodiscard]] std::int64_t window() const { return timed_.window(); }
  void Clear();
  // Untimed beacons are matched within their own source only.
  void SourceBegins() { untimed_.Clear(); }
  // Room for `more` timed records beyond those kept.
  void ReserveMore(std::size_t more) { timed_.Reserve(timed_.size() + more); }
  // Asks the memory for the slot where `data` will be looked for.
  void Prefetch(const std::uint8_t* data) const { timed_.Prefetch(SameBeaconKey(data)); }

  // The stored record (position from 0) that the beacon `data` heard at
  // `millis` repeats; or, when there is none, SameBeaconIndex::kNone after
  // keeping `position` for it. keyOf(position) and millisOf(position) give
  // a stored record's key and reception time.
  template <typename KeyOf, typename MillisOf>
  std::uint32_t FindOrKeep(const std::uint8_t* data, std::int64_t millis, std::uint32_t position,
                           const KeyOf& keyOf, const MillisOf& millisOf) {
    SameBeaconIndex& index = millis == ReceptionStamp::kNoTime ? untimed_ : timed_;
    return index.FindOrKeep(SameBeaconKey(data), millis, position, keyOf, millisOf);
  }

 private:
  SameBeaconIndex timed_;
  SameBeaconIndex untimed_;  // of the current source only
};

// The other sources that heard each stored record: one pair of record
// (position from 0) and source per repeat from another source. Only records
// heard more than once take memory.
class Hearings {
 public:
  void Clear();
  void Add(std::uint32_t position, SourceId source);
  // Appends the sources that also heard record `position`, each once and
  // none already in `sources`.
  void AppendSources(std::uint32_t position, std::vector<SourceId>& sources) const;

 private:
  // Sorted by record when first asked after a change.
  mutable std::vector<std::pair<std::uint32_t, SourceId>> pairs_;
  mutable bool sorted_ = true;
};

}  // namespace vornel
