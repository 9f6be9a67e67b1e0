#pragma once

// The TNC dialog's serial line: the ports there are, a device typed by hand,
// the speed, the flow control, the init text and the KISS return, and the
// settings it keeps.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "live/serial/kiss_serial_link.hpp"
#include "live/session/serial_settings.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;

namespace vornel {

// The texts as typed.
struct SerialChoice {
  QString device;
  std::int32_t baudRate = kDefaultBaudRate;
  bool rtsCts = false;
  QString initText;  // with its escapes: "KISS ON\rRESTART\r"
  bool kissExit = false;

  static SerialChoice Load(const QSettings& settings);
  void Save(QSettings& settings) const;
  // The settings when they are right; else none, and `problem` says why.
  [[nodiscard]] std::optional<SerialLinkSettings> Settings(QString& problem) const;
};

class SerialGroup : public QWidget {
  Q_OBJECT

 public:
  explicit SerialGroup(const SerialChoice& initial, QWidget* parent = nullptr);
  [[nodiscard]] SerialChoice Choice() const;
  // What is wrong with the settings; empty when they are right.
  [[nodiscard]] QString Problem() const;
  // Lists `ports` to pick from (Refresh lists the ports there are now).
  void ListPorts(const std::vector<SerialPortEntry>& ports);

  QComboBox* Ports = nullptr;
  QPushButton* Refresh = nullptr;
  QLineEdit* Device = nullptr;
  QComboBox* Baud = nullptr;
  QCheckBox* RtsCts = nullptr;
  QLineEdit* Init = nullptr;
  QCheckBox* KissExit = nullptr;
  QLabel* ProblemLabel = nullptr;

 signals:
  void changed();
};

}  // namespace vornel
