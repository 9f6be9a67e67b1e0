/*
 * Loads and saves the TNC dialog's choice in the window settings, and builds the dialog that edits
 * it. Load keeps TncChoice's defaults for any value that is missing or out of range. Save writes
 * every field back, with the KISS port stored as -1 for none. The dialog's rows are filled from
 * the initial choice. One lambda runs at construction and on each port edit, transport toggle and
 * change in the serial or SIDS group: it shows the rows for the chosen transport and enables
 * Connect only when the line and the sharing settings are right. Choice reads the widgets back,
 * falling back to defaults where the text gives no value.
 */
#include "ui/live_link/tnc_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>

#include "live/tcp/live_link.hpp"
#include "ui/common/window_settings.hpp"

namespace vornel {

namespace {

// Load and Save must use the same key for each field, or a value will not survive a restart.
const QString kHostKey = QStringLiteral("tnc/host");
const QString kPortKey = QStringLiteral("tnc/port");
const QString kKissPortKey = QStringLiteral("tnc/kissPort");
const QString kFolderKey = QStringLiteral("tnc/recordingFolder");
const QString kConnectOnStartKey = QStringLiteral("tnc/connectOnStart");
const QString kTransportKey = QStringLiteral("tnc/transport");  // "tcp" or "serial"

}  // namespace

TncChoice TncChoice::Load() {
  const QSettings settings = WindowSettings();
  TncChoice choice;
  choice.host = settings.value(kHostKey, choice.host).toString();
  bool ok = false;
  // A stored port that is no number or lies outside 1 to 65535 keeps the default: a stored 70000
  // leaves kDireWolfPort.
  const int port = settings.value(kPortKey, choice.port).toInt(&ok);
  if (ok && port > 0 && port <= 65535) {
    choice.port = static_cast<quint16>(port);
  }
  // -1 is both the fallback and what Save writes for "any", so it fails the range check and
  // kissPort stays empty; only 0 to 15 become a port.
  const int kissPort = settings.value(kKissPortKey, -1).toInt(&ok);
  if (ok && kissPort >= 0 && kissPort <= 15) {
    choice.kissPort = static_cast<std::uint8_t>(kissPort);
  }
  choice.recordingFolder = settings.value(kFolderKey).toString();
  choice.connectOnStart = settings.value(kConnectOnStartKey, false).toBool();
  choice.sids = SidsChoice::Load(settings);
  // Any stored text other than "serial", including none, means TCP.
  choice.serial = settings.value(kTransportKey).toString() == QStringLiteral("serial");
  choice.serialLine = SerialChoice::Load(settings);
  return choice;
}

void TncChoice::Save() const {
  QSettings settings = WindowSettings();
  settings.setValue(kHostKey, host);
  settings.setValue(kPortKey, port);
  // The optional is kept as an int: the port number, or -1, which Load reads back as empty.
  settings.setValue(kKissPortKey, kissPort ? static_cast<int>(*kissPort) : -1);
  settings.setValue(kFolderKey, recordingFolder);
  settings.setValue(kConnectOnStartKey, connectOnStart);
  sids.Save(settings);
  settings.setValue(kTransportKey, serial ? QStringLiteral("serial") : QStringLiteral("tcp"));
  serialLine.Save(settings);
}

TncDialog::TncDialog(const TncChoice& initial, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Connect to TNC"));
  auto* form = new QFormLayout(this);

  Tcp = new QRadioButton(QStringLiteral("TCP"), this);
  Serial = new QRadioButton(QStringLiteral("Serial"), this);
  Tcp->setToolTip(QStringLiteral("A software TNC's KISS TCP port (Dire Wolf, gr-satellites, soundmodems)"));
  Serial->setToolTip(QStringLiteral("A hardware TNC on a serial line: USB, Bluetooth, a radio's own"));
  (initial.serial ? Serial : Tcp)->setChecked(true);
  auto* transportRow = new QHBoxLayout;
  transportRow->addWidget(Tcp);
  transportRow->addWidget(Serial);
  transportRow->addStretch();
  form->addRow(QStringLiteral("Transport:"), transportRow);
  SerialLine = new SerialGroup(initial.serialLine, this);
  form->addRow(SerialLine);

  Host = new QLineEdit(initial.host, this);
  form->addRow(QStringLiteral("Host:"), Host);

  Port = new QComboBox(this);
  Port->setEditable(true);
  Port->addItem(QStringLiteral("8001 (Dire Wolf)"), LiveLinkOptions::kDireWolfPort);
  Port->addItem(QStringLiteral("8100 (gr-satellites, soundmodems)"), LiveLinkOptions::kGrSatellitesPort);
  // A port that matches a preset's data selects that preset; any other port shows as typed text,
  // so 8002 fills the edit field.
  const int preset = Port->findData(initial.port);
  if (preset >= 0) {
    Port->setCurrentIndex(preset);
  } else {
    Port->setEditText(QString::number(initial.port));
  }
  PortHint = new QLabel(this);
  PortHint->setObjectName(QStringLiteral("PortHint"));
  PortHint->setStyleSheet(QStringLiteral("color: #b00000"));
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(Port, 1);
  portRow->addWidget(PortHint);
  form->addRow(QStringLiteral("Port:"), portRow);

  KissPort = new QComboBox(this);
  KissPort->addItem(QStringLiteral("Any"), -1);
  for (int port = 0; port <= 15; ++port) {
    KissPort->addItem(QString::number(port), port);
  }
  // Index 0 is "Any" and port n sits at index n + 1, so KISS port 3 selects index 4.
  KissPort->setCurrentIndex(initial.kissPort ? *initial.kissPort + 1 : 0);
  form->addRow(QStringLiteral("KISS port:"), KissPort);

  auto* folderRow = new QHBoxLayout;
  Folder = new QLineEdit(initial.recordingFolder, this);
  Folder->setPlaceholderText(QStringLiteral("Documents/VORNEL"));
  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Recording folder"), Folder->text());
    // An empty result means the folder dialog was cancelled, so the typed folder stays.
    if (!chosen.isEmpty()) {
      Folder->setText(chosen);
    }
  });
  folderRow->addWidget(Folder);
  folderRow->addWidget(browse);
  form->addRow(QStringLiteral("Recording folder:"), folderRow);

  ConnectOnStart = new QCheckBox(QStringLiteral("Connect on start"), this);
  ConnectOnStart->setChecked(initial.connectOnStart);
  form->addRow(ConnectOnStart);

  Sids = new SidsGroup(initial.sids, this);
  form->addRow(Sids);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
  // A port that is no number from 1 to 65535 cannot be connected to, nor
  // can frames be shared with settings that are wrong.
  const auto allowConnect = [this, buttons, form, portRow] {
    const bool serial = Serial->isChecked();
    // Rows are hidden, not removed, so Choice still reads the hidden transport's fields and they
    // are saved with the rest.
    form->setRowVisible(SerialLine, serial);
    form->setRowVisible(Host, !serial);
    form->setRowVisible(portRow, !serial);
    // Serial needs the serial group to report no problem; TCP needs a port that ChosenPort
    // accepts.
    const bool lineRight = serial ? SerialLine->Problem().isEmpty() : ChosenPort().has_value();
    buttons->button(QDialogButtonBox::Ok)->setEnabled(lineRight && Sids->Problem().isEmpty());
    PortHint->setText(PortProblem());
    // A problem that wraps onto more lines needs a taller dialog: a shown
    // window does not grow for it by itself, and the text would be cut off.
    QTimer::singleShot(0, this, [this] {
      // activate recomputes the layout, so the height asked for below takes the new hint text into
      // account.
      layout()->activate();
      const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : 0;
      // The dialog only grows: a shorter text leaves the height as it is.
      if (needed > height()) {
        resize(width(), needed);
      }
    });
  };
  connect(Port, &QComboBox::editTextChanged, this, allowConnect);
  connect(Serial, &QRadioButton::toggled, this, allowConnect);
  connect(SerialLine, &SerialGroup::changed, this, allowConnect);
  connect(Sids, &SidsGroup::changed, this, allowConnect);
  // Run once, so the rows, the Connect button and the hint match the initial choice before any
  // signal fires.
  allowConnect();
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

