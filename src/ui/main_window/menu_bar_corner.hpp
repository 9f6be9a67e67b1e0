#pragma once

#include <QSize>
#include <QWidget>

namespace vornel {

// The menu bar's right corner: the link state and the alarm count. The menu
// bar places a corner widget by its size hint, once, so the hint is the
// fixed width the corner has, whatever the texts inside show.
class MenuBarCorner final : public QWidget {
 public:
  MenuBarCorner(int width, QWidget* parent) : QWidget(parent) { setFixedWidth(width); }

  [[nodiscard]] QSize sizeHint() const override { return {width(), QWidget::sizeHint().height()}; }
};

}  // namespace vornel
