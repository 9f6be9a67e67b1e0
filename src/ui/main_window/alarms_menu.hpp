#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "store/record_store.hpp"
#include "ui/alarms_window/alarm_watch.hpp"
#include "ui/alarms_window/alarms_window.hpp"
#include "ui/common/tool_windows.hpp"

class QAction;
class QMenu;
class QWidget;

namespace vornel {

// The View menu's alarm commands and the count beside the link state:
// "Alarms" opens the Alarms window, "Alarm notifications" and "Alarm sound"
// switch what a live event does (remembered). A double click on an alarm
// asks to show its first record (recordChosen).
class AlarmsMenu final : public QObject {
  Q_OBJECT

 public:
  // The Alarms window, once made, stands over `window` and closes with it
  // (`toolWindows`).
  AlarmsMenu(RecordStore& store, QWidget* window, QMenu* view, ToolWindows& toolWindows);
  AlarmsMenu(const AlarmsMenu&) = delete;
  AlarmsMenu& operator=(const AlarmsMenu&) = delete;
  AlarmsMenu(AlarmsMenu&&) = delete;
  AlarmsMenu& operator=(AlarmsMenu&&) = delete;
  ~AlarmsMenu() override;

  void MnuAlarms_Click();
  [[nodiscard]] AlarmWatch& Watch() { return watch_; }
  [[nodiscard]] AlarmCountButton* CountButton() const { return count_; }
  // The Alarms window; null until first opened.
  [[nodiscard]] AlarmsWindow* Window() const { return window_; }

  QAction* MnuAlarms = nullptr;
  QAction* MnuAlarmNotifications = nullptr;
  QAction* MnuAlarmSound = nullptr;

 signals:
  void status(const QString& text);
  // The user chose the alarm whose first record is `record`.
  void recordChosen(int record);

 private:
  QWidget* parent_;
  ToolWindows& toolWindows_;
  AlarmWatch watch_;
  AlarmCountButton* count_;  // in the menu bar's corner
  QPointer<AlarmsWindow> window_;
};

}  // namespace vornel
