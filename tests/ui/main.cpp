#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "ui/common/classic_look.hpp"
#include "ui/suites.hpp"

// ui_tests [SUITE [QtTest options]]: one suite, or all of them.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  vornel::PrepareApplication();
  // The window's remembered settings go to a folder of this run, never the user's.
  const QTemporaryDir settingsFolder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());

  struct Suite {
    const char* name;
    int (*run)(int, char**);
  };
  const std::vector<Suite> suites = {
      {"OpenCommand", RunOpenCommandTests},
      {"RecordView", RunRecordViewTests},
      {"Chart", RunChartTests},
      {"Exports", RunExportTests},
      {"Capture", RunCaptureTests},
      {"Startup", RunStartupTests},
      {"InfoWindow", RunInfoWindowTests},
      {"Pixels", RunPixelTests},
      {"CommaLocale", RunCommaLocaleTests},
      {"StoreAppend", RunStoreAppendTests},
      {"Places", RunPlacesTests},
      {"Tnc", RunTncTests},
      {"ChartWindow", RunChartWindowTests},
      {"WindowCommands", RunWindowCommandsTests},
  };
  if (argc > 1) {
    for (const Suite& suite : suites) {
      if (std::strcmp(argv[1], suite.name) == 0) {
        argv[1] = argv[0];
        return suite.run(argc - 1, argv + 1);
      }
    }
    return 2;
  }
  int failures = 0;
  for (const Suite& suite : suites) {
    failures += suite.run(1, argv);
  }
  return failures;
}
