#include "tools/live_alarms.hpp"

#include <QCoreApplication>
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

LimitsTable ReadLimits(const LiveAlarmOptions& options) {
  const std::optional<std::filesystem::path> path =
      options.limitsFile ? options.limitsFile : StandardLimitsFile();
  if (!path) {
    return {};
  }
  std::error_code ignored;
  if (options.limitsFile && !std::filesystem::is_regular_file(*path, ignored)) {
    std::cerr << "vornel-live: " << Utf8FromPath(*path) << ": no such limits file; no alarms\n";
    return {};
  }
  const LimitsFile file = ReadLimitsFile(*path);
  for (const LimitsError& error : file.errors) {
    std::cerr << "vornel-live: " << DescribeLimitsError(error) << '\n';
  }
  std::cerr << "vornel-live: limits from " << Utf8FromPath(*path) << '\n';
  return file.limits;
}

}  // namespace

std::string CheckLiveAlarmOptions(const LiveAlarmOptions& options) {
  if (options.program.empty() && !options.arguments.empty()) {
    return "--alarm-arg needs --alarm-command";
  }
  return {};
}

LiveAlarms::LiveAlarms(const LiveAlarmOptions& options, RecordSink* next)
    : next_(next), tracker_(ReadLimits(options), options.gapMinutes * kMinuteMillis) {
  std::vector<std::string> command;
  if (!options.program.empty()) {
    command.push_back(options.program);
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  }
  program_.SetCommand(command);
  QObject::connect(&program_, &AlarmProgram::failedToStart, &program_,
                   [](const QString& text) { std::cerr << "vornel-live: " << text.toStdString() << '\n'; });
}

void LiveAlarms::AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) {
  if (next_ != nullptr) {
    next_->AppendBeacon(data, stamp);
  }
  ++records_;
  events_.clear();
  tracker_.Take(records_, stamp.Stamp().unixMillis, data, &events_);
  for (const AlarmEvent& event : events_) {
    std::cerr << AlarmEventLine(event) << std::endl;
    if (program_.Run(AlarmEventArguments(event)) == AlarmProgram::Start::Dropped) {
      std::cerr << "vornel-live: alarm program still running " << AlarmProgram::kMaxRunning
                << " times: event dropped (" << program_.Dropped() << " so far)\n";
    }
  }
}

}  // namespace vornel
