#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;

namespace vornel {

// The Info window: title, version and date, the warranty disclaimer and a
// few credit lines. Modeless and without an owner; closing it destroys it.
class Info : public QDialog {
  Q_OBJECT

 public:
  explicit Info(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;  // title
  QGroupBox* Frame1 = nullptr;
  QLabel* Label2 = nullptr;   // version line
  QLabel* Image1 = nullptr;   // picture
  QLabel* Label11 = nullptr;  // disclaimer

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Form_Load();
  bool centred_ = false;
};

}  // namespace vornel
