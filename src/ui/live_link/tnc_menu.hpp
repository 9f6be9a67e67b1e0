#pragma once

// The live link's room: the screens of a link to a TNC over KISS TCP. Its
// one main type is TncMenu, the TNC menu's commands.
// In: the menu's actions and the label for the link's state, given by the
// main window; the frames of the TNC, through src/live.
// Out: beacons into the one RecordStore (TncLink, every 100 ms), the day
// files, frames shared with a telemetry server, and the Link status window.

#include <QObject>
#include <QPointer>

#include "store/record_store.hpp"
#include "ui/live_link/link_status_window.hpp"
#include "ui/live_link/tnc_dialog.hpp"
#include "ui/live_link/tnc_link.hpp"

class QAction;
class QEvent;
class QLabel;
class QWidget;

namespace vornel {

class ToolWindows;

// The TNC menu's commands: "Connect..." asks for the link in the TNC dialog
// (remembered for the next start) and makes it; "Disconnect" ends it and is
// enabled while there is one; "Link status" (or a click on the link label)
// shows the whole of the link's state, refreshed while it is open.
class TncMenu final : public QObject {
 public:
  struct Actions {
    QAction* disconnect;
    QAction* status;
  };
  // `window` holds the dialog; the link's state shows in `linkState`; the
  // status window closes with the windows of `toolWindows`.
  TncMenu(RecordStore& store, Actions actions, QLabel* linkState, QWidget* window, ToolWindows& toolWindows);
  TncMenu(const TncMenu&) = delete;
  TncMenu& operator=(const TncMenu&) = delete;
  TncMenu(TncMenu&&) = delete;
  TncMenu& operator=(TncMenu&&) = delete;
  ~TncMenu() override;

  void TncConnect_Click();
  void TncDisconnect_Click();
  void TncStatus_Click();
  // The remembered link, where it is to be made on start: once the event
  // loop runs.
  void ConnectOnStart();
  // Makes the link `choice` names, as "Connect..." does once it is chosen.
  void Connect(const TncChoice& choice);

  [[nodiscard]] TncLink& Link() { return link_; }
  [[nodiscard]] LinkStatusWindow* StatusWindow() const { return statusWindow_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Actions actions_;
  QLabel* linkState_;
  QWidget* window_;
  ToolWindows& toolWindows_;
  TncLink link_;
  QPointer<LinkStatusWindow> statusWindow_;
};

}  // namespace vornel
