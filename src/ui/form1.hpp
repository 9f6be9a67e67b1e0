#pragma once

#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/beacon_layout.hpp"
#include "decoding/kiss_decoder.hpp"
#include "ui/info.hpp"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace vornel {

class MessageBoxes;
class MSChart;
class OpenFileDialog;

// The record navigator: a scroll bar from 1 whose maximum follows the
// record count. With no records its maximum is 0, below its minimum; the
// bar itself cannot hold that range, so the count is kept beside it.
class RecordNavigator : public QScrollBar {
  Q_OBJECT

 public:
  explicit RecordNavigator(QWidget* parent = nullptr);
  // Sets the maximum without firing a change; the position moves down to a
  // maximum of at least 1 that lies below it.
  void SetMax(int maximum);
  [[nodiscard]] int Max() const { return max_; }

 private:
  int max_ = 1;
};

// The frame log: one line per beacon frame, kept for the whole run and read
// by nobody. Stored in fixed-size blocks, so appending stays cheap however
// long it grows.
class FrameLog {
 public:
  void Append(std::string_view line);
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::string Text() const;

 private:
  std::vector<std::string> blocks_;
  std::size_t size_ = 0;
};

// The hidden capture canvas: laid over the client area by the resize
// handler; the capture copies the window into its image.
struct CaptureCanvas {
  QRect geometry;
  bool visible = true;
  QImage image;
};

// The main window. The controls keep their form names and the handlers are
// named after control and event (Option1_Click, HScroll1_Change).
class Form1 : public QMainWindow, public DecoderListener {
  Q_OBJECT

 public:
  // `programFolder` is where "conf.ini" is read from and the default
  // capture folder.
  Form1(OpenFileDialog& dialog, MessageBoxes& messages, const QString& programFolder,
        QWidget* parent = nullptr);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;
  Form1(Form1&&) = delete;
  Form1& operator=(Form1&&) = delete;
  ~Form1() override;

  // Controls. Label2[0] is null: channel 0 has no unit label. The controls of
  // channel 6 exist, hidden.
  std::array<QRadioButton*, kChannelCount> Option1{};
  std::array<QLineEdit*, kChannelCount> Text1{};
  std::array<QLabel*, kChannelCount> Label2{};
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QLabel* Label1 = nullptr;  // route
  QLabel* Label3 = nullptr;  // on-board clock time
  QLabel* Label4 = nullptr;  // "OBC Time"
  QLabel* Label5 = nullptr;  // "RX Time"
  QLabel* Label6 = nullptr;  // reception time
  MSChart* MSChart1 = nullptr;
  QCheckBox* Check1 = nullptr;
  QPushButton* Command1 = nullptr;
  QLineEdit* Text2 = nullptr;  // record position
  QLineEdit* Text4 = nullptr;  // status line
  RecordNavigator* HScroll1 = nullptr;

  // Menus.
  QMenu* MnuFile = nullptr;
  QAction* MenuFileOpen = nullptr;
  QAction* MenuFileExit = nullptr;
  QMenu* MnuSettings = nullptr;
  QAction* WriteCSVFile = nullptr;
  QAction* WriteTLMFile = nullptr;
  QAction* MnuInfo = nullptr;

  // Handlers.
  void Form_Load();
  void Form_Resize();
  void MenuFileOpen_Click();
  void MenuFileExit_Click();
  void WriteCSVFile_Click();
  void WriteTLMFile_Click();
  void MnuInfo_Click();
  void Option1_Click(int index);
  void HScroll1_Change();
  void Check1_Click();
  void Command1_Click();
  void ShowRecord();
  void DrawChart(int channel);
  void InitChannels();

  // Opens `paths` as "Open Kissfile" does with that selection (command
  // line, dropped files).
  void OpenLogFiles(const QStringList& paths);

  // State the commands share.
  [[nodiscard]] const KissDecoder& Decoder() const { return decoder_; }
  [[nodiscard]] const std::string& CurrentFile() const { return currentFile_; }
  [[nodiscard]] const std::string& ImagePath() const { return imagePath_; }
  [[nodiscard]] int SelectedChannel() const { return selectedChannel_; }
  [[nodiscard]] const std::vector<std::string>& List3() const { return list3_; }
  [[nodiscard]] const FrameLog& Text3() const { return text3_; }
  [[nodiscard]] const CaptureCanvas& Picture2() const { return picture2_; }
  [[nodiscard]] bool BatchRunning() const { return batchRunning_; }
  [[nodiscard]] Info* InfoWindow() const { return info_; }

  // DecoderListener.
  void SetBusy(bool busy) override;
  void AppendFrameLog(std::string_view line) override;
  void ShowOpenError(std::string_view title, std::string_view text) override;
  void ReportReadError(std::string_view text) override;
  void FileDecoded() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  bool RefuseDuringBatch();
  void ResetForOpen();
  void FillList3(const QString& selection);
  void DecodeList3();
  void ClearRecordView();
  [[nodiscard]] std::string ObcDateText(const CivilDateTime& value) const;
  [[nodiscard]] std::array<std::string, kChannelCount> ChannelNames() const;
  [[nodiscard]] std::array<std::string, kChannelCount> ChannelUnits() const;
  [[nodiscard]] std::array<std::string, kChannelCount> ValueTexts() const;
  void SetStatus(const std::string& text);

  OpenFileDialog& dialog_;
  MessageBoxes& messages_;
  QString programFolder_;
  KissDecoder decoder_;
  std::string decimalSeparator_;
  QString timeFormat_;
  std::string currentFile_;
  std::string imagePath_;
  int selectedChannel_ = 0;
  std::vector<std::string> list3_;
  FrameLog text3_;
  CaptureCanvas picture2_;
  QPointer<Info> info_;
  QTimer dropTimer_;
  QStringList droppedPaths_;
  bool batchRunning_ = false;
  bool exitRequested_ = false;
  bool centred_ = false;
  QFont text2Font_;  // the position field's font before it is fitted to a text
  int busyDepth_ = 0;
};

}  // namespace vornel
