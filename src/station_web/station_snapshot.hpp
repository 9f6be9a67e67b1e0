#pragma once

// What a station shows from afar at one moment, as plain data: the live
// program's watch fills it, the metrics text and the status JSON read it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alarms/alarm_tracker.hpp"
#include "config/limits_file.hpp"
#include "kiss/beacon_layout.hpp"

namespace vornel {

enum class StationLinkState : std::uint8_t { Stopped, Connecting, Connected, Retrying };

struct StationSnapshot {
  std::int64_t nowMillis = 0;
  std::int64_t startMillis = 0;
  std::string version;

  struct Link {
    std::string transport;  // "KISS TCP", "KISS serial"
    std::string endpoint;   // "127.0.0.1:8001"
    StationLinkState state = StationLinkState::Stopped;
    std::optional<std::int64_t> sinceMillis;  // when it took its state
    std::string reason;                       // why it last went down; empty: none known
    int retrySeconds = 0;
    std::uint64_t reconnects = 0;  // connections made after the first
  } link;

  struct Counts {
    std::uint64_t frames = 0;
    std::uint64_t beacons = 0;
    std::uint64_t otherPort = 0;     // ignored: of another KISS port
    std::uint64_t otherCommand = 0;  // ignored: no data frame
    std::uint64_t cutOff = 0;        // dropped: the link closed mid-frame
    std::uint64_t oversized = 0;     // dropped: too long for a TNC's frame
    std::uint64_t lost = 0;          // accepted but never recorded
  } counts;

  struct Beacon {
    std::int64_t millis = 0;  // reception time
    BeaconData data{};
  };
  std::optional<Beacon> lastBeacon;
  std::uint64_t beaconsToday = 0;  // of the UTC day of nowMillis
  std::uint64_t passesToday = 0;

  std::vector<Alarm> activeAlarms;  // open or returning
  // Told events by AlarmEventKind: open, critical, return.
  std::array<std::uint64_t, 3> alarmEvents{};

  struct Sharing {
    bool on = false;
    std::uint64_t sent = 0;
    std::uint64_t waiting = 0;
    std::uint64_t rejected = 0;
    bool paused = false;
    bool failing = false;
    std::string why;  // the last error; empty: none
  } sharing;

  struct Recording {
    std::string folder;
    std::string file;  // empty before the first frame
    std::optional<std::uint64_t> freeBytes;
    std::uint64_t written = 0;
    std::uint64_t waiting = 0;
    std::string error;  // while writing fails
  } recording;

  std::optional<std::int64_t> clockOffsetMillis;  // TNC minus this machine, once told
  LimitsTable limits{};
};

// "connected", "connecting", "retrying", "stopped".
const char* LinkStateName(StationLinkState state);

}  // namespace vornel
