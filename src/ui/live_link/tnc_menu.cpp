/*
 * Carries out the TNC menu's commands around the one TncLink it owns. Connecting fills the dialog
 * with the remembered choice, saves what was accepted and makes the link; Disconnect and Link
 * status are enabled from the first Connect. The status window is made when first asked for,
 * handed to the tool windows, and refreshed on each statusChanged while it exists. A left click on
 * the link label opens it through the event filter.
 */
#include "ui/live_link/tnc_menu.hpp"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "ui/common/tool_windows.hpp"
#include "ui/live_link/link_status_window.hpp"

namespace vornel {

TncMenu::TncMenu(RecordStore& store, Actions actions, QLabel* linkState, QWidget* window,
                 ToolWindows& toolWindows)
    : actions_(actions),
      linkState_(linkState),
      window_(window),
      toolWindows_(toolWindows),
      link_(store, linkState) {
  // Status stays disabled until the first Connect, and TncStatus_Click uses that as its guard.
  actions_.status->setEnabled(false);
  if (linkState_ != nullptr) {
    linkState_->installEventFilter(this);
  }
  // The QPointer turns null once the window is destroyed elsewhere, and refreshes stop then.
  connect(&link_, &TncLink::statusChanged, this, [this] {
    if (!statusWindow_.isNull()) {
      statusWindow_->ShowStatus(link_.Status());
    }
  });
}

// Deleting a null pointer does nothing, so a window that was never opened, or is already gone,
// needs no check.
TncMenu::~TncMenu() { delete statusWindow_.data(); }

void TncMenu::TncConnect_Click() {
  TncDialog dialog(TncChoice::Load(), window_);
  if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  const TncChoice choice = dialog.Choice();
  // Saved only on accept, so a cancelled dialog leaves the remembered choice as it was.
  choice.Save();
  Connect(choice);
}

void TncMenu::TncDisconnect_Click() {
  link_.Disconnect();
  // Status stays enabled, so the last state can still be viewed.
  actions_.disconnect->setEnabled(false);
}

void TncMenu::TncStatus_Click() {
  // Before the first link there is nothing to tell.
  if (!actions_.status->isEnabled()) {
    return;
  }
  if (statusWindow_.isNull()) {
    statusWindow_ = new LinkStatusWindow();
    toolWindows_.Add(statusWindow_);
  }
  statusWindow_->ShowStatus(link_.Status());
  statusWindow_->show();
  statusWindow_->raise();
  statusWindow_->activateWindow();
}

bool TncMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == linkState_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    TncStatus_Click();
    // The click is consumed, so the label does nothing more with it.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void TncMenu::ConnectOnStart() {
  if (const TncChoice choice = TncChoice::Load(); choice.connectOnStart) {
    // The choice is captured by copy, and the zero timer holds Connect back until the event loop
    // runs.
    QTimer::singleShot(0, this, [this, choice] { Connect(choice); });
  }
}

void TncMenu::Connect(const TncChoice& choice) {
  link_.Connect(choice);
  actions_.disconnect->setEnabled(true);
  actions_.status->setEnabled(true);
}

}  // namespace vornel
