/*
 * Turns a StationSnapshot into the /api/status object, a page of BeaconHistory into the
 * /api/records answer, and a message into an error object. The helpers in the unnamed namespace
 * build the nested parts: channel limits, the last beacon's decoded values and the alarms.
 * StatusJson then puts those parts together with the link, counter, sharing and recording fields.
 * Times go out as ISO UTC text through IsoMillisText, and an absent optional becomes JSON null.
 * Every answer is dumped compact, and text that is not valid UTF-8 is replaced instead of making
 * the dump throw.
 */
#include "station_web/status_json.hpp"

#include <nlohmann/json.hpp>

#include "common/number_format.hpp"

namespace vornel {
namespace {

using nlohmann::json;

// A time that is not known becomes null rather than text, so a reader can tell "never" apart from
// a real time.
json TimeOrNull(const std::optional<std::int64_t>& millis) {
  return millis ? json(IsoMillisText(*millis)) : json(nullptr);
}

// A limit that is not set comes out as null, not as zero or any other number.
json OptionalNumber(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// A value as the window rounds it, as a JSON number.
double Rounded(double value) { return std::stod(FormatFixed(value, 2, ".")); }

// One entry per channel in channel order, skipping kHiddenChannel. snapshot.limits is indexed by
// the channel number, so it must hold an entry for every channel below kChannelCount.
json Channels(const StationSnapshot& snapshot) {
  json channels = json::array();
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (channel == kHiddenChannel) {
      continue;
    }
    const ChannelLimits& limits = snapshot.limits[static_cast<std::size_t>(channel)];
    channels.push_back({{"name", ChannelAt(channel).name},
                        {"unit", ChannelAt(channel).unit},
                        {"limits",
                         {{"warnLow", OptionalNumber(limits.warnLow)},
                          {"warnHigh", OptionalNumber(limits.warnHigh)},
                          {"critLow", OptionalNumber(limits.critLow)},
                          {"critHigh", OptionalNumber(limits.critHigh)}}}});
  }
  return channels;
}

// Gives null until a beacon has been received. Each shown channel's raw byte sits at ChannelOffset
// in the beacon data, and ChannelValue converts it. The value then goes out three ways: as a
// rounded number, as the window's text, and as the limit level it falls in. ageSeconds uses
// integer division, so a beacon 2500 ms old gives 2. A reception time later than nowMillis gives a
// negative age, truncated toward zero.
json LastBeacon(const StationSnapshot& snapshot) {
  if (!snapshot.lastBeacon) {
    return nullptr;
  }
  json values = json::array();
  for (int channel = 0; channel < kChannelCount; ++channel) {
    if (channel == kHiddenChannel) {
      continue;
    }
    const double value = ChannelValue(channel, snapshot.lastBeacon->data[ChannelOffset(channel)]);
    values.push_back({{"name", ChannelAt(channel).name},
                      {"unit", ChannelAt(channel).unit},
                      {"value", Rounded(value)},
                      {"text", ValueFieldText(channel, value, ".")},
                      {"level", std::string(LimitLevelWord(
                                    snapshot.limits[static_cast<std::size_t>(channel)].Classify(value)))}});
  }
  return {{"time", IsoMillisText(snapshot.lastBeacon->millis)},
          {"ageSeconds", (snapshot.nowMillis - snapshot.lastBeacon->millis) / 1000},
          {"channels", values}};
}

// A firstMillis equal to ReceptionStamp::kNoTime means no reception time is known, and it gives
// since: null. The event counters are read by index in AlarmEventKind order: 0 open, 1 critical, 2
// return.
json Alarms(const StationSnapshot& snapshot) {
  json active = json::array();
  for (const Alarm& alarm : snapshot.activeAlarms) {
    active.push_back({{"channel", ChannelAt(alarm.channel).name},
                      {"unit", ChannelAt(alarm.channel).unit},
                      {"side", alarm.side == AlarmSide::Low ? "low" : "high"},
                      {"level", std::string(LimitLevelWord(alarm.level))},
                      {"state", alarm.state == AlarmState::Active ? "active" : "returning"},
                      {"since", TimeOrNull(alarm.firstMillis == ReceptionStamp::kNoTime
                                               ? std::nullopt
                                               : std::optional<std::int64_t>(alarm.firstMillis))},
                      {"worst", Rounded(alarm.worstValue)},
                      {"records", alarm.records}});
  }
  return {{"active", active},
          {"events",
           {{"open", snapshot.alarmEvents[0]},
            {"critical", snapshot.alarmEvents[1]},
            {"return", snapshot.alarmEvents[2]}}}};
}

}  // namespace

// The field order here is the order of the keys in the answer. That holds only if nlohmann::json's
// default object keeps keys in order; the default sorts them, so a client must look keys up by
// name.
std::string StatusJson(const StationSnapshot& snapshot) {
  const StationSnapshot::Link& link = snapshot.link;
  const StationSnapshot::Counts& counts = snapshot.counts;
  const StationSnapshot::Sharing& sharing = snapshot.sharing;
  const StationSnapshot::Recording& recording = snapshot.recording;
  const json status = {
      {"now", IsoMillisText(snapshot.nowMillis)},
      {"started", IsoMillisText(snapshot.startMillis)},
      {"version", snapshot.version},
      {"link",
       {{"transport", link.transport},
        {"endpoint", link.endpoint},
        {"state", LinkStateName(link.state)},
        {"since", TimeOrNull(link.sinceMillis)},
        {"reason", link.reason},
        {"retrySeconds", link.retrySeconds},
        {"reconnects", link.reconnects}}},
      {"counts",
       {{"frames", counts.frames},
        {"beacons", counts.beacons},
        {"ignored",
         {{"otherKissPort", counts.otherPort},
          {"otherCommand", counts.otherCommand},
          {"cutOff", counts.cutOff},
          {"oversized", counts.oversized}}},
        {"lost", counts.lost}}},
      {"today", {{"beacons", snapshot.beaconsToday}, {"passes", snapshot.passesToday}}},
      {"lastBeacon", LastBeacon(snapshot)},
      {"channels", Channels(snapshot)},
      {"alarms", Alarms(snapshot)},
      {"sharing",
       {{"on", sharing.on},
        {"sent", sharing.sent},
        {"waiting", sharing.waiting},
        {"rejected", sharing.rejected},
        {"paused", sharing.paused},
        {"failing", sharing.failing},
        {"why", sharing.why}}},
      {"recording",
       {{"folder", recording.folder},
        {"file", recording.file},
        {"freeBytes", recording.freeBytes ? json(*recording.freeBytes) : json(nullptr)},
        {"written", recording.written},
        {"waiting", recording.waiting},
        {"error", recording.error}}},
      {"clockOffsetSeconds", snapshot.clockOffsetMillis
                                 ? json(static_cast<double>(*snapshot.clockOffsetMillis) / 1000.0)
                                 : json(nullptr)},
  };
  // An indent of -1 writes no newlines or indentation. With ensure_ascii false, non-ASCII text
  // stays raw UTF-8. The replace handler writes U+FFFD for bad bytes, for example in a link
  // reason, instead of throwing.
  return status.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Asks the history for at most kMaxRecordsAnswer beacons from sinceMillis. Channel names and units
// are listed once, in query order, and each record carries only its values in that same order, so
// v[i] belongs to channels[i]. Record times go out as integer milliseconds in "t", while since and
// next are ISO text.
std::string RecordsJson(const BeaconHistory& history, const RecordsQuery& query) {
  const BeaconHistory::Page page = history.Since(query.sinceMillis, kMaxRecordsAnswer);
  json names = json::array();
  json units = json::array();
  for (const int channel : query.channels) {
    names.push_back(ChannelAt(channel).name);
    units.push_back(ChannelAt(channel).unit);
  }
  json records = json::array();
  for (const BeaconHistory::Entry* entry : page.entries) {
    json values = json::array();
    for (const int channel : query.channels) {
      values.push_back(Rounded(ChannelValue(channel, entry->data[ChannelOffset(channel)])));
    }
    records.push_back({{"t", entry->millis}, {"v", values}});
  }
  json answer = {{"since", IsoMillisText(query.sinceMillis)},
                 {"channels", names},
                 {"units", units},
                 {"records", records},
                 {"more", page.more}};
  if (page.more) {
    // The first beacon left out: asking from its time goes on where this answer ends.
    answer["next"] = IsoMillisText(page.nextMillis);
  }
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The message passes through JSON string escaping, so quotes or backslashes in it still leave a
// valid object.
std::string ErrorJson(const std::string& message) {
  return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace vornel
