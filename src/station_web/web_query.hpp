#pragma once

// What a user writes to the status server: where it listens (--http) and
// what /api/records is asked for. Typed results; the text says what is wrong.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// "[ADDRESS:]PORT": a port alone listens on 127.0.0.1; an IPv6 address
// goes in brackets ("[::]:8080"); port 0 takes any free port.
struct ListenAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
};
struct ListenAddressResult {
  std::optional<ListenAddress> address;
  std::string error;  // "needs ...", to follow the option's name
};
ListenAddressResult ParseListenAddress(std::string_view text);

// /api/records?since=ISO&channels=a,b: `since` as "2026-12-13T04:05:06Z"
// (seconds, optional fraction, "Z" optional, always UTC; default: a day
// before `nowMillis`), `channels` by the names the window shows, letter
// case free (default: every shown channel).
struct RecordsQuery {
  std::int64_t sinceMillis = 0;
  std::vector<int> channels;
};
struct RecordsQueryResult {
  std::optional<RecordsQuery> query;
  std::string error;
};
RecordsQueryResult ParseRecordsQuery(const std::optional<std::string>& since,
                                     const std::optional<std::string>& channels, std::int64_t nowMillis);

// Milliseconds since 1970 of a whole ISO 8601 UTC time as above.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);
// "2026-12-13T04:05:06.250Z" (the fraction only when there is one).
std::string IsoMillisText(std::int64_t millis);

}  // namespace vornel
