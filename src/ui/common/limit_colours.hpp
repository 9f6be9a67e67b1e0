#pragma once

#include <QColor>

#include "config/limits_file.hpp"

namespace vornel {

// The colours of values outside their limits, in the chart window and the
// main window's value fields alike.
inline QColor WarningColour() { return {214, 150, 0}; }
inline QColor CriticalColour() { return {220, 0, 0}; }

// Text in a warning: a darker amber, readable at 4.5:1 and more on white and
// on the selected channel's light yellow (the bright one is for drawings).
inline QColor WarningTextColour() { return {156, 100, 0}; }

// An alarm back inside its limits but not yet for the whole gap: a dark
// green, readable at 4.5:1 and more on white and on light yellow.
inline QColor ReturningTextColour() { return {0, 115, 55}; }

// The drawing colour for a level; `normal` where the value lies inside.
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

// The text colour for a level (values, the alarm list, the alarm count).
inline QColor LevelTextColour(LimitLevel level, const QColor& normal) {
  return level == LimitLevel::Warning ? WarningTextColour() : LevelColour(level, normal);
}

}  // namespace vornel
