#include "ui/main_window/form1.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <utility>

#include "analysis/go_to.hpp"
#include "analysis/passes.hpp"
#include "analysis/time_index.hpp"
#include "export/exports.hpp"
#include "ui/common/classic_look.hpp"
#include "ui/common/form_look.hpp"
#include "ui/common/path_text.hpp"
#include "ui/common/window_settings.hpp"
#include "ui/live_link/tnc_menu.hpp"
#include "ui/main_window/alarms_menu.hpp"
#include "ui/main_window/capture_command.hpp"
#include "ui/main_window/dialogs.hpp"
#include "ui/main_window/duplicate_option.hpp"
#include "ui/main_window/go_to_dialog.hpp"
#include "ui/main_window/menu_bar_corner.hpp"
#include "ui/main_window/recent_files.hpp"
#include "ui/main_window/status_line.hpp"
#include "ui/record_chart/chart_frame.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "ui/report_pdf/report_command.hpp"

namespace vornel {
namespace {

constexpr int kClientWidth = 689;
constexpr int kClientHeight = 434;

const QString kCaption = QStringLiteral("VORNEL Telemetry Beacon Decoder (QR7XJ)   ");

// The files of a selection of the open dialog.
std::vector<std::string> SelectedPaths(const OpenDialogResult& selection) {
  std::vector<std::string> paths;
  if (selection.names.isEmpty()) {
    paths.push_back(LocalPath(selection.path));
  } else {
    const std::string folder = LocalPath(selection.folder);
    for (const QString& name : selection.names) {
      paths.push_back(folder + "/" + LocalPath(name));
    }
  }
  return paths;
}

// Paths given by name (dropped, or on the command line), whole.
std::vector<std::string> GivenPaths(const QStringList& given) {
  std::vector<std::string> paths;
  for (const QString& path : given) {
    paths.push_back(LocalPath(QFileInfo(path).absoluteFilePath()));
  }
  return paths;
}

}  // namespace

Form1::Form1(RecordStore& store, OpenFileDialog& dialog, MessageBoxes& messages, const QString& programFolder,
             QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      store_(store),
      dialog_(dialog),
      messages_(messages),
      config_(programFolder),
      loader_(store),
      text3_(store) {
  setWindowTitle(kCaption);
  setWindowIcon(QIcon(IconResource()));
  setAcceptDrops(true);
  dropTimer_.setSingleShot(true);
  connect(&dropTimer_, &QTimer::timeout, this, [this] { OpenLogFiles(std::exchange(droppedPaths_, {})); });
  // Each step uses what the steps before it made.
  BuildControls();          // the views, the status line, the navigator
  BuildMenus();             // File, TLM File, Info
  BuildFileMenuCommands();  // into File; its problems go to the status line
  BuildViewMenu();          // View, with the alarm commands (alarms_)
  BuildTncMenu();           // TNC; the menu bar's corner shows alarms_' count
  connect(new RecentFiles(ui_.MnuFile, loader_, dialog_, this), &RecentFiles::openAsked, this,
          [this](const QString& path) { OpenLogFiles({path}); });
  ConnectLoader();
  // The navigation keys reach the window from whichever control has focus.
  installEventFilter(this);
  centralWidget()->installEventFilter(this);
  for (QWidget* control : centralWidget()->findChildren<QWidget*>()) {
    control->installEventFilter(this);
  }
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (store_.RecordCount() > 0) {
    records_.Append(store_.Ranges(1, store_.RecordCount()));
  }
  store_.AddObserver(this);
  ui_.MenuGoTo->setEnabled(store_.RecordCount() > 0);
  Form_Load();  // settings and limits, into the views and alarms_
}

Form1::~Form1() {
  tnc_.reset();
  alarms_.reset();
  loader_.Stop();
  store_.RemoveObserver(this);
  for (; busyDepth_ > 0; --busyDepth_) {
    QApplication::restoreOverrideCursor();
  }
  delete info_.data();
  delete chart_.data();
}

void Form1::BuildControls() {
  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, kFormBackground);
  palette.setColor(QPalette::Base, kFormBackground);
  palette.setColor(QPalette::Button, kFormBackground);
  client->setPalette(palette);
  client->setAutoFillBackground(true);
  setCentralWidget(client);

  view_ = new RecordView(store_, config_.Limits(), client);
  connect(view_, &RecordView::optionClicked, this, [this](int channel) { Option1_Click(channel); });
  ui_.Frame2 = view_->Frame2;
  ui_.Option1 = view_->Option1;
  ui_.Text1 = view_->Text1;
  ui_.Label2 = view_->Label2;
  ui_.Label1 = view_->Label1;
  ui_.Label3 = view_->Label3;
  ui_.Label4 = view_->Label4;
  ui_.Label5 = view_->Label5;
  ui_.Label6 = view_->Label6;

  chartFrame_ = new ChartFrame(client, view_->DecimalSeparator());
  ui_.Frame1 = chartFrame_->Frame1;
  ui_.MSChart1 = chartFrame_->MSChart1;
  ui_.Check1 = chartFrame_->Check1;
  connect(ui_.Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
  connect(this, &Form1::RecordShown, ui_.MSChart1, &MSChart::SetMarkedRow);

  const QFont regular = ClassicFont(kFormFace, kFormPoints);
  ui_.Command1 = new QPushButton(QStringLiteral("S"), client);
  ui_.Command1->setGeometry(TwipsRect(120, 6000, 495, 315));
  StyleControl(ui_.Command1, regular, kFormBlack, kFormBackground);
  connect(ui_.Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

  ui_.Text4 = new StatusLine(client);
  ui_.Text4->setFrame(false);
  ui_.Text4->setGeometry(TwipsRect(720, 6000, 6855, 285));
  StyleControl(ui_.Text4, regular, kFormGrey, kFormBackground);

  ui_.Text2 = new PositionField(client);
  ui_.Text2->setGeometry(TwipsRect(7800, 6000, 975, 285));
  StyleControl(ui_.Text2, regular, QApplication::palette("QMenu").color(QPalette::Text), kFormBackground);
  ui_.Text2->Widen(*ui_.Text4);

  ui_.HScroll1 = new RecordNavigator(client);
  ui_.HScroll1->setGeometry(TwipsRect(8880, 6000, 1335, 375));
  connect(ui_.HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });

  capture_ = new CaptureCommand(*client, {ui_.Check1, ui_.Command1}, messages_, *this);
  connect(capture_, &CaptureCommand::status, this, [this](const std::string& text) { SetStatus(text); });
}

void Form1::BuildMenus() {
  ui_.MnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  ui_.MenuFileOpen = ui_.MnuFile->addAction(QStringLiteral("&Open Kissfile"));
  ui_.MnuOpenServerlog = ui_.MnuFile->addAction(QStringLiteral("Open &Serverlog"));
  ui_.MenuFileExit = ui_.MnuFile->addAction(QStringLiteral("E&xit"));
  ui_.MenuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  ui_.MenuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  ui_.MnuSettings = menuBar()->addMenu(QStringLiteral("&TLM File"));
  ui_.WriteCSVFile = ui_.MnuSettings->addAction(QStringLiteral("Write &CSV File"));
  ui_.WriteTLMFile = ui_.MnuSettings->addAction(QStringLiteral("Write &TLM File"));
  ui_.WriteReport = ui_.MnuSettings->addAction(QStringLiteral("Write &report..."));
  ui_.MnuInfo = menuBar()->addAction(QStringLiteral("&Info"));

  connect(ui_.MenuFileOpen, &QAction::triggered, this, [this] { MenuFileOpen_Click(); });
  connect(ui_.MnuOpenServerlog, &QAction::triggered, this, [this] { MnuOpenServerlog_Click(); });
  connect(ui_.MenuFileExit, &QAction::triggered, this, [this] { MenuFileExit_Click(); });
  connect(ui_.WriteCSVFile, &QAction::triggered, this, [this] { WriteCSVFile_Click(); });
  connect(ui_.WriteTLMFile, &QAction::triggered, this, [this] { WriteTLMFile_Click(); });
  connect(ui_.WriteReport, &QAction::triggered, this, [this] { WriteReport_Click(); });
  connect(ui_.MnuInfo, &QAction::triggered, this, [this] { MnuInfo_Click(); });
}

// After the window's own menus: the chart window and the limits.
void Form1::BuildViewMenu() {
  ui_.MnuView = menuBar()->addMenu(QStringLiteral("&View"));
  ui_.MnuChartWindow = ui_.MnuView->addAction(QStringLiteral("&Chart window"));
  ui_.MnuChartWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  ui_.MnuReloadLimits = ui_.MnuView->addAction(QStringLiteral("&Reload limits"));
  connect(ui_.MnuChartWindow, &QAction::triggered, this, [this] { MnuChartWindow_Click(); });
  connect(ui_.MnuReloadLimits, &QAction::triggered, this, [this] { MnuReloadLimits_Click(); });
  alarms_ = std::make_unique<AlarmsMenu>(store_, this, ui_.MnuView, toolWindows_);
  connect(alarms_.get(), &AlarmsMenu::status, this,
          [this](const QString& text) { SetStatus(LocalPath(text)); });
  connect(alarms_.get(), &AlarmsMenu::recordChosen, this,
          [this](int record) { ShowRecordAt(record, ChartFollows::Centred); });
}

// limits.ini is looked up as conf.ini is: beside the program, then in the
// configuration folders. Its problems go to the status line (the first, the
// rest in its tooltip) and to the chart window.
bool Form1::ReadLimits() {
  const bool exists = config_.ReadLimits();
  if (const QString problems = config_.LimitProblems(); !problems.isEmpty()) {
    ui_.Text4->setText(config_.LimitProblemsSummary());
    ui_.Text4->setToolTip(problems);
  }
  if (!chart_.isNull()) {
    chart_->SetLimits(config_.Limits(), config_.LimitProblems());
  }
  alarms_->Watch().SetLimits(config_.Limits());
  return exists;
}

void Form1::MnuReloadLimits_Click() {
  const bool exists = ReadLimits();
  if (config_.LimitProblems().isEmpty()) {
    SetStatus(exists ? "limits reloaded" : "no limits.ini beside conf.ini: no limits");
  }
  ShowRecord();
}

void Form1::MnuChartWindow_Click() {
  if (chart_.isNull()) {
    chart_ = new ChartWindow(store_);
    chart_->PlaceBeside(*this);
    const int channel = view_->SelectedChannel();
    if (view_->ChannelChosen() && channel != 3 && channel != kHiddenChannel) {
      chart_->SetChannelShown(channel, true);
      chart_->SetChannelShown(3, false);
    }
    chart_->SetLimits(config_.Limits(), config_.LimitProblems());
    connect(chart_, &ChartWindow::RecordChosen, this, [this](int record) { ShowRecordAt(record); });
    connect(chart_, &ChartWindow::ReloadLimitsRequested, this, [this] { MnuReloadLimits_Click(); });
    connect(chart_, &ChartWindow::GapChanged, &alarms_->Watch(), &AlarmWatch::SetGapMinutes);
    connect(this, &Form1::RecordShown, chart_, &ChartWindow::MarkRecord);
    toolWindows_.Add(chart_);
    const int position = ui_.HScroll1->value();
    chart_->MarkRecord(position <= store_.RecordCount() ? position : 0);
  }
  chart_->show();
  chart_->raise();
  chart_->activateWindow();
}

// The TNC menu after the others, and the link state at the menu bar's right.
void Form1::BuildTncMenu() {
  ui_.MnuTnc = menuBar()->addMenu(QStringLiteral("T&NC"));
  ui_.TncConnect = ui_.MnuTnc->addAction(QStringLiteral("&Connect..."));
  ui_.TncDisconnect = ui_.MnuTnc->addAction(QStringLiteral("&Disconnect"));
  ui_.TncDisconnect->setEnabled(false);
  ui_.MnuTnc->addSeparator();
  ui_.TncStatus = ui_.MnuTnc->addAction(QStringLiteral("Link &status"));
  ui_.LinkState = new QLabel(menuBar());
  ui_.LinkState->setObjectName(QStringLiteral("LinkState"));
  ui_.LinkState->setContentsMargins(0, 0, 6, 0);
  // The corner has a fixed width, about what the menus leave: the menu bar
  // places its corner widget once, not on every change of its text. Empty
  // until a link is made.
  ui_.LinkState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ui_.LinkState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ui_.LinkState->setCursor(Qt::PointingHandCursor);  // a click shows the link's status
  // The count of unacknowledged alarms at the far right, beside the link
  // state, which gives it room while it shows.
  auto* corner = new MenuBarCorner(kClientWidth * 2 / 3, menuBar());
  auto* cornerLayout = new QHBoxLayout(corner);
  cornerLayout->setContentsMargins(0, 0, 0, 0);
  cornerLayout->addWidget(ui_.LinkState);
  cornerLayout->addWidget(alarms_->CountButton());
  menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
  tnc_ = std::make_unique<TncMenu>(store_, TncMenu::Actions{ui_.TncDisconnect, ui_.TncStatus}, ui_.LinkState,
                                   this, toolWindows_);
  connect(ui_.TncConnect, &QAction::triggered, this, [this] { tnc_->TncConnect_Click(); });
  connect(ui_.TncDisconnect, &QAction::triggered, this, [this] { tnc_->TncDisconnect_Click(); });
  connect(ui_.TncStatus, &QAction::triggered, this, [this] { tnc_->TncStatus_Click(); });
  TncLink& link = tnc_->Link();
  connect(&link, &TncLink::recordingFileChanged, this,
          [this](const QString& path) { currentFile_ = LocalPath(path); });
  connect(&link, &TncLink::statusMessage, this, [this](const QString& text) { SetStatus(LocalPath(text)); });
  // Live beacons into a window without a chosen channel show channel 3, as
  // an opened log does.
  connect(&link, &TncLink::beaconsDelivered, this, [this] {
    if (!view_->ChannelChosen()) {
      Option1_Click(3);
      ui_.Option1[3]->setChecked(true);
    }
  });
  tnc_->ConnectOnStart();
}

TncLink& Form1::Tnc() const { return tnc_->Link(); }

TncMenu& Form1::TncCommands() const { return *tnc_; }

void Form1::Form_Load() {
  view_->InitChannels();
  config_.ReadSettings();
  ui_.Command1->setHidden(!config_.ShowCaptureButton());
  alarms_->Watch().SetCommand(config_.AlarmCommand());
  alarms_->Watch().SetGapMinutes(ReadGapMinutes());
  ReadLimits();
}

void Form1::Form_Resize() { capture_->Canvas().geometry = QRect(QPoint(0, 0), centralWidget()->size()); }

const CaptureCanvas& Form1::Picture2() const { return capture_->Canvas(); }

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

void Form1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    Form_Resize();
  }
}

