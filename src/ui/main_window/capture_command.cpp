#include "ui/main_window/capture_command.hpp"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "ui/common/form_look.hpp"
#include "ui/main_window/dialogs.hpp"

namespace vornel {

CaptureCommand::CaptureCommand(QWidget& client, std::vector<QWidget*> leftOut, MessageBoxes& messages,
                               QWidget& window)
    : QObject(&window), client_(client), leftOut_(std::move(leftOut)), messages_(messages), window_(window) {
  canvas_.visible = false;
}

void CaptureCommand::Capture(const std::string& imageFolder, const std::string& currentFile,
                             const std::vector<std::string>& logs) {
  if (currentFile.empty()) {
    emit status("no input file");
    return;
  }
  // Hiding a control with focus would pass focus on, and a line edit that
  // gets it selects its text: the focus is set aside instead.
  QWidget* const focused = QApplication::focusWidget();
  const bool focusHidden = std::find(leftOut_.begin(), leftOut_.end(), focused) != leftOut_.end();
  if (focusHidden) {
    focused->clearFocus();
  }
  for (QWidget* control : leftOut_) {
    control->hide();
  }
  // The window repaints without them before it is copied.
  QCoreApplication::processEvents();
  std::vector<std::string> inputs = logs;
  inputs.push_back(currentFile);
  const CapturePaths paths = CapturePathsFor(imageFolder, currentFile, inputs);
  const std::string error = SaveCapture(client_, canvas_, kFormBackground, paths.bitmap);
  for (QWidget* control : leftOut_) {
    control->show();
  }
  if (focusHidden) {
    focused->setFocus(Qt::OtherFocusReason);
  }
  if (!error.empty()) {
    emit status(paths.bitmap + " could not be saved: " + error);
    return;
  }
  emit status(paths.bitmap + " saved");
  // Without the converter (most systems but Windows) the PNG is written
  // here; the box comes only when that fails too.
  if (!StartConverter(paths.bitmap) && !SavePictureAsPng(canvas_, paths.picture).empty()) {
    messages_.Show(&window_, QStringLiteral("nconvert.exe not found"), QStringLiteral("Error"),
                   QMessageBox::Information);
    return;
  }
  emit status(paths.picture + " converted and saved");
}

}  // namespace vornel
