#include "ui/common/tool_windows.hpp"

#include <algorithm>
#include <utility>

namespace vornel {

void ToolWindows::Add(QWidget* window) {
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

}  // namespace vornel
