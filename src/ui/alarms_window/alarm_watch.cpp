/*
 * Keeps the alarm list up to date with the record store it observes and tells the live alarm
 * events. SetLimits and SetGapMinutes rebuild the list through Recompute, RecordsAppended extends
 * it as records arrive, and StoreReset empties it. A return on a live record is confirmed only
 * after the gap has passed without a new excursion, through the schedule that calls ConfirmReturn.
 * Acknowledgements are stored per level in the window settings under a key of channel, side and
 * first time, with a lazily filled cache indexed like the list. Tell passes each event to the
 * notifier, the beep, the alarm program and the liveEvent signal.
 */
#include "ui/alarms_window/alarm_watch.hpp"

#include <QApplication>
#include <QSettings>
#include <cmath>

#include "alarms/alarm_text.hpp"
#include "ui/alarms_window/alarm_notifier.hpp"
#include "ui/common/window_settings.hpp"

namespace vornel {
namespace {

// The acknowledgement group and the two switches share the window settings.
const QString kAckGroup = QStringLiteral("Alarms/acknowledged");
const QString kNotifyKey = QStringLiteral("Alarms/notifications");
const QString kSoundKey = QStringLiteral("Alarms/sound");

// Converts gap minutes to rounded milliseconds. For example, 1.5 minutes becomes 1.5 ×
// kMinuteMillis, rounded to the nearest whole number.
std::int64_t GapMillis(double minutes) { return std::llround(minutes * static_cast<double>(kMinuteMillis)); }

}  // namespace

// The return schedule calls back into ConfirmReturn when a return falls due.
AlarmWatch::AlarmWatch(RecordStore& store, QObject* parent)
    : QObject(parent),
      store_(store),
      gapMinutes_(static_cast<double>(kDefaultGapMinutes)),
      returns_([this](const ReturnSchedule::Due& due) { ConfirmReturn(due); }),
      notifier_(new AlarmNotifier(this)) {
  QSettings settings = WindowSettings();
  // Notifications and sound are on until the user turns them off.
  notificationsOn_ = settings.value(kNotifyKey, true).toBool();
  soundOn_ = settings.value(kSoundKey, true).toBool();
  settings.beginGroup(kAckGroup);
  for (const QString& key : settings.childKeys()) {
    // The level acknowledged; an acknowledgement kept before levels were
    // ("true") covers both.
    const QString level = settings.value(key).toString();
    // Any stored value other than "warning" counts as a critical acknowledgement.
    acknowledged_[key.toStdString()] =
        level == QStringLiteral("warning") ? LimitLevel::Warning : LimitLevel::Critical;
  }
  // Start failures and dropped events from the alarm program surface as this object's status
  // signal.
  connect(&program_, &AlarmProgram::failedToStart, this, &AlarmWatch::status);
  connect(&program_, &AlarmProgram::eventsDropped, this, &AlarmWatch::status);
  // The watch registers itself with the store, and the destructor removes it again.
  store_.AddObserver(this);
  Recompute();
}

AlarmWatch::~AlarmWatch() { store_.RemoveObserver(this); }

void AlarmWatch::Recompute() {
  // The cache is indexed by alarm and must be emptied whenever the list is rebuilt.
  ackOfAlarm_.clear();
  // A new list is built from the current limits and gap, then filled from the whole store.
  list_ = AlarmList(limits_, GapMillis(gapMinutes_));
  list_.Recompute(store_);
  AfterRecompute();
  emit alarmsChanged();
}

// A list worked out anew: records that end live leave their returns to the
// clock, from now; records of files are complete.
void AlarmWatch::AfterRecompute() {
  // Pending returns refer to the old list and are dropped before any are rescheduled.
  returns_.Clear();
  const std::int32_t count = store_.RecordCount();
  // Whether the list is live depends on the last record alone: an empty store or file records
  // finish the list at once.
  if (count == 0 || !IsLive(count)) {
    list_.Finish(nullptr);
    return;
  }
  for (std::size_t i = 0; i < Alarms().size(); ++i) {
    if (Alarms()[i].state == AlarmState::Returning) {
      AlarmEvent returning;
      returning.alarm = i;
      returning.record = Alarms()[i].returnRecord;
      // Each returning alarm is rescheduled with a full gap, counted from now.
      returns_.Add(returning, GapMillis(gapMinutes_));
    }
  }
}

bool AlarmWatch::IsLive(std::int32_t record) const {
  return store_.SourceOf(store_.Source(record)).kind == SourceInfo::Kind::LiveLink;
}

void AlarmWatch::ConfirmReturn(const ReturnSchedule::Due& due) {
  std::vector<AlarmEvent> events;
  // The list decides whether the return still holds and reports the resulting events.
  list_.ConfirmReturn(due.alarm, due.returnRecord, &events);
  for (const AlarmEvent& event : events) {
    Tell(event);
  }
  // The signal fires only if the confirmation produced events.
  if (!events.empty()) {
    emit alarmsChanged();
  }
}

void AlarmWatch::SetLimits(const LimitsTable& limits) {
  limits_ = limits;
  Recompute();
}

void AlarmWatch::SetGapMinutes(double minutes) {
  // An unchanged value skips the full rebuild.
  if (minutes != gapMinutes_) {
    gapMinutes_ = minutes;
    Recompute();
  }
}

// Channel, side and first time: the same alarm of the same logs, opened
// again, keeps its acknowledgement.
QString AlarmWatch::AckKey(const Alarm& alarm) const {
  // Untimed alarms share the text "untimed" in place of a time.
  const QString first = alarm.firstMillis == ReceptionStamp::kNoTime ? QStringLiteral("untimed")
                                                                     : QString::number(alarm.firstMillis);
  return QStringLiteral("%1-%2-%3")
      .arg(alarm.channel)
      .arg(QString::fromUtf8(AlarmSideWord(alarm.side).data()), first);
}

// An acknowledgement is of a level: an alarm raised to critical after its
// warning was acknowledged needs its own.
bool AlarmWatch::Acknowledged(std::size_t alarm) const {
  // The cache grows in list order up to the index asked for. at() throws for an index past the
  // list.
  while (ackOfAlarm_.size() <= alarm && ackOfAlarm_.size() < Alarms().size()) {
    const auto found = acknowledged_.find(AckKey(Alarms()[ackOfAlarm_.size()]).toStdString());
    ackOfAlarm_.push_back(found == acknowledged_.end() ? LimitLevel::Normal : found->second);
  }
  // Normal means no acknowledgement. For example, a stored Warning on an alarm now at Critical
  // fails the >= check, so the alarm shows as unacknowledged again.
  return ackOfAlarm_.at(alarm) >= Alarms()[alarm].level;
}

void AlarmWatch::Remember(QSettings& settings, std::size_t alarm) {
  const Alarm& each = Alarms()[alarm];
  // Callers check Acknowledged first, so the cache already holds this index.
  ackOfAlarm_[alarm] = each.level;
  const QString key = AckKey(each);
  acknowledged_[key.toStdString()] = each.level;
  // The level word is stored, and the constructor reads it back on the next start.
  settings.setValue(kAckGroup + QLatin1Char('/') + key, QString::fromUtf8(AlarmLevelWord(each.level).data()));
}

void AlarmWatch::Acknowledge(std::size_t alarm) {
  if (Acknowledged(alarm)) {
    return;
  }
  QSettings settings = WindowSettings();
  Remember(settings, alarm);
  emit alarmsChanged();
}

// One settings object serves the whole pass, and the signal fires at most once.
void AlarmWatch::AcknowledgeAll() {
  QSettings settings = WindowSettings();
  bool any = false;
  for (std::size_t i = 0; i < Alarms().size(); ++i) {
    if (!Acknowledged(i)) {
      Remember(settings, i);
      any = true;
    }
  }
  if (any) {
    emit alarmsChanged();
  }
}

int AlarmWatch::UnacknowledgedCount() const {
  int count = 0;
  for (std::size_t i = 0; i < Alarms().size(); ++i) {
    count += Acknowledged(i) ? 0 : 1;
  }
  return count;
}

LimitLevel AlarmWatch::WorstUnacknowledged() const {
  LimitLevel worst = LimitLevel::Normal;
  for (std::size_t i = 0; i < Alarms().size(); ++i) {
    if (!Acknowledged(i) && Alarms()[i].level > worst) {
      worst = Alarms()[i].level;
    }
  }
  return worst;
}

void AlarmWatch::SetNotificationsOn(bool on) {
  notificationsOn_ = on;
  WindowSettings().setValue(kNotifyKey, on);
}

void AlarmWatch::SetSoundOn(bool on) {
  soundOn_ = on;
  WindowSettings().setValue(kSoundKey, on);
}

// Append may rebuild the list instead of extending it. The events it returns are handled the same
// way either way.
void AlarmWatch::RecordsAppended(std::int32_t first, std::int32_t last) {
  const AlarmAppend append = list_.Append(store_, first, last);
  if (append.recomputed) {
    AfterRecompute();
  }
  // Only records heard on a live link set anything off; a recomputation never does.
  for (const AlarmEvent& event : append.events) {
    if (!IsLive(event.record)) {
      continue;
    }
    // Events that are told at once go out now. The rest wait in the return schedule for the gap.
    if (IsToldEvent(event.kind)) {
      Tell(event);
    } else {
      returns_.Add(event, GapMillis(gapMinutes_));
    }
  }
  // A non-empty append ending on a file record means that file's records are complete.
  if (!append.recomputed && last >= first && !IsLive(last)) {
    list_.Finish(nullptr);  // a file's records are complete
  }
  // An open alarm's last time and count change with every record outside.
  if (list_.HasLimits()) {
    // Without limits the list holds no alarms, so there is nothing to redraw.
    emit alarmsChanged();
  }
}

void AlarmWatch::StoreReset() {
  // Clearing the store leaves no alarm for the cache or the schedule to refer to.
  ackOfAlarm_.clear();
  list_.Reset();
  returns_.Clear();
  emit alarmsChanged();
}

void AlarmWatch::Tell(const AlarmEvent& event) {
  if (notificationsOn_) {
    // Sound, the alarm program and the signal do not depend on the notification setting.
    notifier_->Notify(event);
  }
  if (soundOn_) {
    QApplication::beep();
  }
  program_.Run(event);
  emit liveEvent(event);
}

}  // namespace vornel
