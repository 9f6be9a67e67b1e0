#pragma once

// The main window's room. Its one main type is Form1, the main window: it
// builds the menus and composes the other window rooms: the record chart
// (src/ui/record_chart), the live link's screens (src/ui/live_link), the
// chart window, the Alarms window and the report's PDF.
// In: the records, all in the one RecordStore, filled by LogLoader (log
// files: open and add) and TncLink (the live link, from the TNC menu).
// Out: the views, RecordView (the record at the navigator), ChartFrame (the
// MSChart1 chart), the chart window and the Info window; the exports,
// through src/export. Every move to a record goes through ShowRecordAt.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/limits_file.hpp"
#include "kiss/beacon_layout.hpp"
#include "store/frame_log.hpp"
#include "store/record_store.hpp"
#include "ui/chart_window/chart_window.hpp"
#include "ui/common/tool_windows.hpp"
#include "ui/log_loading/log_loader.hpp"
#include "ui/main_window/capture.hpp"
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

  // Controls and menus under their form names, to read and drive (tests,
  // the capture). Those of the record view and the chart are theirs
  // (RecordView, ChartFrame), here under the same names.
  [[nodiscard]] QRadioButton* Option1(std::size_t index) const { return ui_.Option1.at(index); }
  [[nodiscard]] const std::array<QRadioButton*, kChannelCount>& Option1() const { return ui_.Option1; }
  [[nodiscard]] QLineEdit* Text1(std::size_t index) const { return ui_.Text1.at(index); }
  [[nodiscard]] const std::array<QLineEdit*, kChannelCount>& Text1() const { return ui_.Text1; }
  [[nodiscard]] QLabel* Label2(std::size_t index) const { return ui_.Label2.at(index); }
  [[nodiscard]] const std::array<QLabel*, kChannelCount>& Label2() const { return ui_.Label2; }
  [[nodiscard]] QGroupBox* Frame1() const { return ui_.Frame1; }
  [[nodiscard]] QGroupBox* Frame2() const { return ui_.Frame2; }
  [[nodiscard]] QLabel* Label1() const { return ui_.Label1; }
  [[nodiscard]] QLabel* Label3() const { return ui_.Label3; }
  [[nodiscard]] QLabel* Label4() const { return ui_.Label4; }
  [[nodiscard]] QLabel* Label5() const { return ui_.Label5; }
  [[nodiscard]] QLabel* Label6() const { return ui_.Label6; }
  [[nodiscard]] MSChart* MSChart1() const { return ui_.MSChart1; }
  [[nodiscard]] QCheckBox* Check1() const { return ui_.Check1; }
  [[nodiscard]] QPushButton* Command1() const { return ui_.Command1; }
  [[nodiscard]] PositionField* Text2() const { return ui_.Text2; }
  [[nodiscard]] QLineEdit* Text4() const { return ui_.Text4; }
  [[nodiscard]] RecordNavigator* HScroll1() const { return ui_.HScroll1; }
  [[nodiscard]] QMenu* MnuFile() const { return ui_.MnuFile; }
  [[nodiscard]] QAction* MenuFileOpen() const { return ui_.MenuFileOpen; }
  [[nodiscard]] QAction* MnuOpenServerlog() const { return ui_.MnuOpenServerlog; }
  [[nodiscard]] QAction* MenuFileAdd() const { return ui_.MenuFileAdd; }
  [[nodiscard]] QAction* MenuGoTo() const { return ui_.MenuGoTo; }
  [[nodiscard]] QAction* MenuDropDuplicates() const { return ui_.MenuDropDuplicates; }
  [[nodiscard]] QMenu* MnuDuplicateWindow() const { return ui_.MnuDuplicateWindow; }
  [[nodiscard]] QAction* MenuFileExit() const { return ui_.MenuFileExit; }
  [[nodiscard]] QMenu* MnuSettings() const { return ui_.MnuSettings; }
  [[nodiscard]] QAction* WriteCSVFile() const { return ui_.WriteCSVFile; }
  [[nodiscard]] QAction* WriteTLMFile() const { return ui_.WriteTLMFile; }
  [[nodiscard]] QAction* WriteReport() const { return ui_.WriteReport; }
  [[nodiscard]] QAction* MnuInfo() const { return ui_.MnuInfo; }
  [[nodiscard]] QMenu* MnuTnc() const { return ui_.MnuTnc; }
  [[nodiscard]] QAction* TncConnect() const { return ui_.TncConnect; }
  [[nodiscard]] QAction* TncDisconnect() const { return ui_.TncDisconnect; }
  [[nodiscard]] QAction* TncStatus() const { return ui_.TncStatus; }
  [[nodiscard]] QLabel* LinkState() const { return ui_.LinkState; }
  [[nodiscard]] QMenu* MnuView() const { return ui_.MnuView; }
  [[nodiscard]] QAction* MnuChartWindow() const { return ui_.MnuChartWindow; }
  [[nodiscard]] QAction* MnuReloadLimits() const { return ui_.MnuReloadLimits; }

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

  // What the chart window does when a record is shown: it stays (the
  // record was chosen on it, or by position) or centres the record, keeping
  // its zoom (an alarm chosen).
  enum class ChartFollows : std::uint8_t { Stays, Centred };
  // Every move to a record: the navigator stands on `record` and the views
  // show it, also when the navigator stood there already.
  void ShowRecordAt(int record, ChartFollows chart = ChartFollows::Stays);

  // State the commands share.
  [[nodiscard]] const RecordStore& Store() const { return store_; }
  [[nodiscard]] const std::string& CurrentFile() const { return currentFile_; }
  [[nodiscard]] const std::string& ImagePath() const { return config_.ImagePath(); }
  [[nodiscard]] int SelectedChannel() const { return view_->SelectedChannel(); }
  [[nodiscard]] const std::vector<std::string>& List3() const { return loader_.Selection(); }
  [[nodiscard]] const FrameLog& Text3() const { return text3_; }
  [[nodiscard]] const CaptureCanvas& Picture2() const;
  [[nodiscard]] const CaptureCommand& Capture() const { return *capture_; }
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

  // The controls and menus, set once while the window is built.
  struct Controls {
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
  };

  Controls ui_;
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
