#pragma once

#include <QSettings>
#include <QString>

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

}  // namespace vornel
