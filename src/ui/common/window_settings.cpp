/*
 * Reads and writes the window's remembered choices in a QSettings store named "vornel": the
 * duplicate filter's drop flag and window length, and the chart window's gap threshold. Each read
 * opens a store through WindowSettings and parses each stored value as trimmed text. Any value it
 * cannot accept falls back to the default, and a message for each bad key goes into the caller's
 * error string when one is given. Writes store the values as given, with no range check.
 */
#include "ui/common/window_settings.hpp"

#include <QSettings>

namespace vornel {
namespace {

const QString kDropKey = QStringLiteral("duplicates/drop");
const QString kWindowKey = QStringLiteral("duplicates/windowMinutes");
const QString kGapKey = QStringLiteral("ChartWindow/gapMinutes");

}  // namespace

// Each call builds a new QSettings with the same organisation and application name, so reads and
// writes made through separate calls meet in the same store.
QSettings WindowSettings() { return QSettings(QStringLiteral("vornel"), QStringLiteral("vornel")); }

DuplicateSettings ReadDuplicateSettings(QString* error) {
  DuplicateSettings settings;
  const QSettings stored = WindowSettings();
  QStringList problems;
  // Accepts "true"/"1" and "false"/"0" in any case and with spaces around them. An absent key
  // leaves false with no message, while " Yes " becomes "yes", keeps false and adds a message.
  if (const QVariant drop = stored.value(kDropKey); drop.isValid()) {
    const QString text = drop.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
      settings.drop = true;
    } else if (text != QLatin1String("false") && text != QLatin1String("0")) {
      problems << QStringLiteral("%1 \"%2\" is not true or false, false used").arg(kDropKey, drop.toString());
    }
  }
  if (const QVariant minutes = stored.value(kWindowKey); minutes.isValid()) {
    bool number = false;
    // Only a whole number from 1 to 1440 (24 * 60) is taken. "0", "1441" or "10.5" (toInt fails on
    // it) keep the default of 10 and add a message.
    const int value = minutes.toString().trimmed().toInt(&number);
    if (number && value >= 1 && value <= DuplicateSettings::kLongestMinutes) {
      settings.windowMinutes = value;
    } else {
      problems << QStringLiteral("%1 \"%2\" is not a whole number of minutes from 1 to %3, %4 used")
                      .arg(kWindowKey, minutes.toString())
                      .arg(DuplicateSettings::kLongestMinutes)
                      .arg(DuplicateSettings::kDefaultMinutes);
    }
  }
  // Problems from both keys end up in one message after the settings file's name, joined by "; ".
  // With no problems, `error` is left untouched.
  if (error != nullptr && !problems.isEmpty()) {
    *error = stored.fileName() + QStringLiteral(": ") + problems.join(QStringLiteral("; "));
  }
  return settings;
}

void WriteDuplicateSettings(const DuplicateSettings& settings) {
  QSettings stored = WindowSettings();
  stored.setValue(kDropKey, settings.drop);
  stored.setValue(kWindowKey, settings.windowMinutes);
}

double ReadGapMinutes(QString* error) {
  const QSettings stored = WindowSettings();
  const QVariant value = stored.value(kGapKey);
  // An absent key is not an error: the default comes back and `error` is left as it was.
  if (!value.isValid()) {
    return GapSetting::kDefaultMinutes;
  }
  bool number = false;
  // "2.5" is taken, while "abc", or "0.05" (below the shortest of 0.1), gives the default and a
  // message.
  const double minutes = value.toString().trimmed().toDouble(&number);
  if (number && minutes >= GapSetting::kShortestMinutes && minutes <= GapSetting::kLongestMinutes) {
    return minutes;
  }
  if (error != nullptr) {
    *error =
        stored.fileName() + QStringLiteral(": %1 \"%2\" is not a number of minutes from %3 to %4, %5 used")
                                .arg(kGapKey, value.toString())
                                .arg(GapSetting::kShortestMinutes)
                                .arg(GapSetting::kLongestMinutes)
                                .arg(GapSetting::kDefaultMinutes);
  }
  return GapSetting::kDefaultMinutes;
}

// Stores `minutes` without a range check; ReadGapMinutes applies the range on the next read.
void WriteGapMinutes(double minutes) { WindowSettings().setValue(kGapKey, minutes); }

}  // namespace vornel
