#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "ui/classic_look.hpp"
#include "ui/dialogs.hpp"
#include "ui/form1.hpp"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  vornel::PrepareApplication();

  vornel::QtOpenFileDialog dialog;
  vornel::QtMessageBoxes messages;
  vornel::Form1 form(dialog, messages, QApplication::applicationDirPath());
  form.show();

  // Log paths on the command line open as one selection once the window shows.
  const QStringList paths = QApplication::arguments().mid(1);
  if (!paths.isEmpty()) {
    QTimer::singleShot(0, &form, [&form, paths] { form.OpenLogFiles(paths); });
  }
  return QApplication::exec();
}
