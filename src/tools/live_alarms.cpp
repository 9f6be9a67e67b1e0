/*
 * Finds the limits that vornel-live raises alarms by and runs the alarm sink. LoadLiveLimits picks
 * the limits file and reads it. LiveAlarms hands each beacon on, feeds it to the tracker and tells
 * each resulting event. Events that are not told at once wait in the return clock, whose callback
 * confirms the return through the tracker and tells the confirmed events through the same Tell.
 */
#include "tools/live_alarms.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <iostream>

#include "alarms/alarm_text.hpp"
#include "common/file_io.hpp"
#include "config/config_places.hpp"
#include "config/limits_file.hpp"

namespace vornel {
namespace {

// limits.ini as the window finds it: beside the program, then in the
// configuration folders every program reads.
std::optional<std::filesystem::path> StandardLimitsFile() {
  std::filesystem::path found = FindConfigFile(
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()), "limits.ini");
  if (found.empty()) {
    return std::nullopt;
  }
  return found;
}

}  // namespace

LiveLimits LoadLiveLimits(const LiveAlarmOptions& options) {
  // A file named with --limits wins; limits.ini is looked up only when none is named.
  const std::optional<std::filesystem::path> path =
      options.limitsFile ? options.limitsFile : StandardLimitsFile();
  const bool alarmsAsked = !options.program.empty();
  // Having no file at all is an error only when an alarm command was given.
  if (!path) {
    if (alarmsAsked) {
      return {{},
              "--alarm-command needs limits: no limits.ini beside the program or in the configuration "
              "folders; name one with --limits FILE"};
    }
    return {};  // no alarms asked for, none set up
  }
  std::error_code ignored;
  // Checked first so that a missing file gets its own short message; the error_code form keeps the
  // check from throwing.
  if (!std::filesystem::is_regular_file(*path, ignored)) {
    return {{}, Utf8FromPath(*path) + ": no such limits file"};
  }
  const LimitsFile file = ReadLimitsFile(*path);
  // An unreadable file stops the load. Every other error is a line problem: it is reported, and
  // the limits that did read stay in use.
  for (const LimitsError& error : file.errors) {
    if (error.reason == LimitsError::Reason::NotReadable) {
      return {{}, DescribeLimitsError(error)};
    }
    std::cerr << "vornel-live: " << DescribeLimitsError(error) << '\n';
  }
  // A command whose limits set nothing could never run, so that is refused too.
  if (alarmsAsked && std::none_of(file.limits.begin(), file.limits.end(),
                                  [](const ChannelLimits& each) { return each.Any(); })) {
    return {{}, Utf8FromPath(*path) + " sets no limit: --alarm-command would never run"};
  }
  std::cerr << "vornel-live: limits from " << Utf8FromPath(*path) << '\n';
  return {file.limits, {}};
}

std::string CheckLiveAlarmOptions(const LiveAlarmOptions& options) {
  if (options.program.empty() && !options.arguments.empty()) {
    return "--alarm-arg needs --alarm-command";
  }
  return {};
}

LiveAlarms::LiveAlarms(const LiveAlarmOptions& options, const LimitsTable& limits, RecordSink* next)
    : next_(next),
      gapMillis_(options.gapMinutes * kMinuteMillis),
      tracker_(limits, gapMillis_),
      returns_([this](const ReturnSchedule::Due& due) {
        std::vector<AlarmEvent> confirmed;
        tracker_.ConfirmReturn(due.alarm, due.returnRecord, &confirmed);
        Tell(confirmed);
      }) {
  std::vector<std::string> command;
  // Without a program the command stays empty.
  if (!options.program.empty()) {
    command.push_back(options.program);
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  }
  program_.SetCommand(command);
  const auto tell = [](const QString& text) { std::cerr << "vornel-live: " << text.toStdString() << '\n'; };
  // Both failure signals are written to stderr; program_ is also the context object, so the
  // connections end with it.
  QObject::connect(&program_, &AlarmProgram::failedToStart, &program_, tell);
  QObject::connect(&program_, &AlarmProgram::eventsDropped, &program_, tell);
}

void LiveAlarms::AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) {
  // The beacon goes on first, so the next sink gets it whatever the alarms make of it.
  if (next_ != nullptr) {
    next_->AppendBeacon(data, stamp);
  }
  // Counted before Take, so the first record is 1.
  ++records_;
  // events_ is reused from beacon to beacon and cleared here, so only this beacon's events are
  // told.
  events_.clear();
  tracker_.Take(records_, stamp.Stamp().unixMillis, data, &events_);
  Tell(events_);
}

void LiveAlarms::Tell(const std::vector<AlarmEvent>& events) {
  for (const AlarmEvent& event : events) {
    // An event that is not told at once is handed to the return clock with the gap.
    if (!IsToldEvent(event.kind)) {
      returns_.Add(event, gapMillis_);
      continue;
    }
    ++told_[static_cast<std::size_t>(event.kind)];
    // std::endl flushes, so the ALARM line is out before the alarm program is started.
    std::cerr << AlarmEventLine(event) << std::endl;
    program_.Run(event);
  }
}

}  // namespace vornel
