#pragma once

#include <QSettings>
#include <QString>

#include "config/gap_default.hpp"

namespace vornel {

// Where the window remembers the user's choices (the platform's usual place,
// not conf.ini): the duplicate filter, the TNC link, the chart window.
QSettings WindowSettings();

// The duplicate filter as the window remembers it (QSettings, "vornel").
struct DuplicateSettings {
  static constexpr int kDefaultMinutes = 10;
  static constexpr int kLongestMinutes = 24 * 60;

  bool drop = false;
  int windowMinutes = kDefaultMinutes;
};

// The remembered settings; a value that cannot be read gives its default
// and a message naming the settings file, the key and the value in `error`.
DuplicateSettings ReadDuplicateSettings(QString* error = nullptr);
void WriteDuplicateSettings(const DuplicateSettings& settings);

// The gap threshold in minutes: records further apart break the chart
// window's lines and belong to different passes. The chart window sets it;
// it is read also while that window is closed.
struct GapSetting {
  static constexpr double kDefaultMinutes = static_cast<double>(kDefaultGapMinutes);
  static constexpr double kShortestMinutes = 0.1;
  static constexpr double kLongestMinutes = 100000.0;
};

// The remembered gap; one that cannot be read gives the default and a
// message naming the settings file, the key and the value in `error`.
double ReadGapMinutes(QString* error = nullptr);
void WriteGapMinutes(double minutes);

}  // namespace vornel
