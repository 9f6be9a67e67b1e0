#pragma once

#include <QColor>

#include "config/limits_file.hpp"

namespace vornel {

// The colours of values outside their limits, in the chart window and the
// main window's value fields alike.
inline QColor WarningColour() { return {214, 150, 0}; }
inline QColor CriticalColour() { return {220, 0, 0}; }

// The text colour for a level; `normal` where the value lies inside.
inline QColor LevelColour(LimitLevel level, const QColor& normal) {
  switch (level) {
    case LimitLevel::Warning:
      return WarningColour();
    case LimitLevel::Critical:
      return CriticalColour();
    case LimitLevel::Normal:
      break;
  }
  return normal;
}

}  // namespace vornel
