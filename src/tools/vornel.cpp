#include <QApplication>
#include <QStringList>

#include "store/record_store.hpp"
#include "ui/common/classic_look.hpp"
#include "ui/main_window/dialogs.hpp"
#include "ui/main_window/form1.hpp"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  vornel::PrepareApplication();

  // The application's records: every producer appends here, the window's
  // views observe them.
  vornel::RecordStore store;
  vornel::QtOpenFileDialog dialog;
  vornel::QtMessageBoxes messages;
  vornel::Form1 form(store, dialog, messages, QApplication::applicationDirPath());
  form.show();

  // Log paths on the command line open as one selection, decoded while the
  // window is already up.
  form.OpenLogFiles(QApplication::arguments().mid(1));
  return QApplication::exec();
}