void Form1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!centred_) {
    centred_ = true;
    CentreOnScreen(this);
    windowHandle()->installEventFilter(this);
  }
}

// Logs given before the window was on screen open once it is.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.MSChart1 && event->type() == QEvent::MouseButtonDblClick) {
    MnuChartWindow_Click();
    return true;
  }
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed() &&
      !pendingPaths_.isEmpty()) {
    QTimer::singleShot(0, this, [this] { OpenLogFiles(std::exchange(pendingPaths_, {})); });
  }
  if (event->type() == QEvent::KeyPress && watched != windowHandle() &&
      ui_.HScroll1->NavigationKey(watched, *static_cast<QKeyEvent*>(event))) {
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void Form1::SetStatus(const std::string& text) {
  ui_.Text4->setText(ShownPath(text));
  // The whole text, also where the line shows it elided.
  ui_.Text4->setToolTip(ui_.Text4->text());
}

void Form1::ResetForOpen() {
  store_.Reset();
  view_->InitChannels();
}

void Form1::ShowTooManyFiles() {
  messages_.Show(this, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"), QString(),
                 QMessageBox::NoIcon);
}

void Form1::MenuFileOpen_Click() {
  if (loader_.Refuses("Open Kissfile")) {
    return;
  }
  OpenChosenLogs(dialog_.Show(this, QString()));
}

// A server's frame CSV or JSON, read as "Open Kissfile" reads logs (any
// file is told by its content).
void Form1::MnuOpenServerlog_Click() {
  if (loader_.Refuses("Open Serverlog")) {
    return;
  }
  OpenChosenLogs(dialog_.ShowServerLogs(this));
}

// The store empties only once files were chosen: a cancel keeps the logs
// loaded, those added and a live link's records.
void Form1::OpenChosenLogs(const OpenDialogResult& result) {
  switch (result.kind) {
    case OpenDialogResult::Kind::TooLong:
      ShowTooManyFiles();
      return;
    case OpenDialogResult::Kind::Selected:
      ResetForOpen();
      loader_.Open(SelectedPaths(result));
      return;
    case OpenDialogResult::Kind::Cancelled:
      return;
  }
}

void Form1::OpenLogFiles(const QStringList& paths) {
  if (paths.isEmpty()) {
    return;
  }
  // Message boxes of the files stand over the window: it must be on screen
  // first (logs given on the command line come before it is).
  if (windowHandle() == nullptr || !windowHandle()->isExposed()) {
    pendingPaths_.clear();
    for (const QString& path : paths) {
      pendingPaths_ << QFileInfo(path).absoluteFilePath();
    }
    return;
  }
  if (loader_.Refuses("Open Kissfile")) {
    return;
  }
  ResetForOpen();
  loader_.Open(GivenPaths(paths));
}

// The File menu's commands after "Open Kissfile", before "Exit".
void Form1::BuildFileMenuCommands() {
  ui_.MenuFileAdd = new QAction(QStringLiteral("&Add Kissfile..."), this);
  ui_.MenuGoTo = new QAction(QStringLiteral("&Go to record or time..."), this);
  ui_.MenuGoTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  duplicates_ = new DuplicateOption(store_, this);
  ui_.MenuDropDuplicates = duplicates_->DropAction();
  ui_.MnuDuplicateWindow = duplicates_->WindowMenu();
  ui_.MnuFile->insertAction(ui_.MenuFileExit, ui_.MenuFileAdd);
  ui_.MnuFile->insertSeparator(ui_.MenuFileExit);
  ui_.MnuFile->insertAction(ui_.MenuFileExit, ui_.MenuGoTo);
  ui_.MnuFile->insertSeparator(ui_.MenuFileExit);
  ui_.MnuFile->insertAction(ui_.MenuFileExit, ui_.MenuDropDuplicates);
  ui_.MnuFile->insertMenu(ui_.MenuFileExit, ui_.MnuDuplicateWindow);
  ui_.MnuFile->insertSeparator(ui_.MenuFileExit);
  connect(ui_.MenuFileAdd, &QAction::triggered, this, [this] { MenuFileAdd_Click(); });
  connect(ui_.MenuGoTo, &QAction::triggered, this, [this] { MenuGoTo_Click(); });

  if (const QString& problem = duplicates_->SettingsProblem(); !problem.isEmpty()) {
    ui_.Text4->setText(problem);
    ui_.Text4->setToolTip(problem);
  }
}

void Form1::MenuFileAdd_Click() {
  if (loader_.Refuses("Add Kissfile")) {
    return;
  }
  const OpenDialogResult result = dialog_.ShowAddLogs(this);
  switch (result.kind) {
    case OpenDialogResult::Kind::TooLong:
      ShowTooManyFiles();
      return;
    case OpenDialogResult::Kind::Cancelled:
      return;
    case OpenDialogResult::Kind::Selected:
      loader_.Add(SelectedPaths(result));
      return;
  }
}

void Form1::AddLogFiles(const QStringList& paths) {
  if (paths.isEmpty() || loader_.Refuses("Add Kissfile")) {
    return;
  }
  loader_.Add(GivenPaths(paths));
}

void Form1::MenuGoTo_Click() {
  GoToDialog dialog(
      store_.RecordCount(), [this](const QString& input) { return GoToRecordOrTime(input); }, this);
  dialog.exec();
}

QString Form1::GoToRecordOrTime(const QString& input) {
  // A pass is one of the chart window's passes, with its gap.
  const GoToResult result = ResolveGoTo(store_, input.toStdString(), ReadGapMinutes() * kMillisPerMinute);
  if (result.outcome != GoToResult::Outcome::Found) {
    return GoToRefusal(result, input, store_.RecordCount());
  }
  ShowRecordAt(result.record, ChartFollows::Centred);
  SetStatus(GoToNote(result, input).toStdString());
  return {};
}

void Form1::ShowRecordAt(int record, ChartFollows chart) {
  ui_.HScroll1->SetMax(store_.RecordCount());
  {
    // Shown once, below, also when the navigator stood there already.
    const QSignalBlocker blocker(ui_.HScroll1);
    ui_.HScroll1->setValue(record);
  }
  HScroll1_Change();
  // The chart window keeps its zoom and centres the record.
  if (chart == ChartFollows::Centred && !chart_.isNull()) {
    chart_->CentreOn(record);
  }
}

// Every window closes (closeEvent ends the window's work) and the program ends.
void Form1::MenuFileExit_Click() {
  QApplication::closeAllWindows();
  QCoreApplication::quit();
}

// Closing the window ends its work as "Exit" does: the batch stops, the link
// closes and the tool windows close with it. An open Info window alone keeps
// the program running until it is closed too.
void Form1::closeEvent(QCloseEvent* event) {
  if (BatchRunning()) {
    loader_.Stop();
    SetBusy(false);
  }
  tnc_->TncDisconnect_Click();
  toolWindows_.CloseAll();
  QMainWindow::closeEvent(event);
}

void Form1::MnuInfo_Click() {
  if (info_.isNull()) {
    info_ = new Info();
  }
  info_->show();
  info_->raise();
  info_->activateWindow();
}

void Form1::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busyDepth_;
  } else if (busyDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --busyDepth_;
  }
}

