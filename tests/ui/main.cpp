#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>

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

  std::vector<vornel::testing::Suite> suites = vornel::testing::Suites();
  // By name: the order the files register in is the linker's.
  std::sort(suites.begin(), suites.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  if (argc > 1) {
    for (const vornel::testing::Suite& suite : suites) {
      if (argv[1] == suite.name) {
        argv[1] = argv[0];
        return suite.run(argc - 1, argv + 1);
      }
    }
    return 2;
  }
  int failures = 0;
  for (const vornel::testing::Suite& suite : suites) {
    failures += suite.run(1, argv);
  }
  return failures;
}
