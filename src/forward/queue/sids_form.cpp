/*
 * Checks station settings given as text and builds the form fields sent with one frame.
 * ParseStationSettings checks the NORAD ID, callsign, latitude and longitude in that order and
 * stops at the first bad one. StationSettingErrorText turns that error into a sentence.
 * SidsFormFields combines a checked station with a frame's hex, its reception time as ISO UTC with
 * milliseconds, and each degree value written with a hemisphere letter.
 */
#include "forward/queue/sids_form.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "common/date_time.hpp"
#include "common/hex.hpp"
#include "common/number_format.hpp"

namespace vornel {

namespace {

constexpr std::uint32_t kLargestNoradId = 999999999;
constexpr std::size_t kShortestCallsign = 3;
constexpr std::size_t kLongestCallsign = 10;
constexpr double kLargestLatitude = 90.0;
constexpr double kLargestLongitude = 180.0;
// Four decimals of a degree: about 11 m, closer than a station needs to say.
constexpr int kDegreeDecimals = 4;

// Only ASCII letters, digits, '-' and '/' pass.
bool IsCallsignCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/';
}

std::string_view FieldName(StationSettingError::Field field) {
  switch (field) {
    case StationSettingError::Field::NoradId:
      return "NORAD ID";
    case StationSettingError::Field::Callsign:
      return "callsign";
    case StationSettingError::Field::Latitude:
      return "latitude";
    case StationSettingError::Field::Longitude:
      return "longitude";
  }
  // Reached only for a value outside the enum.
  return "setting";
}

std::string_view InvalidRule(StationSettingError::Field field) {
  switch (field) {
    case StationSettingError::Field::NoradId:
      return "is not a whole number from 1 to 999999999";
    case StationSettingError::Field::Callsign:
      return "is not 3 to 10 letters, digits, '-' or '/'";
    case StationSettingError::Field::Latitude:
      return "is not a number of degrees from -90 to 90";
    case StationSettingError::Field::Longitude:
      return "is not a number of degrees from -180 to 180";
  }
  return "is not valid";
}

}  // namespace

// A missing callsign gives "the callsign is missing". A latitude of "95" gives "the latitude
// \"95\" is not a number of degrees from -90 to 90".
std::string StationSettingErrorText(const StationSettingError& error) {
  std::string text("the ");
  text.append(FieldName(error.field));
  if (error.reason == StationSettingError::Reason::Missing) {
    return text + " is missing";
  }
  text.append(" \"").append(error.value).append("\" ");
  text.append(InvalidRule(error.field));
  return text;
}

StationParse ParseStationSettings(const StationSettingTexts& texts) {
  using Field = StationSettingError::Field;
  // Empty text counts as missing and anything else as invalid; the text is kept to be quoted.
  const auto refuse = [](Field field, const std::string& value) {
    const auto reason =
        value.empty() ? StationSettingError::Reason::Missing : StationSettingError::Reason::Invalid;
    return StationParse{std::nullopt, StationSettingError{field, reason, value}};
  };
  SidsStation station;
  const std::string& norad = texts.noradId;
  // "-5", "12a" and "0" are all refused here, and so is a number too large for the field.
  const auto [noradEnd, noradError] =
      std::from_chars(norad.data(), norad.data() + norad.size(), station.noradId);
  if (norad.empty() || noradError != std::errc() || noradEnd != norad.data() + norad.size() ||
      station.noradId == 0 || station.noradId > kLargestNoradId) {
    return refuse(Field::NoradId, norad);
  }
  station.callsign = texts.callsign;
  const bool callsignFits =
      station.callsign.size() >= kShortestCallsign && station.callsign.size() <= kLongestCallsign;
  bool callsignCharacters = true;
  // Every character is checked, even after a bad one is found.
  for (const char c : station.callsign) {
    callsignCharacters = callsignCharacters && IsCallsignCharacter(c);
  }
  if (!callsignFits || !callsignCharacters) {
    return refuse(Field::Callsign, texts.callsign);
  }
  const std::optional<double> latitude = ParseDecimal(texts.latitude);
  // The bounds are inclusive: 90 passes, 90.5 is refused.
  if (!latitude || std::abs(*latitude) > kLargestLatitude) {
    return refuse(Field::Latitude, texts.latitude);
  }
  const std::optional<double> longitude = ParseDecimal(texts.longitude);
  if (!longitude || std::abs(*longitude) > kLargestLongitude) {
    return refuse(Field::Longitude, texts.longitude);
  }
  station.latitude = *latitude;
  station.longitude = *longitude;
  return StationParse{station, std::nullopt};
}

std::string IsoUtcMillis(std::int64_t unixMillis) {
  // Times before 1970 become the epoch itself, written as 1970-01-01T00:00:00.000Z.
  const std::int64_t seconds = unixMillis >= 0 ? unixMillis / 1000 : 0;
  const std::int64_t millis = unixMillis >= 0 ? unixMillis % 1000 : 0;
  const std::optional<CivilDateTime> date = DateOfUnixSeconds(seconds);
  std::string text = FormatIsoDateTime(date.value_or(CivilDateTime{1970, 1, 1, 0, 0, 0}));
  // Index 10 is the character right after a YYYY-MM-DD date, which ISO 8601 requires to be 'T'.
  text[10] = 'T';
  // 1500 ms gives seconds 1 and millis 500, so the fraction is "1500" and the text ends
  // ":01.500Z"; 58 ms gives "1058" and ".058".
  const std::string fraction = std::to_string(1000 + millis);  // "1558": the leading 1 keeps the zeros
  text.push_back('.');
  text.append(fraction, 1);
  text.push_back('Z');
  return text;
}

std::string FormatDegrees(double degrees, char positive, char negative) {
  // Trailing zeros and a bare point are trimmed, so 12.3400 becomes "12.34" and 5.0000 becomes
  // "5". With 'E' and 'W', -12.34 is written "12.34W".
  std::string text = FormatFixed(std::abs(degrees), kDegreeDecimals, ".");
  while (text.back() == '0') {
    text.pop_back();
  }
  if (text.back() == '.') {
    text.pop_back();
  }
  text.push_back(degrees < 0 ? negative : positive);
  return text;
}

std::vector<std::pair<std::string, std::string>> SidsFormFields(const SidsStation& station,
                                                                std::span<const std::uint8_t> frame,
                                                                std::int64_t unixMillis,
                                                                std::string_view version) {
  std::string hex;
  // The whole frame goes out as hex, with no KISS command byte.
  AppendHex(hex, frame.data(), frame.size());
  return {
      {"noradID", std::to_string(station.noradId)},
      {"source", station.callsign},
      {"timestamp", IsoUtcMillis(unixMillis)},
      {"frame", std::move(hex)},
      {"locator", "longLat"},
      {"longitude", FormatDegrees(station.longitude, 'E', 'W')},
      {"latitude", FormatDegrees(station.latitude, 'N', 'S')},
      {"version", std::string(version)},
  };
}

}  // namespace vornel
