#include "alarm_program/alarm_program.hpp"

#include <QProcess>

namespace vornel {

AlarmProgram::AlarmProgram(QObject* parent) : QObject(parent) {}

void AlarmProgram::SetCommand(const std::vector<std::string>& command) {
  program_.clear();
  arguments_.clear();
  failureTold_ = false;
  if (command.empty()) {
    return;
  }
  program_ = QString::fromStdString(command.front());
  for (auto word = command.begin() + 1; word != command.end(); ++word) {
    arguments_ << QString::fromStdString(*word);
  }
}

void AlarmProgram::Ended() { --running_; }

AlarmProgram::Start AlarmProgram::Run(const std::vector<std::string>& eventArguments) {
  if (program_.isEmpty()) {
    return Start::NoProgram;
  }
  if (running_ >= kMaxRunning) {
    ++dropped_;
    return Start::Dropped;
  }
  QStringList arguments = arguments_;
  for (const std::string& argument : eventArguments) {
    arguments << QString::fromStdString(argument);
  }
  auto* process = new QProcess(this);
  process->setProgram(program_);
  process->setArguments(arguments);
  // Its output must not mix with ours (vornel-live's stdout is CSV) nor
  // pile up unread; its errors reach our stderr.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(process, &QProcess::finished, this, [this, process] {
    Ended();
    process->deleteLater();
  });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) {
      return;  // it ran: finished follows
    }
    Ended();
    if (!failureTold_) {
      failureTold_ = true;
      emit failedToStart(QStringLiteral("alarm program %1 cannot be started: %2")
                             .arg(process->program(), process->errorString()));
    }
    process->deleteLater();
  });
  ++running_;
  process->start();
  return Start::Started;
}

}  // namespace vornel
