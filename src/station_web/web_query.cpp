/*
 * Parses what a user gives the status server: the --http listen address, and the since and
 * channels arguments of /api/records. It also writes millisecond times as ISO UTC text, the
 * reverse of ParseUtcTime. Each parser returns an optional value together with an error text
 * instead of throwing. ParseUtcTime checks what follows the date and time itself, then leaves the
 * reading to ParseIsoMillis.
 */
#include "station_web/web_query.hpp"

#include <algorithm>
#include <charconv>

#include "common/date_time.hpp"
#include "config/limits_file.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/reception_time.hpp"

namespace vornel {
namespace {

// The whole text must be decimal digits. "80x" fails because from_chars stops before the x, and an
// empty text fails too. from_chars would read "-5", so a leading sign is rejected explicitly. A
// value too large for int fails with an out-of-range error.
std::optional<int> Digits(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || text.front() == '-' ||
      text.front() == '+') {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Accepts three shapes. "[::1]:8080" gives a bracketed host and a port. "host:8080" must hold
// exactly one colon. "8080" alone keeps the default host. "[]:80", ":80" and an unbracketed IPv6
// address such as "::1:80" are rejected.
ListenAddressResult ParseListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view portText = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos || close == 1) {
      return {std::nullopt, "needs [ADDRESS]:PORT for an IPv6 address"};
    }
    address.host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    if (colon == 0 || text.find(':') != colon) {
      return {std::nullopt, "needs [ADDRESS:]PORT (an IPv6 address in brackets)"};
    }
    address.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
  }
  const std::optional<int> port = Digits(portText);
  // Digits already rejects signs, so only the upper bound needs checking here. Port 0 is let
  // through on purpose, to mean any free port.
  if (!port || *port > 65535) {
    return {std::nullopt, "needs [ADDRESS:]PORT with a port from 1 to 65535 (0: any free one)"};
  }
  address.port = static_cast<std::uint16_t>(*port);
  return {address, {}};
}

// A trailing Z or z is dropped first. After the first kIsoDateTimeLength characters only a dot and
// one to three digits may follow. So ".5" and ".250" pass, while ".1234" (five characters) and a
// bare "." fail.
std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
    text.remove_suffix(1);
  }
  // The reception times' reader takes a leading time: nothing may follow it but its fraction.
  const std::string_view rest = text.substr(std::min(text.size(), kIsoDateTimeLength));
  if (!rest.empty() && (rest.front() != '.' || rest.size() > 4 || !Digits(rest.substr(1)))) {
    return std::nullopt;
  }
  return ParseIsoMillis(text);
}

// Seconds are floored, not truncated, so times before 1970 keep a fraction from 0 to 999. For
// example, -1 ms gives seconds -1 and fraction 999. The result is an empty string when the date
// cannot be formed.
std::string IsoMillisText(std::int64_t millis) {
  const std::int64_t seconds = millis >= 0 ? millis / 1000 : (millis - 999) / 1000;
  const std::optional<CivilDateTime> date = DateOfUnixSeconds(seconds);
  if (!date) {
    return {};
  }
  std::string text = FormatIsoDateTime(*date);
  // Puts a T in place of the separator that FormatIsoDateTime writes after the ten-character date.
  text[10] = 'T';
  if (const std::int64_t fraction = millis - seconds * 1000; fraction != 0) {
    // Adding 1000 pads the fraction to three digits, and the leading 1 is then skipped: 5 becomes
    // "1005" and is written as "005".
    const std::string digits = std::to_string(1000 + fraction);
    text += '.';
    text.append(digits, 1);
  }
  text += 'Z';
  return text;
}

// since defaults to one day before nowMillis. Without channels, every channel except the hidden
// one is taken, in channel order. Otherwise the list is split on commas and each name goes to
// ChannelNamed. A repeated name adds its channel again, and the first name that is not found ends
// the parse with an error that quotes it.
RecordsQueryResult ParseRecordsQuery(const std::optional<std::string>& since,
                                     const std::optional<std::string>& channels, std::int64_t nowMillis) {
  RecordsQuery query;
  query.sinceMillis = nowMillis - kDayMillis;
  if (since) {
    const std::optional<std::int64_t> millis = ParseUtcTime(*since);
    if (!millis) {
      std::string error = "since=\"";
      error += *since;
      error += "\" is no UTC time such as 2026-12-13T04:05:06Z";
      return {std::nullopt, error};
    }
    query.sinceMillis = *millis;
  }
  if (!channels) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
      if (channel != kHiddenChannel) {
        query.channels.push_back(channel);
      }
    }
    return {query, {}};
  }
  std::string_view rest = *channels;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    const std::optional<int> channel = ChannelNamed(name);
    if (!channel) {
      std::string error = "channels: no channel \"";
      error += name;
      error += '"';
      return {std::nullopt, error};
    }
    query.channels.push_back(*channel);
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  return {query, {}};
}

}  // namespace vornel
