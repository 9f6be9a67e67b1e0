/*
 * Sits in the record chain as a RecordSink: each beacon is first passed on, then kept as the last
 * beacon and in the history if it has a time. Watch ties the link's signals to the time of the
 * last state change, the count of connections and the clock offset. Snapshot gathers all of this
 * with the link's counts and the alarms on each call. The day figures and the free space are
 * cached in mutable fields so frequent calls stay cheap. Without Watch, Snapshot still answers,
 * leaving the link and alarm parts at their defaults.
 */
#include "station_web/http/station_watch.hpp"

#include <chrono>
#include <system_error>

#include <vornel_version.hpp>  // generated: the version
#include "common/date_time.hpp"
#include "common/file_io.hpp"

namespace vornel {
namespace {

std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Disconnected, and any value not listed, falls through to Stopped.
StationLinkState StateOf(KissTransport::State state) {
  switch (state) {
    case KissTransport::State::Connected:
      return StationLinkState::Connected;
    case KissTransport::State::Connecting:
      return StationLinkState::Connecting;
    case KissTransport::State::Retrying:
      return StationLinkState::Retrying;
    case KissTransport::State::Disconnected:
      break;
  }
  return StationLinkState::Stopped;
}

}  // namespace

// startMillis_ is taken once here and reported as the program's start.
StationWatch::StationWatch(RecordSink* next, const LimitsTable& limits, std::int64_t gapMillis,
                           QObject* parent)
    : QObject(parent),
      next_(next),
      limits_(limits),
      gapMillis_(static_cast<double>(gapMillis)),
      startMillis_(NowMillis()) {}

void StationWatch::AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) {
  // Passed on before the time check, so the next sink gets every beacon, untimed ones included.
  if (next_ != nullptr) {
    next_->AppendBeacon(data, stamp);
  }
  const std::int64_t millis = stamp.Stamp().unixMillis;
  if (millis == ReceptionStamp::kNoTime) {
    return;  // a live link stamps every beacon; nothing to chart without a time
  }
  StationSnapshot::Beacon beacon;
  beacon.millis = millis;
  std::copy_n(data, kBeaconDataLength, beacon.data.begin());
  last_ = beacon;
  history_.Add(millis, data);
  // Counts only the beacons kept; Snapshot compares it with dayCountedBeacons_ to know the history
  // changed.
  ++beaconsTaken_;
}

void StationWatch::Watch(LiveLink& link, const AlarmTracker& alarms,
                         const std::array<std::uint64_t, 3>& alarmEvents) {
  // The pointers do not own; Snapshot reads through them on each call.
  link_ = &link;
  alarms_ = &alarms;
  alarmEvents_ = &alarmEvents;
  // With `this` as context the connections end when the watch is destroyed.
  connect(&link.Client(), &KissTransport::stateChanged, this, &StationWatch::OnLinkState);
  connect(&link, &LiveLink::clockOffsetFound, this, [this](qint64 offset) { clockOffset_ = offset; });
}

void StationWatch::OnLinkState() {
  // linkSince_ stays empty until the first state change, so an early snapshot has no since time.
  linkSince_ = NowMillis();
  if (link_->Client().state() == KissTransport::State::Connected) {
    // The first Connected is the initial connection; Snapshot reports connections_ - 1 as
    // reconnects.
    ++connections_;
  }
}

std::optional<std::uint64_t> StationWatch::FreeBytes(const std::filesystem::path& folder,
                                                     std::int64_t nowMillis) const {
  // The folder is looked at again when it never was (0), after kFreeSpaceMillis, or when the clock
  // went back before the last look.
  if (freeCheckedMillis_ == 0 || nowMillis - freeCheckedMillis_ >= kFreeSpaceMillis ||
      nowMillis < freeCheckedMillis_) {
    freeCheckedMillis_ = nowMillis;
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    // An error clears the cached value, so a folder that vanished shows no free space rather than
    // an old figure.
    freeBytes_ = error ? std::nullopt : std::optional<std::uint64_t>(space.available);
  }
  return freeBytes_;
}

