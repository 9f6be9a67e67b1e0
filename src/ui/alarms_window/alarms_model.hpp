#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "alarms/alarm_tracker.hpp"

namespace vornel {

class AlarmWatch;

// The alarm list as a table: one row per alarm in order of its first time;
// critical rows in the limits' critical colour, warnings in the warning
// colour. It follows the watch with a copy of its rows, taken in the same
// step as it tells its views: alarms that grew or were added keep the
// selection, a list worked out anew resets it.
class AlarmsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column : int {
    State,
    Acknowledged,
    Level,
    ChannelName,
    Side,
    FirstTime,
    LastTime,
    Worst,
    Records,
    kColumns
  };

  explicit AlarmsModel(const AlarmWatch& watch, QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role = Qt::DisplayRole) const override;

 private:
  void Follow();

  const AlarmWatch& watch_;
  std::vector<Alarm> rows_;
  std::vector<bool> acknowledged_;
};

}  // namespace vornel
