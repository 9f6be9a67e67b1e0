// vornel-live: a headless station. Listens to a TNC over KISS TCP, records
// every data frame as the window does, and prints each beacon as a CSV line.
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "common/file_io.hpp"
#include "export/exports.hpp"
#include "live/session/day_file_recorder.hpp"
#include "live/tcp/live_link.hpp"
#include "tools/live_alarms.hpp"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: vornel-live [--host H] [--port P] [--kiss-port N] [--record-dir D] [--csv]\n"
    "                   [--limits FILE] [--alarm-command PROG [--alarm-arg ARG]...] [--gap MIN]\n"
    "\n"
    "Connects to a TNC's KISS TCP port (Dire Wolf 8001, gr-satellites and\n"
    "soundmodems 8100) and receives VORNEL beacons as they are heard.\n"
    "\n"
    "Every data frame of the chosen KISS port (beacons and frames of other\n"
    "stations alike) is appended to vornel-YYYY-MM-DD.kss (the UTC day) in the\n"
    "recording folder, after its time stamp: the time stamp frame the TNC sent\n"
    "before it, else the time it arrived. A recording already held by another\n"
    "recorder goes to vornel-YYYY-MM-DD-2.kss (and so on). Frames that cannot be\n"
    "written wait and are written when the folder can be written again.\n"
    "\n"
    "  --host H        the TNC's host (default 127.0.0.1)\n"
    "  --port P        its KISS TCP port (default 8001)\n"
    "  --kiss-port N   only frames of KISS port N, 0 to 15 (default: any)\n"
    "  --record-dir D  the recording folder (default: VORNEL in the documents folder)\n"
    "  --csv           one CSV line per beacon on stdout, as the CSV export writes\n"
    "                  it, after its header line; without it stdout stays quiet\n"
    "  --limits FILE   limits.ini to raise alarms by (default: looked up as the\n"
    "                  window does: beside the program, then in its settings folders)\n"
    "  --alarm-command PROG  started on each alarm event, without a shell, with\n"
    "                  the --alarm-arg arguments, then the event, the level, the\n"
    "                  channel, the value, the unit, the time and the record number\n"
    "  --alarm-arg ARG a fixed argument of the alarm program (repeatable, in order)\n"
    "  --gap MIN       minutes after a return within which a crossing re-opens\n"
    "                  the same alarm silently (default 10)\n"
    "  --help          this text\n"
    "\n"
    "Alarms: a beacon outside a channel's limits opens an alarm (event open), a\n"
    "critical value raises a warning alarm (critical), the first beacon back\n"
    "inside returns it (return). Each event is written to stderr, as\n"
    "ALARM open critical \"Batt Voltage\" 6.20 V at 2026-12-13T04:05:06Z record 12,\n"
    "and starts the alarm program; at most 4 run at once, more events are dropped.\n"
    "\n"
    "The link state goes to stderr. A link that breaks or is refused is tried\n"
    "again after 1 s, doubling up to 30 s. SIGINT or SIGTERM closes the\n"
    "recording and ends with status 0; a wrong command line gives status 2.\n";

volatile std::sig_atomic_t stopRequested = 0;
extern "C" void RequestStop(int /*signal*/) { stopRequested = 1; }

struct Options {
  vornel::LiveLinkOptions link;
  bool csv = false;
  vornel::LiveAlarmOptions alarms;
};

