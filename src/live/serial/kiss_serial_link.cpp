#include "live/serial/kiss_serial_link.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFileInfoList>
#include <QSerialPortInfo>
#include <utility>

namespace vornel {

QString SerialOpenFailureText(const SerialOpenFailure& failure) {
  if (!failure.exists || failure.error == QSerialPort::DeviceNotFoundError) {
    return QStringLiteral("no such device");
  }
  if (failure.error == QSerialPort::PermissionError) {
    if (!failure.accessible) {
      return QStringLiteral("permission denied: add yourself to the group %1")
          .arg(failure.group.isEmpty() ? QStringLiteral("dialout") : failure.group);
    }
    // Qt tells a device locked or held exclusively by another program so.
    return QStringLiteral("in use by another program");
  }
  if (failure.error == QSerialPort::UnsupportedOperationError) {
    // A file, a folder or a device of another kind.
    return QStringLiteral("not a serial device (") + failure.qtText + QLatin1Char(')');
  }
  return failure.qtText.isEmpty() ? QStringLiteral("cannot be opened") : failure.qtText;
}

KissSerialLink::KissSerialLink(KissLinkSession& session, SerialLinkSettings settings, QObject* parent)
    : KissTransport(session, parent),
      settings_(std::move(settings)),
      device_(QString::fromStdString(settings_.device)) {
  port_.setPortName(device_);
  port_.setBaudRate(settings_.baudRate);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(settings_.rtsCts ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
  // Bytes kept waiting for the session at most: a line faster than the
  // decoding waits in the kernel's buffer instead of growing memory.
  port_.setReadBufferSize(kReadPiece * 4);
  connect(&port_, &QSerialPort::readyRead, this, &KissSerialLink::DataArrived);
  // Queued: the port tells from inside its own reading, which must end
  // before the port is closed.
  connect(&port_, &QSerialPort::errorOccurred, this, &KissSerialLink::OnError, Qt::QueuedConnection);
  presence_.setInterval(kPresenceMillis);
  connect(&presence_, &QTimer::timeout, this, [this] {
    if (port_.isOpen() && !QFileInfo::exists(device_)) {
      Lost(QStringLiteral("the device is gone"));
    }
  });
}

KissSerialLink::~KissSerialLink() {
  port_.disconnect(this);
  Close(false);
}

QString KissSerialLink::Endpoint() const { return QString::fromStdString(SerialLinkName(settings_)); }

void KissSerialLink::Open() {
  if (!port_.open(QIODevice::ReadWrite)) {
    Lost(SerialOpenFailureText(DescribeFailure()));
    return;
  }
  // Bytes a TNC sent while nobody listened belong to no frame of this link.
  port_.clear(QSerialPort::Input);
  if (!settings_.initBytes.empty()) {
    port_.write(settings_.initBytes.data(), static_cast<qint64>(settings_.initBytes.size()));
  }
  watchPath_ = device_.contains(QLatin1Char('/')) && QFileInfo::exists(device_);
  if (watchPath_) {
    presence_.start();
  }
  Opened();
}

void KissSerialLink::Close(bool stopping) {
  presence_.stop();
  if (!port_.isOpen()) {
    return;
  }
  if (stopping && settings_.kissExit) {
    port_.write(kKissReturnFrame.data(), static_cast<qint64>(kKissReturnFrame.size()));
    // Three bytes into the line's buffer: no wait worth a thought.
    port_.waitForBytesWritten(kPresenceMillis);
  }
  port_.close();
}

void KissSerialLink::OnError(QSerialPort::SerialPortError error) {
  // An error while closed is an open that failed, told already.
  if (!port_.isOpen()) {
    return;
  }
  switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::UnknownError:
      Lost(!watchPath_ || QFileInfo::exists(device_) ? port_.errorString()
                                                     : QStringLiteral("the device is gone"));
      break;
    default:
      break;
  }
}

SerialOpenFailure KissSerialLink::DescribeFailure() const {
  SerialOpenFailure failure;
  failure.error = port_.error();
  failure.qtText = port_.errorString();
  const QFileInfo device(device_);
  // COM5 has no path; Qt finds it by name.
  if (device_.contains(QLatin1Char('/'))) {
    failure.exists = device.exists();
    failure.accessible = device.isReadable() && device.isWritable();
    failure.group = device.group();
  }
  return failure;
}

std::vector<SerialPortEntry> AvailableSerialPorts(const QString& byIdFolder) {
  // udev's names: links to the devices, named after each one's maker and serial number.
  const QFileInfoList byId = QDir(byIdFolder).entryInfoList(QDir::System | QDir::Files, QDir::Name);
  std::vector<SerialPortEntry> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    SerialPortEntry port{
        info.systemLocation(), {}, info.description(), info.serialNumber(), info.manufacturer()};
    const QString device = QFileInfo(port.path).canonicalFilePath();
    for (const QFileInfo& link : byId) {
      if (!device.isEmpty() && link.canonicalFilePath() == device) {
        port.stablePath = link.absoluteFilePath();
        break;
      }
    }
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace vornel
