/*
 * Keeps beacons in a deque in arrival order, trimming from the front on each Add. Since and
 * DayFrom walk the deque to answer paged reads and one day's counts.
 */
#include "station_web/beacon_history.hpp"

#include <algorithm>
#include <span>

#include "analysis/passes.hpp"
#include "common/date_time.hpp"

namespace vornel {

void BeaconHistory::Add(std::int64_t millis, const std::uint8_t* data) {
  Entry entry;
  entry.millis = millis;
  std::copy_n(data, kBeaconDataLength, entry.data.begin());
  entries_.push_back(entry);
  // newest_ is the latest time seen, not the last one added, so a late beacon with an older time
  // never moves the window back.
  newest_ = entries_.size() == 1 ? millis : std::max(newest_, millis);
  // Trimming looks only at the front: an out-of-window entry behind a newer one stays until it
  // reaches the front.
  while (entries_.size() > maxBeacons_ || entries_.front().millis < newest_ - kWindowMillis) {
    entries_.pop_front();
  }
}

BeaconHistory::Page BeaconHistory::Since(std::int64_t sinceMillis, std::size_t limit) const {
  Page page;
  for (const Entry& entry : entries_) {
    if (entry.millis < sinceMillis) {
      continue;
    }
    // The limit is checked before the push, so the first entry past it is seen and gives
    // nextMillis; a limit of 0 sets `more` at the first match.
    if (page.entries.size() == limit) {
      page.more = true;
      page.nextMillis = entry.millis;
      break;
    }
    page.entries.push_back(&entry);
  }
  return page;
}

BeaconHistory::Day BeaconHistory::DayFrom(std::int64_t dayStartMillis, double gapMillis) const {
  std::vector<double> times;
  for (const Entry& entry : entries_) {
    if (entry.millis >= dayStartMillis && entry.millis < dayStartMillis + kDayMillis) {
      times.push_back(static_cast<double>(entry.millis));
    }
  }
  // Arrival order need not be time order, so the day's times are sorted before passes are found.
  std::sort(times.begin(), times.end());
  return {times.size(), FindPasses(std::span<const double>(times), gapMillis).size()};
}

}  // namespace vornel