// The loader's files reach the views, its texts the status line and its
// errors a message box.
void Form1::ConnectLoader() {
  connect(&loader_, &LogLoader::batchStarting, this, [this] { SetBusy(true); });
  connect(&loader_, &LogLoader::fileBegins, this, [this](const std::string& path) { currentFile_ = path; });
  connect(&loader_, &LogLoader::openError, this, [this](const std::string& title, const std::string& text) {
    // The text names the path as UTF-8 (the local 8-bit encoding of Qt 6 on
    // Linux and macOS; on Windows the ANSI code page, which would garble it).
    messages_.Show(this, FromUtf8(text), FromUtf8(title), QMessageBox::Critical);
  });
  connect(&loader_, &LogLoader::fileDecoded, this, [this](bool added) { FileDecoded(added); });
  connect(&loader_, &LogLoader::status, this, [this](const std::string& text) { SetStatus(text); });
  connect(&loader_, &LogLoader::batchEnded, this, [this] { SetBusy(false); });
}

void Form1::FileDecoded(bool added) {
  // Added logs leave the user's channel and position as they are.
  if (added && view_->ChannelChosen()) {
    FollowAppendedRecords();
    return;
  }
  Option1_Click(3);
  ui_.Option1[3]->setChecked(true);
  HScroll1_Change();
}

