#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace vornel {

// The top-level windows a main window opens for its tools (the chart
// window, the link status, ...): they close with it, so closing the main
// window leaves none of them behind, showing what no longer runs.
class ToolWindows {
 public:
  // `window` closes with the owner; a window closed or deleted before is
  // forgotten.
  void Add(QWidget* window);
  // Closes every window added that is still there.
  void CloseAll();

 private:
  std::vector<QPointer<QWidget>> windows_;
};

// Where a window of `size` goes beside `anchor` (a frame) on `screen` (the
// available part): right of it where there is room, else left, else below,
// else above; always wholly on the screen, shrunk to it when larger.
QRect PlaceBeside(const QRect& anchor, QSize size, const QRect& screen);

}  // namespace vornel
