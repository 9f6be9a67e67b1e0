#pragma once

#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <vector>

#include "live/session/kiss_link.hpp"
#include "live/session/serial_settings.hpp"
#include "live/transport/kiss_transport.hpp"

namespace vornel {

// Why a serial device could not be opened, for an operator: what Qt says,
// made into what to do about it.
struct SerialOpenFailure {
  QSerialPort::SerialPortError error = QSerialPort::NoError;
  QString qtText;          // Qt's errorString()
  bool exists = true;      // the device's path exists (Windows' COM names have none: true)
  bool accessible = true;  // this user may read and write it
  QString group;           // the group that owns it ("dialout"); may be empty
};
// "no such device", "permission denied: add yourself to the group dialout",
// "in use by another program", "not a serial device (...)", else Qt's own
// words.
QString SerialOpenFailureText(const SerialOpenFailure& failure);

// A KISS TNC on a serial line (a USB TNC, a radio's built-in TNC, a
// Bluetooth TNC paired as a serial port): 8N1 at the settings' speed, opened
// exclusively, the init text sent after each opening. A device that goes
// away (unplugged, out of range, a read error) is a lost link, reopened by
// its path with the same back-off as TCP.
class KissSerialLink : public KissTransport {
  Q_OBJECT

 public:
  // `session` outlives the link.
  KissSerialLink(KissLinkSession& session, SerialLinkSettings settings, QObject* parent = nullptr);
  KissSerialLink(const KissSerialLink&) = delete;
  KissSerialLink& operator=(const KissSerialLink&) = delete;
  KissSerialLink(KissSerialLink&&) = delete;
  KissSerialLink& operator=(KissSerialLink&&) = delete;
  ~KissSerialLink() override;

  [[nodiscard]] QString Endpoint() const override;
  [[nodiscard]] QString LabelName() const override { return Endpoint(); }

  // How often an open device's path is looked for: a USB device unplugged
  // takes its path along, even when no read tells.
  static constexpr int kPresenceMillis = 2000;

 protected:
  void Open() override;
  void Close(bool stopping) override;
  [[nodiscard]] QIODevice& Device() override { return port_; }

 private:
  void OnError(QSerialPort::SerialPortError error);
  [[nodiscard]] SerialOpenFailure DescribeFailure() const;

  SerialLinkSettings settings_;
  QString device_;  // as given: a path, or a name Qt resolves (COM5, ttyUSB0)
  QSerialPort port_;
  QTimer presence_;
  bool watchPath_ = false;  // the device has a path to watch
};

// A serial port as the system lists it now.
struct SerialPortEntry {
  QString path;        // to open it by: "/dev/ttyUSB0", "COM5"
  QString stablePath;  // its /dev/serial/by-id/ name, which survives replugging; may be empty
  QString description;
  QString serialNumber;
  QString manufacturer;
};
std::vector<SerialPortEntry> AvailableSerialPorts(
    const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));

}  // namespace vornel
