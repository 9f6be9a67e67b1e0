#pragma once

#include <QToolButton>
#include <QWidget>

class QTableView;
class QPushButton;

namespace vornel {

class AlarmWatch;
class AlarmsModel;

// The Alarms tool window: the list, "Acknowledge" (the selected rows) and
// "Acknowledge all"; a double click on a row asks to go to the alarm's
// first record.
class AlarmsWindow : public QWidget {
  Q_OBJECT

 public:
  AlarmsWindow(AlarmWatch& watch, QWidget* parent = nullptr);
  [[nodiscard]] QTableView* Table() const { return table_; }
  [[nodiscard]] QPushButton* AcknowledgeButton() const { return acknowledge_; }
  [[nodiscard]] QPushButton* AcknowledgeAllButton() const { return acknowledgeAll_; }

 signals:
  void recordChosen(int record);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AcknowledgeSelected();

  AlarmWatch& watch_;
  AlarmsModel* model_;
  QTableView* table_;
  QPushButton* acknowledge_;
  QPushButton* acknowledgeAll_;
};

// The count of unacknowledged alarms, for the menu bar: "3 alarms" in the
// colour of the worst of them, hidden while there are none; a click opens
// the Alarms window.
class AlarmCountButton : public QToolButton {
  Q_OBJECT

 public:
  AlarmCountButton(const AlarmWatch& watch, QWidget* parent = nullptr);

 private:
  void Update();

  const AlarmWatch& watch_;
};

}  // namespace vornel
