/*
 * Runs the TNC menu's commands on the TncLink it owns: "Connect..." shows the dialog with the
 * saved choice, saves the accepted one and connects, enabling the Disconnect action; "Disconnect"
 * ends the link and disables it.
 */
#include "ui/main_window/tnc_menu.hpp"

#include <QAction>
#include <QTimer>
#include <QWidget>

namespace vornel {

TncMenu::TncMenu(RecordStore& store, QAction* disconnect, QLabel* linkState, QWidget* window)
    : disconnect_(disconnect), window_(window), link_(store, linkState) {}

void TncMenu::TncConnect_Click() {
  TncDialog dialog(TncChoice::Load(), window_);
  // A cancelled dialog leaves the saved choice and any current link as they are.
  if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  const TncChoice choice = dialog.Choice();
  choice.Save();
  Connect(choice);
}

void TncMenu::TncDisconnect_Click() {
  link_.Disconnect();
  disconnect_->setEnabled(false);
}

void TncMenu::ConnectOnStart() {
  if (const TncChoice choice = TncChoice::Load(); choice.connectOnStart) {
    // A zero-delay single shot runs once the event loop starts; the choice is captured by value
    // because the local is gone by then.
    QTimer::singleShot(0, this, [this, choice] { Connect(choice); });
  }
}

void TncMenu::Connect(const TncChoice& choice) {
  link_.Connect(choice);
  disconnect_->setEnabled(true);
}

}  // namespace vornel