void Form1::RecordsAppended(std::int32_t first, std::int32_t last) {
  records_.Append(store_.Ranges(first, last));
  ui_.MenuGoTo->setEnabled(true);
  // A file of the open command: FileDecoded brings every view up to date.
  if (loader_.AppendingFile()) {
    return;
  }
  FollowAppendedRecords();
}

// The views empty with the store: nothing shown outlives its records.
void Form1::StoreReset() {
  records_.Clear();
  // Nothing to go to: not even the dialog's range "1 to 0".
  ui_.MenuGoTo->setEnabled(false);
  ClearRecordView();
  ui_.MSChart1->SetRowCount(0);
}

// Records from another source: the channel and the position stay, unless
// the navigator stood on the last record (or there was none), which it then
// follows.
void Form1::FollowAppendedRecords() {
  const bool onLastRecord = ui_.HScroll1->value() >= ui_.HScroll1->Max();
  if (view_->ChannelChosen()) {
    DrawChart(view_->SelectedChannel());
  }
  ui_.HScroll1->SetMax(store_.RecordCount());
  if (onLastRecord) {
    const QSignalBlocker blocker(ui_.HScroll1);
    ui_.HScroll1->setValue(ui_.HScroll1->Max());
  }
  HScroll1_Change();
}

void Form1::Option1_Click(int index) {
  if (index < 0 || index >= kChannelCount) {
    return;
  }
  ui_.Frame1->setTitle(RecordView::ChannelCaption(index));
  view_->Select(index);
  ShowRecord();
  DrawChart(index);
}

