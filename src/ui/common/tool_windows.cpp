/*
 * Keeps guarded pointers to the tool windows a main window opens, so CloseAll can close those
 * still alive. PlaceBeside computes where a window of a given size goes next to another, trying
 * right, left, below, then above.
 */
#include "ui/common/tool_windows.hpp"

#include <algorithm>
#include <utility>

namespace vornel {

void ToolWindows::Add(QWidget* window) {
  // Dead entries are dropped first, so the list never grows with them; a window already known is
  // not added twice.
  std::erase_if(windows_, [](const QPointer<QWidget>& known) { return known.isNull(); });
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
    windows_.emplace_back(window);
  }
}

void ToolWindows::CloseAll() {
  // A window deleted on close leaves its pointer null.
  for (const QPointer<QWidget>& window : std::exchange(windows_, {})) {
    if (!window.isNull()) {
      window->close();
    }
  }
}

QRect PlaceBeside(const QRect& anchor, QSize size, const QRect& screen) {
  size = size.boundedTo(screen.size());
  QRect placed(QPoint(0, 0), size);
  // With anchor right 499, width 300 and screen right 1919, 799 is less than 1919, so the window
  // starts at 500.
  if (anchor.right() + size.width() < screen.right()) {
    placed.moveTopLeft({anchor.right() + 1, anchor.top()});
  } else if (anchor.left() - size.width() >= screen.left()) {
    placed.moveTopLeft({anchor.left() - size.width(), anchor.top()});
  } else if (anchor.bottom() + size.height() < screen.bottom()) {
    placed.moveTopLeft({anchor.left(), anchor.bottom() + 1});
  } else if (anchor.top() - size.height() >= screen.top()) {
    placed.moveTopLeft({anchor.left(), anchor.top() - size.height()});
  } else {
    // No room anywhere: below, overlapping it as little as the screen allows.
    placed.moveTopLeft({anchor.left(), screen.bottom() - size.height() + 1});
  }
  // The size was bounded to the screen, so each clamp's upper end is never below its lower end.
  placed.moveLeft(std::clamp(placed.left(), screen.left(), screen.right() - size.width() + 1));
  placed.moveTop(std::clamp(placed.top(), screen.top(), screen.bottom() - size.height() + 1));
  return placed;
}

}  // namespace vornel
