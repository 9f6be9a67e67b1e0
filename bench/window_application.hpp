#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QtGlobal>
#include <cstdio>

#include "ui/common/classic_look.hpp"
#include "ui/main_window/dialogs.hpp"

namespace vornel::bench {

// The application of a window benchmark, prepared as the window's own
// program prepares it, on the offscreen platform unless QT_QPA_PLATFORM
// names another.
class WindowApplication {
 public:
  WindowApplication(int& argc, char** argv) : application_(argc, argv) { PrepareApplication(); }

 private:
  struct OffscreenUnlessSet {
    OffscreenUnlessSet() {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
      }
    }
  };

  OffscreenUnlessSet platform_;  // before the application reads it
  QApplication application_;
};

// Message boxes a benchmark never waits for: their texts go to stderr.
class PrintedMessages final : public MessageBoxes {
 public:
  void Show(QWidget* /*parent*/, const QString& text, const QString& /*title*/,
            QMessageBox::Icon /*icon*/) override {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
};

// The same, silent.
class NoMessages final : public MessageBoxes {
 public:
  void Show(QWidget* /*parent*/, const QString& /*text*/, const QString& /*title*/,
            QMessageBox::Icon /*icon*/) override {}
};

}  // namespace vornel::bench
