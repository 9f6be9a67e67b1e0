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
#include "tools/forwarding_arguments.hpp"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: vornel-live [--host H] [--port P] [--kiss-port N] [--record-dir D] [--csv]\n"
    "                   [--forward --norad N --callsign C --lat DEG --lon DEG [--sids-url URL]]\n"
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
    "  --forward       also send every beacon frame to a telemetry server (SIDS);\n"
    "                  frames wait in forward-queue/ in the recording folder until\n"
    "                  the server has them; without it nothing leaves the machine\n"
    "%s"
    "  --help          this text\n"
    "\n"
    "The link state goes to stderr. A link that breaks or is refused is tried\n"
    "again after 1 s, doubling up to 30 s. SIGINT or SIGTERM closes the\n"
    "recording and ends with status 0; a wrong command line gives status 2.\n";

volatile std::sig_atomic_t stopRequested = 0;
extern "C" void RequestStop(int /*signal*/) { stopRequested = 1; }

struct Options {
  vornel::LiveLinkOptions link;
  bool csv = false;
  vornel::ForwardingArguments forwarding;
};

std::optional<long> ParseNumber(const QString& text, long low, long high) {
  bool ok = false;
  const long value = text.toLong(&ok);
  if (!ok || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

void PrintUsage(std::ostream& out) {
  std::string usage(kUsage);
  usage.replace(usage.find("%s"), 2, vornel::ForwardingArguments::kUsageLines);
  out << usage;
}

int UsageError(const std::string& message) {
  std::cerr << "vornel-live: " << message << "\n";
  PrintUsage(std::cerr);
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
      PrintUsage(std::cout);
      return 0;
    }
    if (options.forwarding.Take(arguments, i)) {
      continue;
    }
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
  if (!folderGiven) {
    options.link.recordingFolder = vornel::DefaultRecordingFolder();
  }
  // Forwarding: off unless asked for, and then only with every setting right.
  std::string forwardingProblem;
  options.link.forwarding = options.forwarding.Resolve(forwardingProblem);
  if (!forwardingProblem.empty()) {
    return UsageError(forwardingProblem);
  }

  std::optional<CsvLinePrinter> printer;
  if (options.csv) {
    printer.emplace(decimalSeparator);
  }
  RecorderMessages messages;
  vornel::LiveLink link(options.link, printer ? &*printer : nullptr, &messages);
  messages.recorder = &link.Recorder();

  // The link's state, and the forwarding's when it is on.
  const auto printState = [&link] {
    std::cerr << "vornel-live: " << link.Client().StateText().toStdString();
    if (link.Forwarder() != nullptr) {
      std::cerr << " - " << link.Forwarder()->StateText().toStdString();
    }
    std::cerr << '\n';
  };
  QObject::connect(&link.Client(), &vornel::KissTcpClient::stateChanged, &link, printState);
  if (vornel::SidsForwarder* forwarder = link.Forwarder()) {
    QObject::connect(forwarder, &vornel::SidsForwarder::failed, &link, printState);
    QObject::connect(forwarder, &vornel::SidsForwarder::frameRejected, &link, [](const QString& reason) {
      std::cerr << "vornel-live: " << reason.toStdString() << '\n';
    });
  }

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
            << " dropped";
  if (link.Forwarder() != nullptr) {
    std::cerr << "; " << link.Forwarder()->StateText().toStdString();
  }
  std::cerr << '\n';
  return status;
}
