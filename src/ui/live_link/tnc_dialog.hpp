#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

#include "live/tcp/live_link.hpp"
#include "ui/live_link/serial_group.hpp"
#include "ui/live_link/sids_group.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vornel {

// What the TNC dialog asks for, remembered between runs with QSettings (the
// platform's usual place, not conf.ini).
struct TncChoice {
  QString host = LiveLinkOptions{}.host;
  quint16 port = LiveLinkOptions::kDireWolfPort;
  bool serial = false;                   // a TNC on a serial line instead of host and port
  SerialChoice serialLine;               // kept while TCP is chosen
  std::optional<std::uint8_t> kissPort;  // none: any
  QString recordingFolder;               // empty: the default folder
  bool connectOnStart = false;
  SidsChoice sids;  // off by default

  static TncChoice Load();
  void Save() const;
};

// TCP (host and port, with the usual presets) or Serial (the serial group),
// KISS port, recording folder, the connect-on-start option and the sharing
// with a telemetry server.
class TncDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TncDialog(const TncChoice& initial, QWidget* parent = nullptr);
  [[nodiscard]] TncChoice Choice() const;
  // The port typed or picked; none when it is no port number.
  [[nodiscard]] std::optional<quint16> ChosenPort() const;
  // Why the port typed is none, for the hint beside it; empty when it is one.
  [[nodiscard]] QString PortProblem() const;

  QRadioButton* Tcp = nullptr;
  QRadioButton* Serial = nullptr;
  SerialGroup* SerialLine = nullptr;  // shown for Serial
  QLineEdit* Host = nullptr;
  QComboBox* Port = nullptr;
  QLabel* PortHint = nullptr;  // beside the port: why Connect is greyed out
  QComboBox* KissPort = nullptr;
  QLineEdit* Folder = nullptr;
  QCheckBox* ConnectOnStart = nullptr;
  SidsGroup* Sids = nullptr;
};

}  // namespace vornel
