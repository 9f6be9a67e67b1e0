/*
 * Shows Qt's own, non-native open dialog for the three log commands and turns the choice into an
 * OpenDialogResult. One file gives a single path; several give a folder plus names relative to it.
 * The result is marked TooLong when the buffer it would need exceeds kFileNameBufferSize. Message
 * boxes fall back to the application's display name when the title is empty.
 */
#include "ui/main_window/dialogs.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

namespace vornel {
namespace {

// Accepts typed names of files that do not exist (the reader then reports
// them); a typed folder is still opened as usual.
class LenientFileDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    for (const QString& file : files) {
      // A folder anywhere in the selection goes through QFileDialog::accept, which opens that
      // folder instead of closing the dialog.
      if (QFileInfo(file).isDir()) {
        QFileDialog::accept();
        return;
      }
    }
    if (files.isEmpty()) {
      QFileDialog::accept();
      return;
    }
    // Calling QDialog::accept directly closes the dialog with the typed names, even where no such
    // file exists.
    QDialog::accept();  // NOLINT(bugprone-parent-virtual-call): skips the existence test
  }
};

}  // namespace

// One terminator is counted per string, plus a final one. For example, folder "C:\l" (4) with
// names "a.kss" and "b.kss" (5 each) gives 5 + 6 + 6 + 1 = 18. A lone path of 10 characters gives
// 11.
qsizetype SelectionBufferLength(const OpenDialogResult& result) {
  if (result.names.isEmpty()) {
    return result.path.size() + 1;
  }
  qsizetype length = result.folder.size() + 1;
  for (const QString& name : result.names) {
    length += name.size() + 1;
  }
  return length + 1;
}

OpenDialogResult SelectionFromPaths(const QStringList& paths) {
  OpenDialogResult result;
  if (paths.isEmpty()) {
    return result;
  }
  if (paths.size() == 1) {
    result.path = paths.front();
  } else {
    // The first path's folder is the base for all names, so a file in another folder gets a
    // relative name such as "../x.kss".
    const QDir folder = QFileInfo(paths.front()).absoluteDir();
    result.folder = folder.path();
    for (const QString& path : paths) {
      result.names << folder.relativeFilePath(path);
    }
  }
  result.kind = SelectionBufferLength(result) > kFileNameBufferSize ? OpenDialogResult::Kind::TooLong
                                                                    : OpenDialogResult::Kind::Selected;
  return result;
}

namespace {

// The multi-select dialog titled `title` (empty: the dialog's own) with
// `filters` before "All Files (*.*)", the first in force.
OpenDialogResult ShowOpenDialog(QWidget* parent, QStringList filters, const QString& title,
                                const QString& folder) {
  LenientFileDialog dialog(parent);
  if (!folder.isEmpty()) {
    dialog.setDirectory(folder);
  }
  if (!title.isEmpty()) {
    dialog.setWindowTitle(title);
  }
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  const QString allFiles = QStringLiteral("All Files (*.*)");
  // The first given filter is remembered here because "All Files" is appended next, and the first
  // filter is the one selected at the end.
  const QString first = filters.front();
  filters << allFiles;
  dialog.setNameFilters(filters);
  // "*.*" would hide names without a dot; the filter keeps its text and
  // lists every file. The dialog has set its own pattern when this runs.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, allFiles](const QString& filter) {
                     if (filter != allFiles) {
                       return;
                     }
                     // The dialog's internal file system model is found by type; if there is none,
                     // the pattern stays as the dialog set it.
                     if (auto* model = dialog.findChild<QFileSystemModel*>(); model != nullptr) {
                       model->setNameFilters({QStringLiteral("*")});
                     }
                   });
  dialog.selectNameFilter(first);
  if (dialog.exec() != QDialog::Accepted) {
    return {OpenDialogResult::Kind::Cancelled, {}};
  }
  QStringList paths;
  for (const QString& file : dialog.selectedFiles()) {
    paths << QFileInfo(file).absoluteFilePath();
  }
  // An accepted dialog with nothing selected is reported the same way as a cancel.
  if (paths.isEmpty()) {
    return {OpenDialogResult::Kind::Cancelled, {}};
  }
  return SelectionFromPaths(paths);
}

}  // namespace

OpenDialogResult QtOpenFileDialog::Show(QWidget* parent, const QString& title) {
  return ShowOpenDialog(parent, {"Log Files (*.kss)", "Text Files (*.txt)"}, title, StartFolder());
}

OpenDialogResult QtOpenFileDialog::ShowServerLogs(QWidget* parent) {
  return ShowOpenDialog(parent, {"Server Logs (*.csv *.json)"}, {}, StartFolder());
}

OpenDialogResult QtOpenFileDialog::ShowAddLogs(QWidget* parent) {
  return ShowOpenDialog(parent,
                        {"Logs (*.kss *.csv *.json *.txt)", "Log Files (*.kss)", "Server Logs (*.csv *.json)",
                         "Text Files (*.txt)"},
                        QStringLiteral("Add Kissfile"), StartFolder());
}

void QtMessageBoxes::Show(QWidget* parent, const QString& text, const QString& title,
                          QMessageBox::Icon icon) {
  // Only an OK button is offered, and exec blocks until the user closes the box.
  QMessageBox box(icon, title.isEmpty() ? QApplication::applicationDisplayName() : title, text,
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace vornel
