/*
 * Collects the forwarding options as plain text and checks them only together. Take and Set record
 * the raw values as arguments arrive. Resolve runs once all arguments are in and turns them into a
 * SidsForwarding or a problem sentence.
 */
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
  // Every option but --forward needs a following argument as its value, and Set decides whether
  // the name without "--" is one of these options; a last argument with no value is refused here.
  if (i + 1 >= arguments.size() || !argument.startsWith(QStringLiteral("--")) ||
      !Set(argument.mid(2).toStdString(), arguments[i + 1].toStdString())) {
    return false;
  }
  // Steps over the value so that the caller's loop resumes after it.
  ++i;
  return true;
}

bool ForwardingArguments::Set(const std::string& name, const std::string& value) {
  if (name == "norad") {
    texts_.noradId = value;
  } else if (name == "callsign") {
    texts_.callsign = value;
  } else if (name == "lat") {
    texts_.latitude = value;
  } else if (name == "lon") {
    texts_.longitude = value;
  } else if (name == "sids-url") {
    url_ = QString::fromStdString(value);
  } else {
    return false;
  }
  // Recorded so that Resolve can refuse station options given without --forward.
  stationGiven_ = true;
  return true;
}

std::optional<SidsForwarding> ForwardingArguments::Resolve(std::string& problem) const {
  if (!forward_) {
    // An empty problem with no forwarding means forwarding is simply off; the problem is set only
    // when station options were given.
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
  // Without --sids-url, forwarding.url keeps the value SidsForwarding starts with.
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
