#pragma once

#include <QApplication>
#include <QtGlobal>

#include "ui/classic_look.hpp"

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

}  // namespace vornel::bench
