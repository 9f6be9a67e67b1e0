#pragma once

#include <QAbstractTableModel>

namespace vornel {

class AlarmWatch;

// The alarm list as a table: one row per alarm in order of its first time;
// critical rows in the limits' critical colour, warnings in the warning
// colour. It follows the watch.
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
  const AlarmWatch& watch_;
};

}  // namespace vornel