std::optional<long> ParseNumber(const QString& text, long low, long high) {
  bool ok = false;
  const long value = text.toLong(&ok);
  if (!ok || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

int UsageError(const std::string& message) {
  std::cerr << "vornel-live: " << message << "\n" << kUsage;
  return kExitUsage;
}

// Beacons as CSV lines on stdout, each flushed as it comes.
class CsvLinePrinter final : public vornel::RecordSink {
 public:
  explicit CsvLinePrinter(std::string_view decimalSeparator) : lines_(decimalSeparator) {
    const std::string header = vornel::CsvHeaderLine(vornel::DefaultChannelNames());
    std::fwrite(header.data(), 1, header.size(), stdout);
    std::fflush(stdout);
  }
  void AppendBeacon(const std::uint8_t* data, const vornel::StampInForce& stamp) override {
    const std::string line = lines_.Line(data, stamp.ShownText());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

 private:
  vornel::CsvLineFormatter lines_;
};

// The recorder's news on stderr.
class RecorderMessages final : public vornel::RecorderListener {
 public:
  void RecordingTo(const std::filesystem::path& path, bool shared) override {
    std::cerr << "vornel-live: recording to " << vornel::Utf8FromPath(path)
              << (shared ? " (another recorder writes the day's first file)" : "") << '\n';
  }
  void RecordingFailed(const vornel::RecordingError& error) override {
    std::cerr << "vornel-live: " << vornel::RecordingErrorText(error) << "; frames wait";
    if (recorder != nullptr) {
      std::cerr << " (" << recorder->WaitingFrames() << " waiting, " << recorder->DroppedFrames()
                << " dropped)";
    }
    std::cerr << '\n';
  }
  void RecordingResumed() override { std::cerr << "vornel-live: recording resumed\n"; }

  const vornel::DayFileRecorder* recorder = nullptr;  // set once the link exists
};

}  // namespace

int main(int argc, char** argv) {
  const QCoreApplication app(argc, argv);
  std::setlocale(LC_ALL, "");
  const std::string decimalSeparator = std::localeconv()->decimal_point;

  Options options;
  bool folderGiven = false;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == QStringLiteral("--help")) {
      std::cout << kUsage;
      return 0;
    }
    // --- alarm options (live_alarms.hpp)
    std::string alarmError;
    if (vornel::TakeLiveAlarmOption(arguments, i, options.alarms, alarmError)) {
      if (!alarmError.empty()) {
        return UsageError(alarmError);
      }
      continue;
    }
    // --- end of alarm options
    if (argument == QStringLiteral("--csv")) {
      options.csv = true;
    } else if (argument == QStringLiteral("--host") && hasValue) {
      options.link.host = arguments[++i];
    } else if (argument == QStringLiteral("--port") && hasValue) {
      const std::optional<long> port = ParseNumber(arguments[++i], 1, 65535);
      if (!port) {
        return UsageError("--port needs a number from 1 to 65535");
      }
      options.link.port = static_cast<quint16>(*port);
    } else if (argument == QStringLiteral("--kiss-port") && hasValue) {
      const std::optional<long> port = ParseNumber(arguments[++i], 0, 15);
      if (!port) {
        return UsageError("--kiss-port needs a number from 0 to 15");
      }
      options.link.kissPort = static_cast<std::uint8_t>(*port);
    } else if (argument == QStringLiteral("--record-dir") && hasValue) {
      options.link.recordingFolder = std::filesystem::path(arguments[++i].toStdU16String());
      folderGiven = true;
    } else {
      return UsageError("unknown or incomplete option " + argument.toStdString());
    }
  }
  if (const std::string alarmError = vornel::CheckLiveAlarmOptions(options.alarms); !alarmError.empty()) {
    return UsageError(alarmError);
  }
  if (!folderGiven) {
    options.link.recordingFolder = vornel::DefaultRecordingFolder();
  }

  std::optional<CsvLinePrinter> printer;
  if (options.csv) {
    printer.emplace(decimalSeparator);
  }
  vornel::LiveAlarms alarms(options.alarms, printer ? &*printer : nullptr);
  RecorderMessages messages;
  vornel::LiveLink link(options.link, &alarms, &messages);
  messages.recorder = &link.Recorder();

  QObject::connect(&link.Client(), &vornel::KissTcpClient::stateChanged, &link, [&link] {
    std::cerr << "vornel-live: " << link.Client().StateText().toStdString() << '\n';
  });

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // A signal handler may only set a flag: the event loop looks at it.
  QTimer stopPoll;
  QObject::connect(&stopPoll, &QTimer::timeout, &app, [&link] {
    if (stopRequested != 0) {
      link.Stop();
      QCoreApplication::quit();
    }
  });
  stopPoll.start(100);

  link.Start();
  const int status = QCoreApplication::exec();
  link.Stop();
  const vornel::LinkCounts& counts = link.Session().Counts();
  std::cerr << "vornel-live: stopped - " << counts.frames << " frames, " << counts.beacons << " beacons, "
            << link.Recorder().WrittenFrames() << " recorded, " << link.Recorder().DroppedFrames()
            << " dropped\n";
  return status;
}
