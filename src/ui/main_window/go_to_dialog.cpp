/*
 * Builds the go-to dialog and turns go-to results into the texts the user sees. The dialog itself
 * moves nowhere: accept hands the typed text to the goTo callback and closes only when it answers
 * with an empty text. GoToRefusal and GoToNote map a GoToResult to the refusal shown in the dialog
 * or to the note after a move.
 */
#include "ui/main_window/go_to_dialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

#include "analysis/go_to.hpp"
#include "analysis/passes.hpp"

namespace vornel {

GoToDialog::GoToDialog(int recordCount, std::function<QString(const QString&)> goTo, QWidget* parent)
    : QDialog(parent), goTo_(std::move(goTo)) {
  setWindowTitle(QStringLiteral("Go to record or time"));
  auto* layout = new QVBoxLayout(this);
  // recordCount only fills the range in the prompt; the dialog does no checking of its own.
  auto* prompt = new QLabel(QStringLiteral("A record number (1 to %1),\n"
                                           "a UTC date and time (YYYY-MM-DD hh:mm:ss, YYYY-MM-DD hh:mm\n"
                                           "or YYYY-MM-DD), or a pass (pass 1, pass 2, ...):")
                                .arg(recordCount),
                            this);
  Input = new QLineEdit(this);
  prompt->setBuddy(Input);
  Message = new QLabel(this);
  Message->setWordWrap(true);
  Message->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK goes through the overridden accept, so the callback runs before any close; Cancel closes
  // without calling it.
  connect(buttons, &QDialogButtonBox::accepted, this, &GoToDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &GoToDialog::reject);
  layout->addWidget(prompt);
  layout->addWidget(Input);
  layout->addWidget(Message);
  layout->addWidget(buttons);
  // The dialog grows to show a message.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // With the fixed-size constraint the dialog grows to show the message; pinning its width to the
  // prompt's makes long messages wrap instead of widening the dialog.
  Message->setFixedWidth(prompt->sizeHint().width());
}

void GoToDialog::accept() {
  const QString problem = goTo_(Input->text());
  if (problem.isEmpty()) {
    QDialog::accept();
    return;
  }
  Message->setText(problem);
  Message->show();
  // Selecting the rejected text lets the user type over it at once.
  Input->selectAll();
  Input->setFocus();
}

QString GoToRefusal(const GoToResult& result, const QString& input, int recordCount) {
  switch (result.outcome) {
    case GoToResult::Outcome::Found:
      return {};
    case GoToResult::Outcome::NotRecordOrTime:
      return QStringLiteral(
                 "\"%1\" is not a record number, a UTC date and time "
                 "(YYYY-MM-DD hh:mm:ss, YYYY-MM-DD hh:mm or YYYY-MM-DD) or a pass (pass N).")
          .arg(input.trimmed());
    case GoToResult::Outcome::RecordOutOfRange:
      // With no records, each range outcome breaks out of the switch to the closing "No records
      // are loaded." text.
      if (recordCount == 0) {
        break;
      }
      return QStringLiteral("There is no record %1: the records are 1 to %2.")
          .arg(input.trimmed())
          .arg(recordCount);
    case GoToResult::Outcome::NoTimedRecord:
      if (recordCount == 0) {
        break;
      }
      return QStringLiteral("No record has a reception time.");
    case GoToResult::Outcome::PassOutOfRange:
      if (recordCount == 0) {
        break;
      }
      // Here result.record carries the number of passes: 0 means no timed record, and asking for
      // pass 5 when it is 3 reads "the passes are 1 to 3".
      return result.record == 0
                 ? QStringLiteral("There is no pass %1: no record has a reception time.").arg(result.pass)
                 : QStringLiteral("There is no pass %1: the passes are 1 to %2.")
                       .arg(result.pass)
                       .arg(result.record);
  }
  return QStringLiteral("No records are loaded.");
}

QString GoToNote(const GoToResult& result, const QString& input) {
  // Only a found record whose time lay outside the records gets a note.
  if (result.outcome != GoToResult::Outcome::Found || result.outsideMillis == 0) {
    return {};
  }
  // The sign gives the side: -90000 reads "before the first record", +90000 "after the last
  // record".
  const bool before = result.outsideMillis < 0;
  return QStringLiteral("%1 lies %2 %3 the %4 record: showing the nearest, #%5.")
      .arg(input.trimmed(), QString::fromStdString(DistanceText(static_cast<double>(result.outsideMillis))),
           before ? QStringLiteral("before") : QStringLiteral("after"),
           before ? QStringLiteral("first") : QStringLiteral("last"))
      .arg(result.record);
}

}  // namespace vornel