std::optional<quint16> TncDialog::ChosenPort() const {
  // A preset's text begins with its number, as does a typed port.
  const QString portText = Port->currentText().trimmed().section(QLatin1Char(' '), 0, 0);
  bool ok = false;
  // toInt fails on text such as "80a" or an empty string; 0 and 65536 parse but fail the range
  // check.
  const int port = portText.toInt(&ok);
  if (!ok || port <= 0 || port > 65535) {
    return std::nullopt;
  }
  return static_cast<quint16>(port);
}

QString TncDialog::PortProblem() const {
  if (ChosenPort()) {
    return {};
  }
  // The same first word as in ChosenPort, so the hint quotes exactly the text that failed.
  const QString portText = Port->currentText().trimmed().section(QLatin1Char(' '), 0, 0);
  if (portText.isEmpty()) {
    return QStringLiteral("enter a port from 1 to 65535");
  }
  bool number = false;
  // toLongLong separates a number that is too big or out of range, such as 70000 or 99999999999,
  // from text that is no number at all, such as "abc".
  portText.toLongLong(&number);
  return number ? QStringLiteral("%1 is no port: 1 to 65535").arg(portText)
                : QStringLiteral("not a number: a port is 1 to 65535");
}

TncChoice TncDialog::Choice() const {
  TncChoice choice;
  choice.host = Host->text().trimmed();
  if (choice.host.isEmpty()) {
    // A blank host falls back to the default host instead of being saved empty.
    choice.host = TncChoice().host;
  }
  // Under Serial, Connect can be enabled while the port text is no port; the default port is kept
  // then.
  choice.port = ChosenPort().value_or(choice.port);
  // The "Any" item carries -1, so kissPort stays empty for it.
  const int kissPort = KissPort->currentData().toInt();
  if (kissPort >= 0) {
    choice.kissPort = static_cast<std::uint8_t>(kissPort);
  }
  choice.recordingFolder = Folder->text().trimmed();
  choice.connectOnStart = ConnectOnStart->isChecked();
  choice.sids = Sids->Choice();
  choice.serial = Serial->isChecked();
  choice.serialLine = SerialLine->Choice();
  return choice;
}

}  // namespace vornel
