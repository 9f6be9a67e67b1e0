#include "ui/main_window/alarms_menu.hpp"

#include <QAction>
#include <QMenu>
#include <QScrollBar>

#include "ui/main_window/form1.hpp"

namespace vornel {

AlarmsMenu::AlarmsMenu(RecordStore& store, Form1& form, QMenu* view, ToolWindows& toolWindows)
    : form_(form), toolWindows_(toolWindows), watch_(store), count_(new AlarmCountButton(watch_)) {
  view->addSeparator();
  MnuAlarms = view->addAction(QStringLiteral("&Alarms"));
  MnuAlarmNotifications = view->addAction(QStringLiteral("Alarm &notifications"));
  MnuAlarmNotifications->setCheckable(true);
  MnuAlarmNotifications->setChecked(watch_.NotificationsOn());
  MnuAlarmSound = view->addAction(QStringLiteral("Alarm &sound"));
  MnuAlarmSound->setCheckable(true);
  MnuAlarmSound->setChecked(watch_.SoundOn());
  connect(MnuAlarms, &QAction::triggered, this, [this] { MnuAlarms_Click(); });
  connect(MnuAlarmNotifications, &QAction::toggled, this, [this](bool on) { watch_.SetNotificationsOn(on); });
  connect(MnuAlarmSound, &QAction::toggled, this, [this](bool on) { watch_.SetSoundOn(on); });
  connect(count_, &QToolButton::clicked, this, [this] { MnuAlarms_Click(); });
  connect(&watch_, &AlarmWatch::status, this, &AlarmsMenu::status);
}

// The window first: it shows the watch.
AlarmsMenu::~AlarmsMenu() { delete window_.data(); }

void AlarmsMenu::MnuAlarms_Click() {
  if (window_.isNull()) {
    window_ = new AlarmsWindow(watch_, &form_);
    connect(window_, &AlarmsWindow::recordChosen, this, [this](int record) { GoToRecord(record); });
    toolWindows_.Add(window_);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void AlarmsMenu::GoToRecord(int record) {
  form_.HScroll1->setValue(record);
  ChartWindow* chart = form_.Chart();
  if (chart == nullptr) {
    return;
  }
  // The chart keeps its zoom and centres the record.
  chart->CentreOn(record);
}

}  // namespace vornel
