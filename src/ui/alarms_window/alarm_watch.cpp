#include "ui/alarms_window/alarm_watch.hpp"

#include <QApplication>
#include <QSettings>
#include <cmath>

#include "alarms/alarm_text.hpp"
#include "ui/alarms_window/alarm_notifier.hpp"
#include "ui/common/window_settings.hpp"

namespace vornel {
namespace {

const QString kAckGroup = QStringLiteral("Alarms/acknowledged");
const QString kNotifyKey = QStringLiteral("Alarms/notifications");
const QString kSoundKey = QStringLiteral("Alarms/sound");

std::int64_t GapMillis(double minutes) { return std::llround(minutes * static_cast<double>(kMinuteMillis)); }

}  // namespace

AlarmWatch::AlarmWatch(RecordStore& store, QObject* parent)
    : QObject(parent),
      store_(store),
      gapMinutes_(static_cast<double>(kDefaultGapMinutes)),
      notifier_(new AlarmNotifier(this)) {
  QSettings settings = WindowSettings();
  notificationsOn_ = settings.value(kNotifyKey, true).toBool();
  soundOn_ = settings.value(kSoundKey, true).toBool();
  settings.beginGroup(kAckGroup);
  for (const QString& key : settings.childKeys()) {
    acknowledged_.insert(key.toStdString());
  }
  connect(&program_, &AlarmProgram::failedToStart, this, &AlarmWatch::status);
  connect(&program_, &AlarmProgram::eventsDropped, this, &AlarmWatch::status);
  store_.AddObserver(this);
  Recompute();
}

AlarmWatch::~AlarmWatch() { store_.RemoveObserver(this); }

void AlarmWatch::Recompute() {
  ackOfAlarm_.clear();
  list_ = AlarmList(limits_, GapMillis(gapMinutes_));
  list_.Recompute(store_);
  emit alarmsChanged();
}

void AlarmWatch::SetLimits(const LimitsTable& limits) {
  limits_ = limits;
  Recompute();
}

void AlarmWatch::SetGapMinutes(double minutes) {
  if (minutes != gapMinutes_) {
    gapMinutes_ = minutes;
    Recompute();
  }
}

// Channel, side and first time: the same alarm of the same logs, opened
// again, keeps its acknowledgement.
QString AlarmWatch::AckKey(const Alarm& alarm) const {
  const QString first = alarm.firstMillis == ReceptionStamp::kNoTime ? QStringLiteral("untimed")
                                                                     : QString::number(alarm.firstMillis);
  return QStringLiteral("%1-%2-%3")
      .arg(alarm.channel)
      .arg(QString::fromUtf8(AlarmSideWord(alarm.side).data()), first);
}

bool AlarmWatch::Acknowledged(std::size_t alarm) const {
  while (ackOfAlarm_.size() <= alarm && ackOfAlarm_.size() < Alarms().size()) {
    ackOfAlarm_.push_back(acknowledged_.count(AckKey(Alarms()[ackOfAlarm_.size()]).toStdString()) > 0);
  }
  return ackOfAlarm_.at(alarm);
}

void AlarmWatch::Acknowledge(std::size_t alarm) {
  if (Acknowledged(alarm)) {
    return;
  }
  ackOfAlarm_[alarm] = true;
  const QString key = AckKey(Alarms()[alarm]);
  acknowledged_.insert(key.toStdString());
  WindowSettings().setValue(kAckGroup + QLatin1Char('/') + key, true);
  emit alarmsChanged();
}

void AlarmWatch::AcknowledgeAll() {
  QSettings settings = WindowSettings();
  bool any = false;
  for (std::size_t i = 0; i < Alarms().size(); ++i) {
    if (!Acknowledged(i)) {
      ackOfAlarm_[i] = true;
      const QString key = AckKey(Alarms()[i]);
      acknowledged_.insert(key.toStdString());
      settings.setValue(kAckGroup + QLatin1Char('/') + key, true);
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

void AlarmWatch::RecordsAppended(std::int32_t first, std::int32_t last) {
  const AlarmAppend append = list_.Append(store_, first, last);
  // Only records heard on a live link set anything off; a recomputation never does.
  for (const AlarmEvent& event : append.events) {
    if (store_.SourceOf(store_.Source(event.record)).kind == SourceInfo::Kind::LiveLink) {
      Tell(event);
    }
  }
  // An open alarm's last time and count change with every record outside.
  if (list_.HasLimits()) {
    emit alarmsChanged();
  }
}

void AlarmWatch::StoreReset() {
  ackOfAlarm_.clear();
  list_.Reset();
  emit alarmsChanged();
}

void AlarmWatch::Tell(const AlarmEvent& event) {
  if (notificationsOn_) {
    notifier_->Notify(event);
  }
  if (soundOn_) {
    QApplication::beep();
  }
  program_.Run(event);
  emit liveEvent(event);
}

}  // namespace vornel
