/*
 * Shows the watch's alarm list as table rows. The model keeps its own copy of the alarms and of
 * each one's acknowledgement, and data() reads only that copy. Follow fills the copy at
 * construction and again on every alarmsChanged. When the old rows match the start of the new
 * list, compared by channel, side and first record, they are updated in place and any new alarms
 * are inserted after them. Otherwise the whole model is reset.
 */
#include "ui/alarms_window/alarms_model.hpp"

#include <QBrush>
#include <QPalette>
#include <algorithm>
#include <array>

#include "alarms/alarm_text.hpp"
#include "ui/alarms_window/alarm_watch.hpp"
#include "ui/common/limit_colours.hpp"

namespace vornel {
namespace {

// Builds the QString from the view's pointer and length, so the view needs no terminating NUL.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "YYYY-MM-DD hh:mm:ss" as elsewhere in the window; "-" without a time.
QString TimeText(std::int64_t millis) {
  // An empty result from AlarmTimeText shows as "-". Otherwise each 'T' becomes a space and the
  // final character is dropped.
  QString text = QString::fromStdString(AlarmTimeText(millis));
  return text.isEmpty() ? QStringLiteral("-") : text.replace(QLatin1Char('T'), QLatin1Char(' ')).chopped(1);
}

}  // namespace

AlarmsModel::AlarmsModel(const AlarmWatch& watch, QObject* parent)
    : QAbstractTableModel(parent), watch_(watch) {
  // Every list or acknowledgement change syncs the copy again; the Follow call below fills it with
  // what the watch already holds.
  connect(&watch_, &AlarmWatch::alarmsChanged, this, [this] { Follow(); });
  Follow();
}

void AlarmsModel::Follow() {
  const std::vector<Alarm>& alarms = watch_.Alarms();
  // The acknowledgements are gathered first so they can be moved or sliced alongside the rows.
  std::vector<bool> acknowledged(alarms.size());
  for (std::size_t i = 0; i < alarms.size(); ++i) {
    acknowledged[i] = watch_.Acknowledged(i);
  }
  // The same alarms first (an alarm is its channel, side and first record):
  // their rows change in place and new ones follow.
  const auto same = [](const Alarm& a, const Alarm& b) {
    return a.channel == b.channel && a.side == b.side && a.firstRecord == b.firstRecord;
  };
  // Example: rows {A,B} with alarms {A,B,C} counts as grown, so A and B change in place and C is
  // inserted. Rows {A,B} with alarms {B,C} resets the model. With no rows yet, std::equal over an
  // empty range is true, so the first fill inserts every alarm as new rows.
  const bool grown =
      alarms.size() >= rows_.size() && std::equal(rows_.begin(), rows_.end(), alarms.begin(), same);
  if (!grown) {
    beginResetModel();
    rows_ = alarms;
    acknowledged_ = std::move(acknowledged);
    endResetModel();
    return;
  }
  const std::size_t kept = rows_.size();
  // Kept alarms may have a new state, last time, worst value or record count, so their contents
  // are overwritten.
  std::copy_n(alarms.begin(), kept, rows_.begin());
  acknowledged_.assign(acknowledged.begin(), acknowledged.begin() + static_cast<std::ptrdiff_t>(kept));
  if (kept > 0) {
    // Covers every kept row and every column, because any field of a kept alarm may have changed.
    emit dataChanged(index(0, 0), index(static_cast<int>(kept) - 1, kColumns - 1));
  }
  if (alarms.size() > kept) {
    // The vectors are extended only between beginInsertRows and endInsertRows, as Qt requires for
    // inserted rows.
    beginInsertRows({}, static_cast<int>(kept), static_cast<int>(alarms.size()) - 1);
    rows_.insert(rows_.end(), alarms.begin() + static_cast<std::ptrdiff_t>(kept), alarms.end());
    acknowledged_.insert(acknowledged_.end(), acknowledged.begin() + static_cast<std::ptrdiff_t>(kept),
                         acknowledged.end());
    endInsertRows();
  }
}

int AlarmsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no child rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AlarmsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant AlarmsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const std::array<QString, kColumns> kTitles = {
      QStringLiteral("State"),           QStringLiteral("Ack"),         QStringLiteral("Level"),
      QStringLiteral("Channel"),         QStringLiteral("Side"),        QStringLiteral("First time (UTC)"),
      QStringLiteral("Last time (UTC)"), QStringLiteral("Worst value"), QStringLiteral("Records")};
  // Vertical headers, roles other than display and out-of-range sections are left to the base
  // class.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return kTitles[static_cast<std::size_t>(section)];
}

QVariant AlarmsModel::data(const QModelIndex& index, int role) const {
  // Rows beyond the copy give no data; a column outside the enum reaches the switch's default and
  // also gives none.
  if (!index.isValid() || index.row() >= rowCount()) {
    return {};
  }
  const auto row = static_cast<std::size_t>(index.row());
  const Alarm& alarm = rows_[row];
  if (role == Qt::ForegroundRole) {
    // Returning is still active: its state word stands out from the level's colour.
    if (alarm.state == AlarmState::Returning && index.column() == State) {
      return QBrush(ReturningTextColour());
    }
    // Every other column, in every row, takes its level's colour, with the default palette's text
    // colour passed to LevelTextColour.
    return QBrush(LevelTextColour(alarm.level, QPalette().color(QPalette::Text)));
  }
  if (role == Qt::TextAlignmentRole && (index.column() == Worst || index.column() == Records)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) {
    return {};
  }
  // The channel is looked up only for the display role.
  const Channel& channel = ChannelAt(alarm.channel);
  switch (index.column()) {
    case State:
      return Text(AlarmStateWord(alarm.state));
    case Acknowledged:
      return acknowledged_[row] ? QStringLiteral("yes") : QStringLiteral("no");
    case Level:
      return Text(AlarmLevelWord(alarm.level));
    case ChannelName:
      return Text(channel.name);
    case Side:
      return Text(AlarmSideWord(alarm.side));
    case FirstTime:
      return TimeText(alarm.firstMillis);
    case LastTime:
      return TimeText(alarm.lastMillis);
    // The value, a space and the channel's unit, trimmed so that an empty unit leaves no trailing
    // space.
    case Worst:
      return (QString::fromStdString(AlarmValueText(alarm.worstValue)) + QLatin1Char(' ') +
              Text(channel.unit))
          .trimmed();
    case Records:
      return QString::number(alarm.records);
    default:
      return {};
  }
}

}  // namespace vornel
