#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

namespace vornel {

// "Go to record or time": asks for a record number or a UTC date and time.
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

}  // namespace vornel
