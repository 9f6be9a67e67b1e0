#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/time_index.hpp"
#include "store/record_store.hpp"

// Passes: the runs of timed records in which each reception time lies at
// most the gap threshold after the one before. Records without a reception
// time belong to no pass. Passes are numbered from 1 over every timed record
// in time order, so a pass keeps its number whatever part of the axis is
// shown.
namespace vornel {

struct Pass {
  std::size_t begin = 0;  // positions in the reception-time index, [begin, end)
  std::size_t end = 0;
  double start = 0.0;   // reception time of its first record, ms since 1970 UTC
  double finish = 0.0;  // of its last record

  [[nodiscard]] std::size_t Count() const { return end - begin; }
  [[nodiscard]] double Duration() const { return finish - start; }
};

// The passes of ascending reception times `xs`; pass N is element N - 1.
std::vector<Pass> FindPasses(std::span<const double> xs, double gapMillis);

// Brings `passes` (found in an earlier, shorter `xs`) up to date when only
// the positions from `changedFrom` on are new or changed: the passes before
// them are kept, the rest found anew.
void ExtendPasses(std::vector<Pass>& passes, std::span<const double> xs, double gapMillis,
                  std::size_t changedFrom);

// The passes that share time with [first, last], as indices into `passes`
// [begin, end).
std::pair<std::size_t, std::size_t> PassesBetween(const std::vector<Pass>& passes, double first, double last);

// The pass holding reception time `x`, or the nearest one after it, or the
// last; none without passes. An index into `passes`.
std::optional<std::size_t> PassAtOrAfter(const std::vector<Pass>& passes, double x);

// A pass's length: "4:05" (minutes and seconds), "1:04:05", "2 d 01:04:05".
std::string DurationText(double millis);

// How far apart two times lie, in words: "40 s", "15 min", "2 h 5 min",
// "9 days 3 h"; the sign is dropped.
std::string DistanceText(double millis);

// What the passes table shows of a pass beyond its times.
struct PassDetails {
  std::vector<SourceId> heardBy;  // every station of its records, in the order of their ids
  double minimum = 0.0;           // of the chosen channel
  double maximum = 0.0;
};

// The details of `pass` of `index` (a reception-time index of `store`).
PassDetails DetailsOfPass(const RecordStore& store, const TimeIndex& index, const Pass& pass, int channel);

}  // namespace vornel
