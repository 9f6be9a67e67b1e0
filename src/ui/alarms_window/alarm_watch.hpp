#pragma once

// The Alarms window's room. Its main type is AlarmWatch: the alarm list of
// the store's records (src/alarms), kept up to date as records arrive, the
// acknowledgements the user gave (remembered with QSettings), and what a
// live event sets off: a desktop notification, the beep and the alarm
// program. AlarmsModel and AlarmsWindow show it.

#include <QObject>
#include <QSettings>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "alarm_program/alarm_program.hpp"
#include "alarm_program/return_clock.hpp"
#include "alarms/alarm_list.hpp"
#include "store/record_store.hpp"

namespace vornel {

class AlarmNotifier;

class AlarmWatch : public QObject, public StoreObserver {
  Q_OBJECT

 public:
  // `store` outlives the watch. Starts without limits.
  explicit AlarmWatch(RecordStore& store, QObject* parent = nullptr);
  AlarmWatch(const AlarmWatch&) = delete;
  AlarmWatch& operator=(const AlarmWatch&) = delete;
  AlarmWatch(AlarmWatch&&) = delete;
  AlarmWatch& operator=(AlarmWatch&&) = delete;
  ~AlarmWatch() override;

  // New limits or gap: the list is worked out again, silently.
  void SetLimits(const LimitsTable& limits);
  void SetGapMinutes(double minutes);
  [[nodiscard]] double GapMinutes() const { return gapMinutes_; }
  // The alarm program (conf.ini's ALARM_COMMAND); empty: none.
  void SetCommand(const std::vector<std::string>& command) { program_.SetCommand(command); }

  [[nodiscard]] const std::vector<Alarm>& Alarms() const { return list_.Alarms(); }
  [[nodiscard]] bool Acknowledged(std::size_t alarm) const;
  void Acknowledge(std::size_t alarm);
  void AcknowledgeAll();
  [[nodiscard]] int UnacknowledgedCount() const;
  // The highest level among the unacknowledged alarms; Normal when none.
  [[nodiscard]] LimitLevel WorstUnacknowledged() const;

  // Remembered with QSettings; both on at first.
  [[nodiscard]] bool NotificationsOn() const { return notificationsOn_; }
  void SetNotificationsOn(bool on);
  [[nodiscard]] bool SoundOn() const { return soundOn_; }
  void SetSoundOn(bool on);

  [[nodiscard]] const AlarmProgram& Program() const { return program_; }
  [[nodiscard]] AlarmNotifier& Notifier() const { return *notifier_; }

  // StoreObserver.
  void RecordsAppended(std::int32_t first, std::int32_t last) override;
  void StoreReset() override;

 signals:
  // The list or an acknowledgement changed.
  void alarmsChanged();
  // An event of a record from a live link, after it was told.
  void liveEvent(const vornel::AlarmEvent& event);
  // For the status line: the alarm program could not start, or events were
  // dropped because it was still running.
  void status(const QString& text);

 private:
  [[nodiscard]] QString AckKey(const Alarm& alarm) const;
  void Recompute();
  void AfterRecompute();
  [[nodiscard]] bool IsLive(std::int32_t record) const;
  void ConfirmReturn(const ReturnSchedule::Due& due);
  void Tell(const AlarmEvent& event);
  void Remember(QSettings& settings, std::size_t alarm);

  RecordStore& store_;
  LimitsTable limits_{};
  double gapMinutes_;
  AlarmList list_;
  AlarmProgram program_;
  // Live returns, told once they have held for the gap on this clock.
  ReturnClock returns_;
  AlarmNotifier* notifier_;  // a child
  // AckKey texts and the level acknowledged.
  std::unordered_map<std::string, LimitLevel> acknowledged_;
  // Per alarm, the level acknowledged (Normal: none): a key never changes
  // once an alarm opened, so each is looked up once; cleared when the list
  // is made anew.
  mutable std::vector<LimitLevel> ackOfAlarm_;
  bool notificationsOn_ = true;
  bool soundOn_ = true;
};

}  // namespace vornel
