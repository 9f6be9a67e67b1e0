#pragma once

// The program an operator has started on each live alarm event (conf.ini's
// ALARM_COMMAND, vornel-live's --alarm-command). It runs beside us: nothing
// waits for it to end, at most kMaxRunning run at once and events beyond
// them are dropped and counted; no shell is involved.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace vornel {

class AlarmProgram : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxRunning = 4;

  enum class Start : std::uint8_t {
    NoProgram,  // no command is set
    Started,    // on its way (a failure to start comes as failedToStart)
    Dropped,    // kMaxRunning still run: the event is dropped and counted
  };

  explicit AlarmProgram(QObject* parent = nullptr);

  // The program and the arguments that come first; empty: none. A new
  // command may report a failure to start again.
  void SetCommand(const std::vector<std::string>& command);
  [[nodiscard]] bool HasCommand() const { return !program_.isEmpty(); }
  // Starts the program with the command's arguments, then `eventArguments`.
  Start Run(const std::vector<std::string>& eventArguments);

  [[nodiscard]] int Running() const { return running_; }
  [[nodiscard]] std::uint64_t Dropped() const { return dropped_; }

 signals:
  // The program could not be started, told once per command:
  // "alarm program /usr/bin/x cannot be started: No such file or directory".
  void failedToStart(const QString& text);

 private:
  void Ended();

  QString program_;
  QStringList arguments_;
  int running_ = 0;
  std::uint64_t dropped_ = 0;
  bool failureTold_ = false;
};

}  // namespace vornel