StationSnapshot StationWatch::Snapshot() const {
  StationSnapshot snapshot;
  snapshot.nowMillis = NowMillis();
  snapshot.startMillis = startMillis_;
  snapshot.version = VORNEL_VERSION_TEXT;
  snapshot.limits = limits_;
  snapshot.lastBeacon = last_;
  const std::int64_t dayStart = UtcDayStartMillis(snapshot.nowMillis);
  // Counted anew when beacons came or the day changed, at most once a second.
  const bool changed = beaconsTaken_ != dayCountedBeacons_ || dayStart != dayCountedStart_;
  // Beacons every 100 ms and snapshots ten times a second still walk the history at most once a
  // second. A clock that went back forces a recount.
  if (changed && (snapshot.nowMillis - dayCountedMillis_ >= kDayFiguresMillis ||
                  snapshot.nowMillis < dayCountedMillis_)) {
    day_ = history_.DayFrom(dayStart, gapMillis_);
    dayCountedMillis_ = snapshot.nowMillis;
    dayCountedBeacons_ = beaconsTaken_;
    dayCountedStart_ = dayStart;
  }
  snapshot.beaconsToday = day_.beacons;
  snapshot.passesToday = day_.passes;
  snapshot.clockOffsetMillis = clockOffset_;
  // Watch sets alarmEvents_ together with alarms_, so the one check covers both.
  if (alarms_ != nullptr) {
    for (const Alarm& alarm : alarms_->Alarms()) {
      if (alarm.Active()) {
        snapshot.activeAlarms.push_back(alarm);
      }
    }
    snapshot.alarmEvents = *alarmEvents_;
  }
  if (link_ == nullptr) {
    return snapshot;
  }
  const LinkStatus status = link_->Status();
  snapshot.link.transport = link_->OverSerial() ? "KISS serial" : "KISS TCP";
  snapshot.link.endpoint = status.endpoint.toStdString();
  snapshot.link.state = StateOf(status.connection);
  snapshot.link.sinceMillis = linkSince_;
  snapshot.link.reason = status.reason.toStdString();
  snapshot.link.retrySeconds = status.retrySeconds;
  // Three connections give 2 reconnects; none gives 0 instead of wrapping below zero.
  snapshot.link.reconnects = connections_ > 0 ? connections_ - 1 : 0;
  snapshot.counts.frames = status.counts.frames;
  snapshot.counts.beacons = status.counts.beacons;
  snapshot.counts.otherPort = status.counts.otherPort;
  // `ignored` includes the frames for another port, so the difference leaves those with another
  // command: 10 ignored with 4 on another port give 6.
  snapshot.counts.otherCommand = status.counts.ignored - status.counts.otherPort;
  snapshot.counts.cutOff = status.counts.cutOff;
  snapshot.counts.oversized = status.counts.oversized;
  snapshot.counts.lost = status.recording.lost;
  snapshot.sharing.on = status.sharing.on;
  snapshot.sharing.sent = status.sharing.forwarded;
  snapshot.sharing.waiting = status.sharing.waiting;
  snapshot.sharing.rejected = status.sharing.rejected;
  snapshot.sharing.paused = status.sharing.paused;
  snapshot.sharing.failing = status.sharing.failing;
  snapshot.sharing.why = status.sharing.lastError.toStdString();
  snapshot.recording.folder = Utf8FromPath(status.recording.folder);
  snapshot.recording.file = Utf8FromPath(status.recording.file);
  // Given the snapshot's own time, so the cache compares against the same clock reading.
  snapshot.recording.freeBytes = FreeBytes(status.recording.folder, snapshot.nowMillis);
  snapshot.recording.written = status.recording.written;
  snapshot.recording.waiting = status.recording.waiting;
  if (status.recording.error) {
    snapshot.recording.error = RecordingErrorText(*status.recording.error);
  }
  return snapshot;
}

}  // namespace vornel
