#pragma once

#include <QObject>

#include "store/record_store.hpp"
#include "ui/main_window/tnc_dialog.hpp"
#include "ui/main_window/tnc_link.hpp"

class QAction;
class QLabel;
class QWidget;

namespace vornel {

// The TNC menu's commands: "Connect..." asks for the link in the TNC dialog
// (remembered for the next start) and makes it; "Disconnect" ends it and is
// enabled while there is one.
class TncMenu final : public QObject {
 public:
  // `window` holds the dialog; the link's state shows in `linkState`.
  TncMenu(RecordStore& store, QAction* disconnect, QLabel* linkState, QWidget* window);

  void TncConnect_Click();
  void TncDisconnect_Click();
  // The remembered link, where it is to be made on start: once the event
  // loop runs.
  void ConnectOnStart();

  [[nodiscard]] TncLink& Link() { return link_; }

 private:
  void Connect(const TncChoice& choice);

  QAction* disconnect_;
  QWidget* window_;
  TncLink link_;
};

}  // namespace vornel