void Form1::HScroll1_Change() {
  ui_.HScroll1->SetMax(store_.RecordCount());
  const int position = ui_.HScroll1->value();
  const int maximum = ui_.HScroll1->Max();
  if (position > maximum) {
    return;
  }
  ui_.Text2->ShowPosition(position, maximum);
  ShowRecord();
}

void Form1::Check1_Click() { DrawChart(view_->SelectedChannel()); }

void Form1::ClearRecordView() {
  view_->Clear();
  ui_.Text2->clear();
}

void Form1::ShowRecord() {
  const int shown = view_->ShowRecord(ui_.HScroll1->value());
  if (shown == 0) {
    ui_.Text2->clear();
  }
  emit RecordShown(shown);
}

void Form1::DrawChart(int channel) { chartFrame_->Draw(records_, store_.RecordCount(), channel); }

// The captions come from the channel table, as the window's do.
void Form1::WriteCSVFile_Click() {
  SetStatus(ExportCsv(currentFile_, store_, DefaultChannelNames(), view_->DecimalSeparator()).statusText);
}

void Form1::WriteTLMFile_Click() {
  SetStatus(ExportTlm(currentFile_, store_, DefaultChannelNames(), DefaultChannelUnits(),
                      view_->ValueTexts(ui_.HScroll1->value()))
                .statusText);
}

// Over the chart window's visible range while it shows reception times.
void Form1::WriteReport_Click() {
  WindowReport what{std::nullopt, config_.Limits(), ReadGapMinutes() * kMillisPerMinute,
                    view_->DecimalSeparator(), config_.LimitsPath()};
  if (!chart_.isNull() && chart_->Index().axis() == TimeAxis::Reception) {
    what.range = chart_->VisibleRange();
    what.gapMillis = chart_->Choice().gapMillis;
  }
  if (const std::optional<std::string> status = WriteReportAsked(this, currentFile_, store_, what)) {
    SetStatus(*status);
  }
}

void Form1::Command1_Click() { capture_->Capture(config_.ImagePath(), currentFile_, store_.SourceFiles()); }

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  }
}

void Form1::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      paths << url.toLocalFile();
    }
  }
  if (!paths.isEmpty()) {
    event->acceptProposedAction();
    // Opened once the drop has finished, as the open command would.
    droppedPaths_ = paths;
    dropTimer_.start(0);
  }
}

}  // namespace vornel
