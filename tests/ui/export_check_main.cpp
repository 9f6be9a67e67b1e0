// ui_export_check LOG: the main window on the offscreen platform opens LOG
// and writes its CSV export beside it, as a user would from the menu. Prints
// the status line; exits 0 when the export was written. The arm64 test runs
// it under qemu and compares the file with the amd64 build's.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "ui/common/classic_look.hpp"
#include "ui/ui_test_support.hpp"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("Usage: ui_export_check LOG\n", stderr);
    return 2;
  }
  vornel::PrepareApplication();
  const QTemporaryDir settingsFolder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());

  vornel::testing::TestWindow window;
  window.Open(QStringList{QString::fromLocal8Bit(argv[1])});
  window.form->WriteCSVFile()->trigger();
  const QString status = window.form->Text4()->text();
  std::printf("%s\n", status.toLocal8Bit().constData());
  return status.endsWith(QStringLiteral(" has been written")) ? 0 : 1;
}
