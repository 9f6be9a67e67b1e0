#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace vornel {

// Characters of the file-name buffer behind the open dialog. A selection
// whose text, with its closing NULs, does not fit is refused as too long.
inline constexpr int kFileNameBufferSize = 2048;

// What the open dialog hands back: one full path, or the folder followed by
// the chosen names, each piece separated by a NUL character.
struct OpenDialogResult {
  enum class Kind { Selected, Cancelled, TooLong };
  Kind kind = Kind::Cancelled;
  QString text;
};

// The selection text for `paths` (absolute paths of one folder), or TooLong
// where it would overflow the file-name buffer: a single path needs one
// closing NUL, a list of names two.
OpenDialogResult SelectionFromPaths(const QStringList& paths);

// The file-open dialog of "Open Kissfile", behind an interface so the open
// command can be driven without a real dialog.
class OpenFileDialog {
 public:
  OpenFileDialog() = default;
  OpenFileDialog(const OpenFileDialog&) = delete;
  OpenFileDialog& operator=(const OpenFileDialog&) = delete;
  OpenFileDialog(OpenFileDialog&&) = delete;
  OpenFileDialog& operator=(OpenFileDialog&&) = delete;
  virtual ~OpenFileDialog() = default;

  virtual OpenDialogResult Show(QWidget* parent) = 0;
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
  OpenDialogResult Show(QWidget* parent) override;
};

class QtMessageBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon) override;
};

}  // namespace vornel
