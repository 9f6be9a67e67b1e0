#pragma once

// What the main window reads from its configuration files, each found
// beside the program first, then in the configuration folders (AppPlaces):
// conf.ini (where captures go, whether the capture button shows) and
// limits.ini (the channels' limits and the problems of its lines).

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "config/limits_file.hpp"

namespace vornel {

class FormConfig {
 public:
  // `programFolder`: where the files are looked for first.
  explicit FormConfig(QString programFolder);

  // conf.ini.
  void ReadSettings();
  [[nodiscard]] const std::string& ImagePath() const { return imagePath_; }
  [[nodiscard]] bool ShowCaptureButton() const { return showCaptureButton_; }
  // The alarm program and its fixed arguments (ALARM_COMMAND); empty: none.
  [[nodiscard]] const std::vector<std::string>& AlarmCommand() const { return alarmCommand_; }

  // limits.ini; false where there is none (then there are no limits).
  bool ReadLimits();
  [[nodiscard]] const LimitsTable& Limits() const { return limits_; }
  // The limits.ini read, as the user reads paths; empty where there is none.
  [[nodiscard]] const std::string& LimitsPath() const { return limitsPath_; }
  // The problems of its lines, one a line; empty when there are none.
  [[nodiscard]] QString LimitProblems() const { return problems_.join(QLatin1Char('\n')); }
  // The status line's text of the problems: the first, and how many more.
  [[nodiscard]] QString LimitProblemsSummary() const;

 private:
  QString programFolder_;
  std::string imagePath_;
  bool showCaptureButton_ = true;
  std::vector<std::string> alarmCommand_;
  LimitsTable limits_{};
  std::string limitsPath_;
  QStringList problems_;
};

}  // namespace vornel
