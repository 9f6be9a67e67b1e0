#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <utility>

class QWidget;

namespace vornel {

// Characters of the file-name buffer behind the open dialog. A selection
// that does not fit is refused as too long: in the buffer one file is its
// full path and a NUL, several files are their folder and each name, every
// piece followed by a NUL, and one NUL more at the end.
inline constexpr int kFileNameBufferSize = 2048;

// What the open dialog hands back: one file's full path, or the folder of
// several files and their names in it.
struct OpenDialogResult {
  enum class Kind { Selected, Cancelled, TooLong };

  OpenDialogResult() = default;
  // One file (or none).
  OpenDialogResult(Kind outcome, QString filePath) : kind(outcome), path(std::move(filePath)) {}
  // Several files of one folder.
  OpenDialogResult(Kind outcome, QString commonFolder, QStringList namesInFolder)
      : kind(outcome), folder(std::move(commonFolder)), names(std::move(namesInFolder)) {}

  Kind kind = Kind::Cancelled;
  QString path;       // one file; empty when there are several
  QString folder;     // several files: their folder
  QStringList names;  // several files: their names in the folder
};

// Characters `result`'s selection takes in the file-name buffer.
qsizetype SelectionBufferLength(const OpenDialogResult& result);

// The selection of `paths` (absolute paths of one folder), or TooLong where
// it would overflow the file-name buffer.
OpenDialogResult SelectionFromPaths(const QStringList& paths);

// The file-open dialog of "Open Kissfile" and "Add Kissfile", behind an
// interface so the commands can be driven without a real dialog.
class OpenFileDialog {
 public:
  OpenFileDialog() = default;
  OpenFileDialog(const OpenFileDialog&) = delete;
  OpenFileDialog& operator=(const OpenFileDialog&) = delete;
  OpenFileDialog(OpenFileDialog&&) = delete;
  OpenFileDialog& operator=(OpenFileDialog&&) = delete;
  virtual ~OpenFileDialog() = default;

  // `title` names the command; empty: the dialog's own ("Open").
  virtual OpenDialogResult Show(QWidget* parent, const QString& title) = 0;
  // The same for "Open Serverlog", whose files are a server's CSV and JSON.
  virtual OpenDialogResult ShowServerLogs(QWidget* parent) { return Show(parent, {}); }
  // The same for "Add Kissfile", which reads every kind of log.
  virtual OpenDialogResult ShowAddLogs(QWidget* parent) {
    return Show(parent, QStringLiteral("Add Kissfile"));
  }

  // The folder the dialogs open in (the last log's); empty: their own choice.
  void SetStartFolder(const QString& folder) { startFolder_ = folder; }
  [[nodiscard]] const QString& StartFolder() const { return startFolder_; }

 private:
  QString startFolder_;
};

// Message boxes with an OK button, behind an interface so tests can see
// them without blocking.
class MessageBoxes {
 public:
  MessageBoxes() = default;
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;
  MessageBoxes(MessageBoxes&&) = delete;
  MessageBoxes& operator=(MessageBoxes&&) = delete;
  virtual ~MessageBoxes() = default;

  // An empty title stands for the program's own name.
  virtual void Show(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon) = 0;
};

// The real multi-select dialog: "Log Files (*.kss)" first, typed names of
// files that do not exist are accepted (the reader reports them).
class QtOpenFileDialog final : public OpenFileDialog {
 public:
  OpenDialogResult Show(QWidget* parent, const QString& title) override;
  // "Server Logs (*.csv *.json)" first.
  OpenDialogResult ShowServerLogs(QWidget* parent) override;
  // "Logs (*.kss *.csv *.json *.txt)" first, then each kind.
  OpenDialogResult ShowAddLogs(QWidget* parent) override;
};

class QtMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon) override;
};

}  // namespace vornel
