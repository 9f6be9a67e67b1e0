#pragma once

// What a station shares with a telemetry server, before any network: the
// station's settings and their checks, and the fields of one frame's form.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornel {

// SatNOGS DB's telemetry endpoint, where frames go unless another URL is given.
inline constexpr std::string_view kDefaultSidsUrl = "https://db.satnogs.org/api/telemetry/";

// Who shares and from where: north and east positive.
struct SidsStation {
  std::uint32_t noradId = 0;
  std::string callsign;
  double latitude = 0.0;
  double longitude = 0.0;
};

// Why a station setting was refused.
struct StationSettingError {
  enum class Field : std::uint8_t { NoradId, Callsign, Latitude, Longitude };
  enum class Reason : std::uint8_t { Missing, Invalid };
  Field field = Field::NoradId;
  Reason reason = Reason::Missing;
  std::string value;  // the text given, when it was invalid
};

// "the NORAD ID is missing", "the callsign "X" is not 3 to 10 letters, ...".
std::string StationSettingErrorText(const StationSettingError& error);

// The settings as typed: an empty text is missing.
struct StationSettingTexts {
  std::string noradId;
  std::string callsign;
  std::string latitude;
  std::string longitude;
};

// A station or the first setting that is wrong.
struct StationParse {
  std::optional<SidsStation> station;
  std::optional<StationSettingError> error;
};

// Checks each setting: the NORAD ID a whole number from 1 to 999999999,
// the callsign 3 to 10 letters, digits, '-' or '/', the latitude within
// +-90 and the longitude within +-180 degrees, '.' as the decimal separator.
StationParse ParseStationSettings(const StationSettingTexts& texts);

// "2026-12-12T20:00:00.558Z" (ISO 8601, UTC, milliseconds).
std::string IsoUtcMillis(std::int64_t unixMillis);

// "11.58W", "48.15N": degrees without sign, then the hemisphere's letter.
std::string FormatDegrees(double degrees, char positive, char negative);

// The form fields, in order, of one AX.25 frame (no KISS command byte)
// received at `unixMillis`, as `version` of this program sends it.
std::vector<std::pair<std::string, std::string>> SidsFormFields(const SidsStation& station,
                                                                std::span<const std::uint8_t> frame,
                                                                std::int64_t unixMillis,
                                                                std::string_view version);

}  // namespace vornel
