/*
 * Runs an outside program for each alarm event, with at most kMaxRunning runs at once; further
 * events wait in queue_, and each run that ends (Ended) launches waiting ones until the slots are
 * full again. A run that fails to start (Failed) empties the queue into notRun_ and sets
 * cannotStart_, so while the other runs are still busy, new events are counted as not run rather
 * than queued. A free slot still tries the program again. SetCommand resets this per-command
 * state. running_ is raised before each start and lowered by the finished handler or by a
 * FailedToStart error.
 */
#include "alarm_program/alarm_program.hpp"

#include <QProcess>
#include <utility>

#include "alarms/alarm_text.hpp"

namespace vornel {

AlarmProgram::AlarmProgram(QObject* parent, std::size_t maxWaiting) : QObject(parent), queue_(maxWaiting) {}

void AlarmProgram::SetCommand(const std::vector<std::string>& command) {
  program_.clear();
  arguments_.clear();
  cannotStart_ = false;
  failureTold_ = false;
  // Events waiting for the old command can no longer run, so they join notRun_, which, unlike the
  // dropped counts, is kept.
  notRun_ += queue_.Clear();
  droppedReturns_ = 0;
  droppedUrgent_ = 0;
  if (command.empty()) {
    return;
  }
  program_ = QString::fromStdString(command.front());
  // The first word is the program; every later word is a fixed argument, placed before each
  // event's own arguments.
  for (auto word = command.begin() + 1; word != command.end(); ++word) {
    arguments_ << QString::fromStdString(*word);
  }
}

AlarmProgram::Start AlarmProgram::Run(const AlarmEvent& event) {
  if (program_.isEmpty()) {
    return Start::NoProgram;
  }
  std::vector<std::string> eventArguments = AlarmEventArguments(event);
  // Only a Return event is of Return urgency; Open, Critical and Returning events are all Urgent.
  const EventUrgency urgency =
      event.kind == AlarmEventKind::Return ? EventUrgency::Return : EventUrgency::Urgent;
  if (running_ < kMaxRunning) {
    Launch(eventArguments);  // after a failure too: the program may be back
    return Start::Started;
  }
  // Reached only with every slot busy: after a start failure the queue stays empty, so later
  // events are counted instead of waiting behind a program that fails.
  if (cannotStart_) {
    ++notRun_;
    return Start::NotRun;
  }
  if (const std::optional<EventUrgency> dropped = queue_.Push(urgency, std::move(eventArguments))) {
    CountDropped(*dropped);
  }
  return Start::Queued;
}

void AlarmProgram::CountDropped(EventUrgency urgency) {
  std::uint64_t& count = urgency == EventUrgency::Return ? droppedReturns_ : droppedUrgent_;
  // Told only on the first drop of each urgency since SetCommand zeroed the counts; the size read
  // after the push is the capacity, such as 1000.
  if (++count == 1) {
    emit eventsDropped(
        QStringLiteral("alarm program busy with %1 events waiting: %2 events are dropped and counted")
            .arg(queue_.Size())
            .arg(urgency == EventUrgency::Return ? QStringLiteral("return")
                                                 : QStringLiteral("open and critical")));
  }
}

void AlarmProgram::Launch(const std::vector<std::string>& eventArguments) {
  // A copy, so the command's own arguments_ stay the same for later runs.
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
  // Any end, whatever the exit code, shows that the program can start, so cannotStart_ is cleared
  // before its slot is freed.
  connect(process, &QProcess::finished, this, [this, process] {
    process->deleteLater();
    cannotStart_ = false;
    Ended();
  });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) {
      return;  // it ran: finished follows
    }
    process->deleteLater();
    Failed(process->errorString());
  });
  // Counted before start(), so the decrement in Failed balances it whenever the error arrives.
  ++running_;
  process->start();
}

void AlarmProgram::Ended() {
  --running_;
  while (running_ < kMaxRunning && !cannotStart_) {
    std::optional<std::vector<std::string>> next = queue_.Pop();
    if (!next) {
      break;
    }
    Launch(*next);
  }
}

void AlarmProgram::Failed(const QString& reason) {
  --running_;
  // The events behind it would fail the same way: they are not run, and
  // the operator hears of it now rather than after a queue of them.
  notRun_ += queue_.Clear();
  cannotStart_ = true;
  // failureTold_ is reset only by SetCommand, so a program that starts, then fails again, is not
  // told twice.
  if (!failureTold_) {
    failureTold_ = true;
    emit failedToStart(QStringLiteral("alarm program %1 cannot be started: %2").arg(program_, reason));
  }
}

}  // namespace vornel
