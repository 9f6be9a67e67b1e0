#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "ui/main_window/capture.hpp"

class QWidget;

namespace vornel {

class MessageBoxes;

// The capture button's command: the window's client area as a bitmap
// named after the log, without the controls left out of the picture, then
// converted by the picture converter beside it, or written as a PNG here
// where the converter cannot be started.
class CaptureCommand final : public QObject {
  Q_OBJECT

 public:
  // `client` is captured; `leftOut` are hidden while it is; message boxes
  // stand over `window`.
  CaptureCommand(QWidget& client, std::vector<QWidget*> leftOut, MessageBoxes& messages, QWidget& window);

  // Captures into `imageFolder` for the log `currentFile`, never over one
  // of `logs` (CapturePathsFor).
  void Capture(const std::string& imageFolder, const std::string& currentFile,
               const std::vector<std::string>& logs);

  // Laid over the client area by the window's resize handler.
  [[nodiscard]] CaptureCanvas& Canvas() { return canvas_; }
  [[nodiscard]] const CaptureCanvas& Canvas() const { return canvas_; }

 signals:
  void status(const std::string& text);

 private:
  QWidget& client_;
  std::vector<QWidget*> leftOut_;
  MessageBoxes& messages_;
  QWidget& window_;
  CaptureCanvas canvas_;
};

}  // namespace vornel
