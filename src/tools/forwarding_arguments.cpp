#include "tools/forwarding_arguments.hpp"

namespace vornel {

const char* const ForwardingArguments::kUsageLines =
    "  --norad N       the satellite's NORAD ID (no default)\n"
    "  --callsign C    your callsign: 3 to 10 letters, digits, '-' or '/'\n"
    "  --lat DEG       your latitude in degrees, north positive (-90 to 90)\n"
    "  --lon DEG       your longitude in degrees, east positive (-180 to 180)\n"
    "  --sids-url URL  the telemetry server (default https://db.satnogs.org/api/telemetry/);\n"
    "                  an https:// server's certificate is always verified\n";

bool ForwardingArguments::Take(const QStringList& arguments, qsizetype& i) {
  const QString& argument = arguments[i];
  if (argument == QStringLiteral("--forward")) {
    forward_ = true;
    return true;
  }
  if (i + 1 >= arguments.size()) {
    return false;
  }
  std::string* text = nullptr;
  if (argument == QStringLiteral("--norad")) {
    text = &texts_.noradId;
  } else if (argument == QStringLiteral("--callsign")) {
    text = &texts_.callsign;
  } else if (argument == QStringLiteral("--lat")) {
    text = &texts_.latitude;
  } else if (argument == QStringLiteral("--lon")) {
    text = &texts_.longitude;
  } else if (argument == QStringLiteral("--sids-url")) {
    url_ = arguments[++i];
    stationGiven_ = true;
    return true;
  } else {
    return false;
  }
  *text = arguments[++i].toStdString();
  stationGiven_ = true;
  return true;
}

std::optional<SidsForwarding> ForwardingArguments::Resolve(std::string& problem) const {
  if (!forward_) {
    if (stationGiven_) {
      problem = "--norad, --callsign, --lat, --lon and --sids-url need --forward";
    }
    return std::nullopt;
  }
  const StationParse parsed = ParseStationSettings(texts_);
  if (!parsed.station) {
    problem = StationSettingErrorText(*parsed.error);
    return std::nullopt;
  }
  SidsForwarding forwarding;
  forwarding.station = *parsed.station;
  if (url_) {
    QString urlProblem;
    const std::optional<QUrl> url = ParseSidsUrl(*url_, urlProblem);
    if (!url) {
      problem = urlProblem.toStdString();
      return std::nullopt;
    }
    forwarding.url = *url;
  }
  return forwarding;
}

}  // namespace vornel
