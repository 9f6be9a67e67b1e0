#pragma once

// The alarm program room: the program an operator has started on each live
// alarm event (conf.ini's ALARM_COMMAND, vornel-live's --alarm-command),
// shared by the window and vornel-live (Qt Core).
// In: the live alarm events (src/alarms), in the order they happen.
// Out: runs of the program beside us, never waited for and without a shell;
// at most kMaxRunning at once, further events wait in an AlarmEventQueue
// (alarm_event_queue.hpp); every event that is not run is counted and told.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "alarm_program/alarm_event_queue.hpp"
#include "alarms/alarm_tracker.hpp"

namespace vornel {

class AlarmProgram : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxRunning = 4;
  static constexpr std::size_t kMaxWaiting = 1000;

  enum class Start : std::uint8_t {
    NoProgram,  // no command is set
    Started,    // on its way (a failure to start comes as failedToStart)
    Queued,     // kMaxRunning run: it waits for one of them to end
    NotRun,     // the program failed to start and runs are busy: not run, counted
  };

  // `maxWaiting`: the most events that wait at once.
  explicit AlarmProgram(QObject* parent = nullptr, std::size_t maxWaiting = kMaxWaiting);

  // The program and the arguments that come first; empty: none. A new
  // command forgets the waiting events and may be told as failing again.
  void SetCommand(const std::vector<std::string>& command);
  [[nodiscard]] bool HasCommand() const { return !program_.isEmpty(); }
  // Runs the program with the command's arguments, then the event's
  // (AlarmEventArguments), now or once a run ends. An open or critical
  // event is urgent; a return may make room for it.
  Start Run(const AlarmEvent& event);

  [[nodiscard]] int Running() const { return running_; }
  [[nodiscard]] std::size_t Waiting() const { return queue_.Size(); }
  // Events dropped from a full queue, by urgency.
  [[nodiscard]] std::uint64_t DroppedReturns() const { return droppedReturns_; }
  [[nodiscard]] std::uint64_t DroppedUrgent() const { return droppedUrgent_; }
  // Events not run because the program failed to start: those that waited
  // then, and those that came while its failing runs still counted.
  [[nodiscard]] std::uint64_t NotRun() const { return notRun_; }

 signals:
  // The program could not be started, told once per command:
  // "alarm program /usr/bin/x cannot be started: No such file or directory".
  void failedToStart(const QString& text);
  // The first event of an urgency dropped from a full queue, told once per
  // urgency and command; the counts go on.
  void eventsDropped(const QString& text);

 private:
  void Launch(const std::vector<std::string>& eventArguments);
  void Ended();
  void Failed(const QString& reason);
  void CountDropped(EventUrgency urgency);

  QString program_;
  QStringList arguments_;
  AlarmEventQueue queue_;
  int running_ = 0;
  bool cannotStart_ = false;  // the latest run failed to start; none has run since
  bool failureTold_ = false;
  std::uint64_t droppedReturns_ = 0;
  std::uint64_t droppedUrgent_ = 0;
  std::uint64_t notRun_ = 0;
};

}  // namespace vornel
