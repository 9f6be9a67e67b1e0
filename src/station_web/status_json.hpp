#pragma once

// The JSON of /api/status (what the status page shows) and /api/records.

#include <cstddef>
#include <string>

#include "station_web/beacon_history.hpp"
#include "station_web/station_snapshot.hpp"
#include "station_web/web_query.hpp"

namespace vornel {

inline constexpr std::size_t kMaxRecordsAnswer = 10'000;

std::string StatusJson(const StationSnapshot& snapshot);

// The beacons of `query` held in `history`, at most kMaxRecordsAnswer: each
// as its time in milliseconds and one value per channel asked for; `next`
// is the `since` that continues when `more` is true.
std::string RecordsJson(const BeaconHistory& history, const RecordsQuery& query);

// {"error": "..."}
std::string ErrorJson(const std::string& message);

}  // namespace vornel
