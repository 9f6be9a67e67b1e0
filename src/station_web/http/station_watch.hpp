#pragma once

// What vornel-live's status server shows, gathered as it happens: a record
// sink in the beacons' way (the last beacon, the day's history), the link's
// state changes and clock offset, and on request the link's counts, the
// alarms and the recording folder's free space in one StationSnapshot.

#include <QObject>
#include <array>
#include <cstdint>
#include <optional>

#include "alarms/alarm_tracker.hpp"
#include "kiss/record_sink.hpp"
#include "live/tcp/live_link.hpp"
#include "station_web/beacon_history.hpp"
#include "station_web/station_snapshot.hpp"

namespace vornel {

class StationWatch final : public QObject, public RecordSink {
  Q_OBJECT

 public:
  // Hands every beacon on to `next` (may be null).
  StationWatch(RecordSink* next, const LimitsTable& limits, std::int64_t gapMillis,
               QObject* parent = nullptr);

  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override;

  // The link and the alarms to show; they outlive the watch. `alarmEvents`
  // counts the told events by AlarmEventKind.
  void Watch(LiveLink& link, const AlarmTracker& alarms, const std::array<std::uint64_t, 3>& alarmEvents);

  [[nodiscard]] StationSnapshot Snapshot() const;
  [[nodiscard]] const BeaconHistory& History() const { return history_; }

  // How long a look at the recording folder's free space holds.
  static constexpr std::int64_t kFreeSpaceMillis = 10'000;
  // How long the day's beacons and passes hold: counting them walks the
  // history, which many clients asking every second must not repeat.
  static constexpr std::int64_t kDayFiguresMillis = 1'000;

 private:
  void OnLinkState();
  [[nodiscard]] std::optional<std::uint64_t> FreeBytes(const std::filesystem::path& folder,
                                                       std::int64_t nowMillis) const;

  RecordSink* next_;
  LimitsTable limits_;
  double gapMillis_;
  std::int64_t startMillis_;
  BeaconHistory history_;
  std::optional<StationSnapshot::Beacon> last_;
  const LiveLink* link_ = nullptr;
  const AlarmTracker* alarms_ = nullptr;
  const std::array<std::uint64_t, 3>* alarmEvents_ = nullptr;
  std::optional<std::int64_t> linkSince_;
  std::uint64_t connections_ = 0;
  std::optional<std::int64_t> clockOffset_;
  mutable BeaconHistory::Day day_;
  mutable std::int64_t dayCountedMillis_ = 0;
  mutable std::uint64_t dayCountedBeacons_ = 0;  // beacons taken when the day was counted
  mutable std::int64_t dayCountedStart_ = -1;
  std::uint64_t beaconsTaken_ = 0;
  mutable std::optional<std::uint64_t> freeBytes_;
  mutable std::int64_t freeCheckedMillis_ = 0;
};

}  // namespace vornel
