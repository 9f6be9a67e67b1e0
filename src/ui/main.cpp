#include <QApplication>
#include <QStringList>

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

  // Log paths on the command line open as one selection; the batch lets the
  // window paint before each file.
  form.OpenLogFiles(QApplication::arguments().mid(1));
  return QApplication::exec();
}
