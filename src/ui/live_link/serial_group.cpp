/*
 * Builds the serial part of the TNC dialog and converts between what the user typed and serial
 * link settings. SerialChoice carries the raw texts: Load and Save move them to and from QSettings
 * under "tnc/serial..." keys. Settings checks the device and parses the init text into bytes, and
 * returns nothing with a one-line problem when either is wrong. SerialGroup lays out the fields
 * and fills the port list. After each edit of the device or the init text it runs that check again
 * through Problem, showing or hiding a red problem row.
 */
#include "ui/live_link/serial_group.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace vornel {

namespace {

const QString kDeviceKey = QStringLiteral("tnc/serialDevice");
const QString kBaudKey = QStringLiteral("tnc/serialBaud");
const QString kRtsCtsKey = QStringLiteral("tnc/serialRtsCts");
const QString kInitKey = QStringLiteral("tnc/serialInit");
const QString kKissExitKey = QStringLiteral("tnc/serialKissExit");

// "/dev/ttyUSB0 - FT232R USB UART, serial A50285BI".
QString PortText(const SerialPortEntry& port) {
  // The path stands alone when the port has neither a description nor a serial number. Otherwise
  // the details present follow " - ", joined by commas.
  QString text = port.path;
  QStringList about;
  if (!port.description.isEmpty()) {
    about << port.description;
  }
  if (!port.serialNumber.isEmpty()) {
    about << QStringLiteral("serial ") + port.serialNumber;
  }
  return about.isEmpty() ? text : text + QStringLiteral(" - ") + about.join(QStringLiteral(", "));
}

}  // namespace

SerialChoice SerialChoice::Load(const QSettings& settings) {
  SerialChoice choice;
  choice.device = settings.value(kDeviceKey).toString();
  // The stored speed is read as text through ParseBaudRate. An unparsable value keeps the default,
  // and an absent key passes the default itself through the parser.
  if (const std::optional<std::int32_t> rate =
          ParseBaudRate(settings.value(kBaudKey, choice.baudRate).toString().toStdString())) {
    choice.baudRate = *rate;
  }
  choice.rtsCts = settings.value(kRtsCtsKey, false).toBool();
  choice.initText = settings.value(kInitKey).toString();
  choice.kissExit = settings.value(kKissExitKey, false).toBool();
  return choice;
}

void SerialChoice::Save(QSettings& settings) const {
  settings.setValue(kDeviceKey, device);
  settings.setValue(kBaudKey, baudRate);
  settings.setValue(kRtsCtsKey, rtsCts);
  settings.setValue(kInitKey, initText);
  settings.setValue(kKissExitKey, kissExit);
}

std::optional<SerialLinkSettings> SerialChoice::Settings(QString& problem) const {
  // Cleared first, so a choice that passes every check leaves `problem` empty.
  problem.clear();
  SerialLinkSettings settings;
  // Spaces are trimmed before the check, so a device typed as only spaces counts as empty.
  settings.device = device.trimmed().toStdString();
  if (settings.device.empty()) {
    problem = QStringLiteral("Type or pick the device, such as /dev/ttyUSB0 or COM5");
    return std::nullopt;
  }
  // The returned text is read as continuing "The device "; an init text error is joined to "The
  // init text " in the same way.
  if (const std::optional<std::string> wrong = SerialDeviceProblem(settings.device)) {
    problem = QStringLiteral("The device ") + QString::fromStdString(*wrong);
    return std::nullopt;
  }
  // Escapes such as \r become bytes here. A parse error stops before the speed and flags are
  // copied.
  const InitTextResult init = ParseInitText(initText.toStdString());
  if (!init.error.empty()) {
    problem = QStringLiteral("The init text ") + QString::fromStdString(init.error);
    return std::nullopt;
  }
  settings.initBytes = init.bytes;
  settings.baudRate = baudRate;
  settings.rtsCts = rtsCts;
  settings.kissExit = kissExit;
  return settings;
}

