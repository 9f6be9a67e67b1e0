/*
 * Builds the View menu's alarm actions and ties them, and the count button, to one AlarmWatch over
 * the store. The two toggles write straight through to the watch. Both the "Alarms" action and the
 * count button go to MnuAlarms_Click, which makes the Alarms window once and afterwards only shows
 * and raises it.
 */
#include "ui/main_window/alarms_menu.hpp"

#include <QAction>
#include <QMenu>

namespace vornel {

// watch_ is declared before count_, so it is built first; count_ is made from it.
AlarmsMenu::AlarmsMenu(RecordStore& store, QWidget* window, QMenu* view, ToolWindows& toolWindows)
    : parent_(window), toolWindows_(toolWindows), watch_(store), count_(new AlarmCountButton(watch_)) {
  view->addSeparator();
  MnuAlarms = view->addAction(QStringLiteral("&Alarms"));
  MnuAlarmNotifications = view->addAction(QStringLiteral("Alarm &notifications"));
  MnuAlarmNotifications->setCheckable(true);
  // The check marks are set from the watch before the toggled connections exist, so setting them
  // writes nothing back.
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
  // window_ is a QPointer, so it turns null once the window is deleted; the next click then makes
  // a new one.
  if (window_.isNull()) {
    window_ = new AlarmsWindow(watch_, parent_);
    connect(window_, &AlarmsWindow::recordChosen, this, &AlarmsMenu::recordChosen);
    toolWindows_.Add(window_);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace vornel
