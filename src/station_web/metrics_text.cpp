/*
 * Writes a StationSnapshot in the Prometheus text format. MetricsWriter appends each family's HELP
 * and TYPE lines, then its samples, to one string. The Write functions cover the beacon's
 * channels, the link's counts, the alarms, sharing and the station's figures in a fixed order, and
 * MetricsText joins them. A family whose value is unknown (no beacon yet, no free space, no clock
 * offset) still gets its HELP and TYPE lines, but no sample.
 */
#include "station_web/metrics_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace vornel {
namespace {

using Labels = std::vector<std::pair<std::string_view, std::string>>;

// NaN and the infinities are spelled as the format wants them.
std::string NumberText(double value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "+Inf" : "-Inf";
  }
  char buffer[32];
  // Counts as whole numbers ("100000", not the shorter "1e+05").
  constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
  // Whole numbers below 2^53 are exact in a double and fit an int64, so 100000.0 prints as
  // "100000". Other values take the shortest form that reads back, e.g. "0.001".
  if (value == std::floor(value) && std::fabs(value) < kExactIntegers) {
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    return std::string(buffer, end);
  }
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // A conversion that fails gives "NaN" rather than a partial number.
  return error == std::errc{} ? std::string(buffer, end) : std::string("NaN");
}

// One metric family after another: its HELP and TYPE lines, then its samples.
class MetricsWriter {
 public:
  void Family(std::string_view name, std::string_view type, std::string_view help) {
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    text_ += help;
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += ' ';
    text_ += type;
    text_ += '\n';
  }
  // Labels come out in the order given, their values escaped; without labels the bare name is
  // written.
  void Sample(std::string_view name, const Labels& labels, double value) {
    text_ += name;
    if (!labels.empty()) {
      text_ += '{';
      for (std::size_t i = 0; i < labels.size(); ++i) {
        // A comma goes before every label but the first.
        text_ += i == 0 ? "" : ",";
        text_ += labels[i].first;
        text_ += "=\"";
        text_ += EscapeLabelValue(labels[i].second);
        text_ += '"';
      }
      text_ += '}';
    }
    text_ += ' ';
    text_ += NumberText(value);
    text_ += '\n';
  }
  // For a family with one unlabelled sample.
  void One(std::string_view name, std::string_view type, std::string_view help, double value) {
    Family(name, type, help);
    Sample(name, {}, value);
  }
  // Moves the text out, leaving the writer empty.
  [[nodiscard]] std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

double Seconds(std::int64_t millis) { return static_cast<double>(millis) / 1000.0; }
double Count(std::uint64_t count) { return static_cast<double>(count); }

// Prometheus wants base units: a channel in milliamperes is told in amperes.
struct BaseUnit {
  std::string_view unit;
  double factor = 1.0;
};
// Only "mA" is converted; any other unit passes with factor 1. So 250 mA is told as 0.25 with unit
// "A".
BaseUnit BaseUnitOf(std::string_view unit) {
  if (unit == "mA") {
    return {"A", 0.001};
  }
  return {unit, 1.0};
}

void WriteBeacon(MetricsWriter& out, const StationSnapshot& snapshot) {
  out.Family("vornel_channel_value", "gauge", "Each channel of the last beacon, in base units.");
  if (snapshot.lastBeacon) {
    // kHiddenChannel gets no sample.
    for (int channel = 0; channel < kChannelCount; ++channel) {
      if (channel == kHiddenChannel) {
        continue;
      }
      const BaseUnit unit = BaseUnitOf(ChannelAt(channel).unit);
      // The raw value at the channel's offset in the last beacon, converted by ChannelValue, then
      // scaled to the base unit.
      const double value = ChannelValue(channel, snapshot.lastBeacon->data[ChannelOffset(channel)]);
      out.Sample("vornel_channel_value",
                 {{"channel", std::string(ChannelAt(channel).name)}, {"unit", std::string(unit.unit)}},
                 value * unit.factor);
    }
  }
  out.Family("vornel_last_beacon_timestamp_seconds", "gauge",
             "Reception time of the last beacon, seconds since 1970 UTC.");
  if (snapshot.lastBeacon) {
    out.Sample("vornel_last_beacon_timestamp_seconds", {}, Seconds(snapshot.lastBeacon->millis));
  }
}

void WriteLink(MetricsWriter& out, const StationSnapshot& snapshot) {
  const StationSnapshot::Counts& counts = snapshot.counts;
  out.One("vornel_beacons_total", "counter", "Beacons received.", Count(counts.beacons));
  out.One("vornel_frames_total", "counter", "Data frames accepted: beacons and frames of other stations.",
          Count(counts.frames));
  out.Family("vornel_frames_ignored_total", "counter", "Frames not taken, by reason.");
  // The four reasons always come in this order, each with a sample even at zero.
  const std::pair<const char*, std::uint64_t> ignored[] = {{"other_kiss_port", counts.otherPort},
                                                           {"other_command", counts.otherCommand},
                                                           {"cut_off", counts.cutOff},
                                                           {"oversized", counts.oversized}};
  for (const auto& [reason, count] : ignored) {
    out.Sample("vornel_frames_ignored_total", {{"reason", reason}}, Count(count));
  }
  out.One("vornel_frames_lost_total", "counter", "Frames accepted but never recorded.", Count(counts.lost));
  // 1 only for Connected; connecting, retrying and stopped all give 0.
  out.One("vornel_link_up", "gauge", "1 while the link to the TNC is connected, else 0.",
          snapshot.link.state == StationLinkState::Connected ? 1.0 : 0.0);
  out.One("vornel_link_reconnects_total", "counter", "Connections to the TNC made after the first.",
          Count(snapshot.link.reconnects));
}

void WriteAlarms(MetricsWriter& out, const StationSnapshot& snapshot) {
  out.Family("vornel_alarms_active", "gauge", "Alarms open or returning, by channel and level.");
  // One series a channel and level: its low and high alarms count together.
  std::map<std::pair<int, LimitLevel>, int> active;
  for (const Alarm& alarm : snapshot.activeAlarms) {
    ++active[{alarm.channel, alarm.level}];
  }
  for (const auto& [key, count] : active) {
    out.Sample("vornel_alarms_active",
               {{"channel", std::string(ChannelAt(key.first).name)},
                {"level", std::string(LimitLevelWord(key.second))}},
               static_cast<double>(count));
  }
  out.Family("vornel_alarm_events_total", "counter", "Alarm events told, by event.");
  // Paired with alarmEvents by index; its three names match the std::array's three counts.
  const char* const events[] = {"open", "critical", "return"};
  for (std::size_t i = 0; i < snapshot.alarmEvents.size(); ++i) {
    out.Sample("vornel_alarm_events_total", {{"event", events[i]}}, Count(snapshot.alarmEvents[i]));
  }
}

void WriteSharing(MetricsWriter& out, const StationSnapshot& snapshot) {
  const StationSnapshot::Sharing& sharing = snapshot.sharing;
  out.One("vornel_forward_waiting", "gauge", "Beacon frames waiting to be sent to the telemetry server.",
          Count(sharing.waiting));
  out.One("vornel_forward_sent_total", "counter", "Beacon frames the telemetry server took.",
          Count(sharing.sent));
  out.One("vornel_forward_rejected_total", "counter", "Beacon frames the telemetry server refused.",
          Count(sharing.rejected));
  // 1 while paused, else 0.
  out.One("vornel_forward_paused", "gauge", "1 while sharing waits for a right address or access, else 0.",
          sharing.paused ? 1.0 : 0.0);
}

void WriteStation(MetricsWriter& out, const StationSnapshot& snapshot) {
  out.Family("vornel_record_free_bytes", "gauge", "Free space in the recording folder.");
  if (snapshot.recording.freeBytes) {
    out.Sample("vornel_record_free_bytes", {}, Count(*snapshot.recording.freeBytes));
  }
  out.Family("vornel_clock_offset_seconds", "gauge",
             "The TNC's time stamps minus this machine's clock, once found off.");
  if (snapshot.clockOffsetMillis) {
    out.Sample("vornel_clock_offset_seconds", {}, Seconds(*snapshot.clockOffsetMillis));
  }
  out.One("vornel_start_time_seconds", "gauge", "Start of the program, seconds since 1970 UTC.",
          Seconds(snapshot.startMillis));
  // The value is always 1; the version rides in its label.
  out.Family("vornel_build_info", "gauge", "The program's version; always 1.");
  out.Sample("vornel_build_info", {{"version", snapshot.version}}, 1.0);
}

}  // namespace

// Escapes backslash, double quote and newline as label values require; every other byte passes
// unchanged, so a"b becomes a\"b.
std::string EscapeLabelValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The families always come out in the same order, beacon first and station last.
std::string MetricsText(const StationSnapshot& snapshot) {
  MetricsWriter out;
  WriteBeacon(out, snapshot);
  WriteLink(out, snapshot);
  WriteAlarms(out, snapshot);
  WriteSharing(out, snapshot);
  WriteStation(out, snapshot);
  return out.Take();
}

// Stopped, and any value not listed, gives "stopped".
const char* LinkStateName(StationLinkState state) {
  switch (state) {
    case StationLinkState::Connected:
      return "connected";
    case StationLinkState::Connecting:
      return "connecting";
    case StationLinkState::Retrying:
      return "retrying";
    case StationLinkState::Stopped:
      break;
  }
  return "stopped";
}

}  // namespace vornel
