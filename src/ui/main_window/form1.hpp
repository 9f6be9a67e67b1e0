#pragma once

// The main window's room. Its one main type is Form1, the main window: it
// builds the menus and wires its parts to them and to each other.
// In: the records, all in the one RecordStore, filled by LogLoader (log
// files: open and add) and TncLink (the live link, from the TNC menu).
// Out: the views, RecordView (the record at the navigator), ChartFrame (the
// MSChart1 chart), the chart window and the Info window; the exports,
// through src/export.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "config/limits_file.hpp"
#include "kiss/beacon_layout.hpp"
#include "store/frame_log.hpp"
#include "store/record_store.hpp"
#include "ui/chart_window/chart_window.hpp"
#include "ui/common/capture.hpp"
#include "ui/common/tool_windows.hpp"
#include "ui/log_loading/log_loader.hpp"
#include "ui/main_window/form_config.hpp"
#include "ui/main_window/info.hpp"
#include "ui/main_window/record_navigator.hpp"
#include "ui/main_window/record_view.hpp"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace vornel {

class AlarmsMenu;
class CaptureCommand;
class ChartFrame;
class DuplicateOption;
class MessageBoxes;
class MSChart;
class TncLink;
class TncMenu;
class OpenFileDialog;
struct OpenDialogResult;

// The main window: views of the application's record store (the record
// navigator, the record view, the chart and the frame log) and its commands.
// The controls keep their form names and the handlers are named after
// control and event (Option1_Click, HScroll1_Change).
class Form1 : public QMainWindow, public StoreObserver {
  Q_OBJECT

 public:
  // `store` outlives the window. `programFolder` is where "conf.ini" is read
  // first (then the configuration folders) and the default capture folder
  // while files can be made there (see AppPlaces).
  Form1(RecordStore& store, OpenFileDialog& dialog, MessageBoxes& messages, const QString& programFolder,
        QWidget* parent = nullptr);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;
  Form1(Form1&&) = delete;
  Form1& operator=(Form1&&) = delete;
  ~Form1() override;

  // Controls. Those of the record view and the chart are theirs
  // (RecordView, ChartFrame), here under the same names.
  std::array<QRadioButton*, kChannelCount> Option1{};
  std::array<QLineEdit*, kChannelCount> Text1{};
  std::array<QLabel*, kChannelCount> Label2{};
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  MSChart* MSChart1 = nullptr;
  QCheckBox* Check1 = nullptr;
  QPushButton* Command1 = nullptr;
  PositionField* Text2 = nullptr;
  QLineEdit* Text4 = nullptr;  // status line
  RecordNavigator* HScroll1 = nullptr;

  // Menus.
  QMenu* MnuFile = nullptr;
  QAction* MenuFileOpen = nullptr;
  QAction* MnuOpenServerlog = nullptr;
  QAction* MenuFileAdd = nullptr;
  QAction* MenuGoTo = nullptr;
  QAction* MenuDropDuplicates = nullptr;
  QMenu* MnuDuplicateWindow = nullptr;  // one checkable action per choice of minutes
  QAction* MenuFileExit = nullptr;
  QMenu* MnuSettings = nullptr;
  QAction* WriteCSVFile = nullptr;
  QAction* WriteTLMFile = nullptr;
  QAction* WriteReport = nullptr;
  QAction* MnuInfo = nullptr;
  QMenu* MnuTnc = nullptr;
  QAction* TncConnect = nullptr;
  QAction* TncDisconnect = nullptr;
  QAction* TncStatus = nullptr;  // "Link status"
  QLabel* LinkState = nullptr;   // the TNC link's state, beside the menus
  QMenu* MnuView = nullptr;
  QAction* MnuChartWindow = nullptr;
  QAction* MnuReloadLimits = nullptr;

  // Handlers.
  void Form_Load();
  void Form_Resize();
  void MenuFileOpen_Click();
  void MnuOpenServerlog_Click();
  void MenuFileExit_Click();
  void MenuFileAdd_Click();
  void MenuGoTo_Click();
  void WriteCSVFile_Click();
  void WriteTLMFile_Click();
  void WriteReport_Click();
  void MnuInfo_Click();
  void MnuChartWindow_Click();
  void MnuReloadLimits_Click();
  void Option1_Click(int index);
  void HScroll1_Change();
  void Check1_Click();
  void Command1_Click();
  void ShowRecord();
  void DrawChart(int channel);

  // Opens `paths` as "Open Kissfile" does with that selection (command
  // line, dropped files).
  void OpenLogFiles(const QStringList& paths);
  // Appends `paths` as "Add Kissfile" does with that selection.
  void AddLogFiles(const QStringList& paths);
  // Moves to the record `input` names (a number or a UTC date and time);
  // empty when it did, otherwise why it could not.
  QString GoToRecordOrTime(const QString& input);

  // State the commands share.
  [[nodiscard]] const RecordStore& Store() const { return store_; }
  [[nodiscard]] const std::string& CurrentFile() const { return currentFile_; }
  [[nodiscard]] const std::string& ImagePath() const { return config_.ImagePath(); }
  [[nodiscard]] int SelectedChannel() const { return view_->SelectedChannel(); }
  [[nodiscard]] const std::vector<std::string>& List3() const { return loader_.Selection(); }
  [[nodiscard]] const FrameLog& Text3() const { return text3_; }
  [[nodiscard]] const CaptureCanvas& Picture2() const;
  [[nodiscard]] bool BatchRunning() const { return loader_.Running(); }
  [[nodiscard]] Info* InfoWindow() const { return info_; }
  [[nodiscard]] TncLink& Tnc() const;
  [[nodiscard]] TncMenu& TncCommands() const;
  [[nodiscard]] ChartWindow* Chart() const { return chart_; }
  [[nodiscard]] const LimitsTable& Limits() const { return config_.Limits(); }
  [[nodiscard]] AlarmsMenu& Alarms() const { return *alarms_; }

  // StoreObserver.
  void RecordsAppended(std::int32_t first, std::int32_t last) override;
  void StoreReset() override;

 signals:
  // The record view shows record `record` (0: none).
  void RecordShown(int record);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildTncMenu();
  void BuildViewMenu();
  bool ReadLimits();  // false: no limits.ini
  void BuildFileMenuCommands();
  void ShowTooManyFiles();
  void ConnectLoader();
  void FileDecoded(bool added);
  void SetBusy(bool busy);
  void ResetForOpen();
  void OpenChosenLogs(const OpenDialogResult& result);
  void FollowAppendedRecords();
  void ClearRecordView();
  void SetStatus(const std::string& text);

  RecordStore& store_;
  OpenFileDialog& dialog_;
  MessageBoxes& messages_;
  FormConfig config_;
  LogLoader loader_;
  // The store's records as the views read them.
  RecordRuns records_;
  DuplicateOption* duplicates_ = nullptr;  // a child of the window
  std::string currentFile_;
  FrameLog text3_;
  // Children of the window.
  RecordView* view_ = nullptr;
  ChartFrame* chartFrame_ = nullptr;
  CaptureCommand* capture_ = nullptr;
  QPointer<Info> info_;
  QPointer<ChartWindow> chart_;
  ToolWindows toolWindows_;  // close with the window
  QTimer dropTimer_;
  QStringList droppedPaths_;
  QStringList pendingPaths_;  // to open once the window is on screen
  bool centred_ = false;
  int busyDepth_ = 0;
  std::unique_ptr<TncMenu> tnc_;
  std::unique_ptr<AlarmsMenu> alarms_;
};

}  // namespace vornel
