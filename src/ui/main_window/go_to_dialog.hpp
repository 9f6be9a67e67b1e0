#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

namespace vornel {

struct GoToResult;

// "Go to record or time": asks for a record number, a UTC date and time or
// a pass.
// OK hands the text to `goTo`, which moves there and answers with an empty
// text, or with why it cannot: the dialog then shows that and stays open.
class GoToDialog final : public QDialog {
  Q_OBJECT

 public:
  GoToDialog(int recordCount, std::function<QString(const QString&)> goTo, QWidget* parent = nullptr);

  QLineEdit* Input = nullptr;
  QLabel* Message = nullptr;

  void accept() override;

 private:
  std::function<QString(const QString&)> goTo_;
};

// Why a go-to of `input` among `recordCount` records did not move, for the
// dialog to show; empty when it found its record.
QString GoToRefusal(const GoToResult& result, const QString& input, int recordCount);

// What a go-to that moved should still tell: a time outside the records
// and how far; empty otherwise.
QString GoToNote(const GoToResult& result, const QString& input);

}  // namespace vornel
