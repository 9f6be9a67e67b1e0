/*
 * Reads the main window's two configuration files, each located through StandardAppPlaces from the
 * program folder, and keeps what they give for the window to query. ReadSettings and ReadLimits
 * are independent, and each call replaces the state it owns, so calling ReadLimits again reloads
 * the limits and their problems from scratch.
 */
#include "ui/main_window/form_config.hpp"

#include <utility>

#include "common/file_io.hpp"
#include "config/settings_file.hpp"
#include "ui/common/path_text.hpp"
#include "ui/main_window/app_places.hpp"

namespace vornel {

FormConfig::FormConfig(QString programFolder) : programFolder_(std::move(programFolder)) {
  // Trailing slashes are cut but a lone "/" is kept: "/opt/app//" becomes "/opt/app", while "/"
  // stays "/".
  while (programFolder_.size() > 1 && programFolder_.endsWith(QLatin1Char('/'))) {
    programFolder_.chop(1);
  }
}

void FormConfig::ReadSettings() {
  const AppPlaces places = StandardAppPlaces(programFolder_);
  Settings settings;
  // Set before the file is read, so the button shows when no conf.ini is found.
  settings.showCaptureButton = true;
  if (const QString settingsFile = SettingsFileIn(places); !settingsFile.isEmpty()) {
    ReadSettingsFile(PathFromUtf8(LocalPath(settingsFile)), settings);
  }
  // An empty IMAGE_PATH stands: captures then go to the working folder.
  imagePath_ = settings.imagePathGiven ? settings.imagePath : LocalPath(DefaultCaptureFolder(places)) + "/";
  showCaptureButton_ = settings.showCaptureButton;
  alarmCommand_ = settings.alarmCommand;
}

bool FormConfig::ReadLimits() {
  const QString limitsFile = FileIn(StandardAppPlaces(programFolder_), QStringLiteral("limits.ini"));
  // Without a limits.ini a default LimitsFile stands in, so earlier limits are dropped and no
  // problems are listed.
  const LimitsFile file =
      limitsFile.isEmpty() ? LimitsFile{} : ReadLimitsFile(PathFromUtf8(LocalPath(limitsFile)));
  limits_ = file.limits;
  limitsPath_ = limitsFile.isEmpty() ? std::string() : LocalPath(limitsFile);
  // Cleared first, so a reload does not keep the problems of the file read before.
  problems_.clear();
  for (const LimitsError& error : file.errors) {
    problems_ << ShownPath(DescribeLimitsError(error));
  }
  return !limitsFile.isEmpty();
}

QString FormConfig::LimitProblemsSummary() const {
  // Zero problems give an empty text and one gives that one; three give the first plus " (and 2
  // more)".
  if (problems_.size() <= 1) {
    return problems_.isEmpty() ? QString() : problems_.front();
  }
  return problems_.front() + QStringLiteral(" (and %1 more)").arg(problems_.size() - 1);
}

}  // namespace vornel