SerialGroup::SerialGroup(const SerialChoice& initial, QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);

  Ports = new QComboBox(this);
  Ports->setToolTip(QStringLiteral("The serial ports there are now; picking one fills in the device"));
  Refresh = new QPushButton(QStringLiteral("Refresh"), this);
  auto* portsRow = new QHBoxLayout;
  portsRow->addWidget(Ports, 1);
  portsRow->addWidget(Refresh);
  form->addRow(QStringLiteral("Ports found:"), portsRow);

  Device = new QLineEdit(initial.device, this);
  Device->setPlaceholderText(QStringLiteral("/dev/ttyUSB0, /dev/serial/by-id/..., /dev/rfcomm0, COM5"));
  form->addRow(QStringLiteral("Device:"), Device);

  Baud = new QComboBox(this);
  for (const std::int32_t rate : kSerialBaudRates) {
    Baud->addItem(QString::number(rate), rate);
  }
  Baud->setCurrentIndex(Baud->findData(initial.baudRate));
  form->addRow(QStringLiteral("Speed:"), Baud);

  RtsCts = new QCheckBox(QStringLiteral("RTS/CTS flow control"), this);
  RtsCts->setChecked(initial.rtsCts);
  form->addRow(RtsCts);

  Init = new QLineEdit(initial.initText, this);
  Init->setPlaceholderText(QStringLiteral("sent after opening, e.g. KISS ON\\rRESTART\\r"));
  Init->setToolTip(QStringLiteral("Puts the TNC into KISS mode; \\r, \\n, \\t, \\\\ and \\xHH are escapes"));
  form->addRow(QStringLiteral("Init text:"), Init);

  KissExit = new QCheckBox(QStringLiteral("Leave KISS mode on disconnect (C0 FF C0)"), this);
  KissExit->setChecked(initial.kissExit);
  form->addRow(KissExit);

  ProblemLabel = new QLabel(this);
  ProblemLabel->setObjectName(QStringLiteral("SerialProblem"));
  ProblemLabel->setWordWrap(true);
  ProblemLabel->setStyleSheet(QStringLiteral("color: #b00000"));
  form->addRow(ProblemLabel);

  // activated fires only when the user picks an item, not on clear or setCurrentIndex in
  // ListPorts, so refreshing never overwrites the typed device. The placeholder items carry an
  // empty path and are ignored.
  connect(Ports, &QComboBox::activated, this, [this](int index) {
    const QString path = Ports->itemData(index).toString();
    if (!path.isEmpty()) {
      Device->setText(path);
    }
  });
  connect(Refresh, &QPushButton::clicked, this, [this] { ListPorts(AvailableSerialPorts()); });
  // Only the device and the init text raise changed, as they are the only fields Settings can
  // reject.
  connect(Device, &QLineEdit::textChanged, this, &SerialGroup::changed);
  connect(Init, &QLineEdit::textChanged, this, &SerialGroup::changed);
  // The problem's row takes room only while there is one.
  const auto showProblem = [this, form] {
    ProblemLabel->setText(Problem());
    form->setRowVisible(ProblemLabel, !ProblemLabel->text().isEmpty());
  };
  connect(this, &SerialGroup::changed, this, showProblem);
  // The list is filled after the device field exists, because ListPorts compares each port with
  // the field's text.
  ListPorts(AvailableSerialPorts());
  // Called once directly, so the problem row starts hidden or shown to match the initial choice.
  showProblem();
}

void SerialGroup::ListPorts(const std::vector<SerialPortEntry>& ports) {
  // Clearing drops the selection; a port is selected again only when it matches the typed device.
  Ports->clear();
  if (ports.empty()) {
    Ports->addItem(QStringLiteral("(no serial port found: type the device)"), QString());
    return;
  }
  Ports->addItem(QStringLiteral("(pick a port)"), QString());
  for (const SerialPortEntry& port : ports) {
    // The name that survives replugging, when there is one.
    const QString path = port.stablePath.isEmpty() ? port.path : port.stablePath;
    Ports->addItem(PortText(port), path);
    // A port matching either its stable path or its plain path is selected. A device typed as the
    // plain path therefore still finds an entry listed under its stable path.
    if (path == Device->text().trimmed() || port.path == Device->text().trimmed()) {
      Ports->setCurrentIndex(Ports->count() - 1);
    }
  }
}

SerialChoice SerialGroup::Choice() const {
  // The device is trimmed, while the init text is kept as typed, spaces included.
  return SerialChoice{Device->text().trimmed(), Baud->currentData().toInt(), RtsCts->isChecked(),
                      Init->text(), KissExit->isChecked()};
}

QString SerialGroup::Problem() const {
  QString problem;
  // Settings is called only for its problem text, and its result is discarded.
  static_cast<void>(Choice().Settings(problem));
  return problem;
}

}  // namespace vornel
