#pragma once

#include <QLineEdit>

namespace vornel {

// A read-only line that paints a text too long for it with its paths
// shortened ("…/random.kss"), never its words, so the reason stays in
// sight; the text itself stays whole.
class StatusLine final : public QLineEdit {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vornel
