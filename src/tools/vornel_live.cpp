// vornel-live: a headless station. Listens to a TNC over KISS TCP, records
// every data frame as the window does, and prints each beacon as a CSV line.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "config/config_places.hpp"
#include "export/exports.hpp"
#include "live/session/day_file_recorder.hpp"
#include "live/tcp/live_link.hpp"
#include "station_web/http/station_watch.hpp"
#include "station_web/http/station_web_server.hpp"
#include "tools/live_alarms.hpp"
#include "tools/live_options.hpp"
#include "tools/utf8_arguments.hpp"

namespace {

// Status 1 means the recorder lost frames; status 2 covers a wrong command line, a wrong
// configuration file, a limits error and an --http address that cannot be listened on.
constexpr int kExitFramesLost = 1;
constexpr int kExitUsage = 2;

// The "%s" is not a printf format: PrintUsage splices the forwarding option lines in at that spot.
constexpr const char* kUsage =
    "Usage: vornel-live [--config FILE] [--host H] [--port P] [--kiss-port N] [--record-dir D] [--csv]\n"
    "                   [--serial DEVICE [--baud N] [--init TEXT] [--rtscts] [--kiss-exit]]\n"
    "                   [--min-free-mb N]\n"
    "                   [--limits FILE] [--alarm-command PROG [--alarm-arg ARG]...] [--gap MIN]\n"
    "                   [--forward --norad N --callsign C --lat DEG --lon DEG [--sids-url URL]]\n"
    "                   [--http [ADDRESS:]PORT]\n"
    "\n"
    "Connects to a TNC's KISS TCP port (Dire Wolf 8001, gr-satellites and\n"
    "soundmodems 8100), or to a hardware TNC on a serial line (--serial), and\n"
    "receives VORNEL beacons as they are heard.\n"
    "\n"
    "Every data frame of the chosen KISS port (beacons and frames of other\n"
    "stations alike) is appended to vornel-YYYY-MM-DD.kss (the UTC day of its\n"
    "arrival by this machine's clock) in the recording folder, after its time\n"
    "stamp: the time stamp frame the TNC sent before it, else the time it\n"
    "arrived. A recording already held by another recorder goes to\n"
    "vornel-YYYY-MM-DD_2.kss (and so on). The file is synced to the disk at\n"
    "most once a second, so a power cut loses at most the last second. Frames\n"
    "that cannot be written wait (up to 100,000) and are written when the\n"
    "folder can be written again; frames beyond that, or still waiting at the\n"
    "stop, are lost and counted.\n"
    "\n"
    "  --host H        the TNC's host (default 127.0.0.1)\n"
    "  --port P        its KISS TCP port (default 8001)\n"
    "  --serial DEVICE a TNC in KISS mode on a serial line instead (/dev/ttyUSB0,\n"
    "                  /dev/serial/by-id/..., /dev/rfcomm0, COM5), 8N1, opened\n"
    "                  exclusively and reopened when it is back; not with --host/--port\n"
    "  --baud N        its speed: 1200, 2400, 4800, 9600 (default), 19200, 38400,\n"
    "                  57600 or 115200\n"
    "  --init TEXT     sent after each opening, to put the TNC into KISS mode, with\n"
    "                  the escapes \\r \\n \\t \\\\ and \\xHH (\"KISS ON\\rRESTART\\r\")\n"
    "  --rtscts        RTS/CTS flow control (default: none)\n"
    "  --kiss-exit     send the KISS return command (C0 FF C0) when stopping\n"
    "  --kiss-port N   only frames of KISS port N, 0 to 15 (default: any)\n"
    "  --record-dir D  the recording folder (default: VORNEL in the documents folder)\n"
    "  --csv           one CSV line per beacon on stdout, as the CSV export writes\n"
    "                  it, after its header line; without it stdout stays quiet\n"
    "  --min-free-mb N say so on stderr when the recording folder has less than\n"
    "                  N MiB free, and again when it is back (default 200, 0: never)\n"
    "  --limits FILE   limits.ini to raise alarms by (default: looked up as the\n"
    "                  window does: beside the program, then in its settings folders)\n"
    "  --alarm-command PROG  started on each alarm event, without a shell, with\n"
    "                  the --alarm-arg arguments, then the event, the level, the\n"
    "                  channel, the value, the unit, the time and the record number\n"
    "  --alarm-arg ARG a fixed argument of the alarm program (repeatable, in order)\n"
    "  --gap MIN       minutes after a return within which a crossing re-opens\n"
    "                  the same alarm silently (default 10)\n"
    "  --forward       also send every beacon frame to a telemetry server (SIDS);\n"
    "                  frames wait in forward-queue/ in the recording folder until\n"
    "                  the server has them; without it nothing leaves the machine\n"
    "%s"
    "  --http [ADDRESS:]PORT  a status page (/), Prometheus metrics (/metrics) and\n"
    "                  JSON (/api/status, /api/records) on this port, read-only;\n"
    "                  a port alone listens on 127.0.0.1 only, 0.0.0.0:PORT or\n"
    "                  [::]:PORT on every address (default: off)\n"
    "  --config FILE   settings as \"key = value\" lines named after the options\n"
    "                  above (csv = true); without it, live.conf in\n"
    "                  ~/.config/vornel/ or /etc/xdg/vornel/ when there is one.\n"
    "                  Options on the command line win over the file.\n"
    "  --help          this text\n"
    "\n"
    "Alarms: a beacon outside a channel's limits opens an alarm (event open), a\n"
    "critical value raises a warning alarm (critical), the first beacon back\n"
    "inside returns it (return). Each event is written to stderr, as\n"
    "ALARM open critical \"Batt Voltage\" 6.20 V at 2026-12-13T04:05:06Z record 12,\n"
    "and starts the alarm program; at most 4 run at once, more events are dropped.\n"
    "\n"
    "The link state goes to stderr, and a status line every hour and on SIGUSR1.\n"
    "A link that breaks or is refused (a serial device unplugged or not to be\n"
    "opened: no such device, permission denied, in use by another program) is\n"
    "tried again after 1 s, doubling up to 30 s. SIGINT or SIGTERM closes the\n"
    "recording (sending C0 FF C0 first with --kiss-exit), waits at most 5 s for the\n"
    "telemetry server's answer to a frame in flight and ends with status 0, or 1\n"
    "when frames were lost; a wrong command line or configuration file gives\n"
    "status 2.\n";

// The signal handlers set these flags, and a 100 ms timer in the event loop reads and clears them,
// so no real work runs inside a handler.
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t statusRequested = 0;
extern "C" void RequestStop(int /*signal*/) { stopRequested = 1; }
extern "C" void RequestStatus(int /*signal*/) { statusRequested = 1; }

// 3,600,000 ms, so the first periodic status line comes one hour after start.
constexpr int kStatusMillis = 60 * 60 * 1000;  // a status line every hour

void PrintUsage(std::ostream& out) {
  std::string usage(kUsage);
  // kUsage holds exactly one "%s", so replacing the first match is enough.
  usage.replace(usage.find("%s"), 2, vornel::ForwardingArguments::kUsageLines);
  out << usage;
}

// "3 h 12 min 5 s" since the start.
std::string Uptime(std::chrono::steady_clock::duration running) {
  using namespace std::chrono;
  // Hours are not wrapped at 24, and each smaller unit is what remains after the larger ones:
  // 11,525 s gives 3 h, then 725 s left gives 12 min, then 5 s.
  const auto h = duration_cast<hours>(running);
  const auto min = duration_cast<minutes>(running - h);
  const auto s = duration_cast<seconds>(running - h - min);
  return std::to_string(h.count()) + " h " + std::to_string(min.count()) + " min " +
         std::to_string(s.count()) + " s";
}

// Beacons as CSV lines on stdout, each flushed as it comes.
class CsvLinePrinter final : public vornel::RecordSink {
 public:
  // The header is written and flushed when the printer is built, so it comes before any beacon
  // line even if no beacon ever arrives.
  explicit CsvLinePrinter(std::string_view decimalSeparator) : lines_(decimalSeparator) {
    const std::string header = vornel::CsvHeaderLine(vornel::DefaultChannelNames());
    std::fwrite(header.data(), 1, header.size(), stdout);
    std::fflush(stdout);
  }
  // Flushing after each line lets a program reading stdout through a pipe see every beacon as it
  // is heard, not when a buffer fills.
  void AppendBeacon(const std::uint8_t* data, const vornel::StampInForce& stamp) override {
    const std::string line = lines_.Line(data, stamp.ShownText());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

 private:
  vornel::CsvLineFormatter lines_;
};

// "10 lost: /path: Permission denied", or "0 lost".
std::string LostText(const vornel::DayFileRecorder& recorder) {
  // The reason is added only when frames were actually lost and the recorder kept a reason.
  std::string text = std::to_string(recorder.LostFrames()) + " lost";
  if (recorder.LostFrames() > 0 && recorder.LossReason()) {
    text += ": " + vornel::RecordingErrorPlace(*recorder.LossReason());
  }
  return text;
}

// The recorder's news on stderr.
class RecorderMessages final : public vornel::RecorderListener {
 public:
  void RecordingTo(const std::filesystem::path& path, bool shared) override {
    std::cerr << "vornel-live: recording to " << vornel::Utf8FromPath(path)
              << (shared ? " (another recorder writes the day's first file)" : "") << '\n';
  }
  // The waiting and lost counts appear only after main has set the recorder pointer.
  void RecordingFailed(const vornel::RecordingError& error) override {
    std::cerr << "vornel-live: " << vornel::RecordingErrorText(error) << "; frames wait";
    if (recorder != nullptr) {
      std::cerr << " (" << recorder->WaitingFrames() << " waiting, " << recorder->LostFrames() << " lost)";
    }
    std::cerr << '\n';
  }
  void FramesLost(const vornel::RecordingError& reason, std::uint64_t lostSoFar) override {
    std::cerr << "vornel-live: " << lostSoFar << (lostSoFar == 1 ? " frame" : " frames")
              << " lost, never recorded: " << vornel::RecordingErrorPlace(reason) << '\n';
  }
  void RecordingResumed() override { std::cerr << "vornel-live: recording resumed\n"; }
  void FreeSpaceChanged(const vornel::FreeSpace& space) override {
    std::cerr << "vornel-live: " << vornel::FreeSpaceText(space) << '\n';
  }

  // The recorder belongs to the link, which needs this listener when it is built, so the pointer
  // is filled in afterwards; until then it stays null.
  const vornel::DayFileRecorder* recorder = nullptr;  // set once the link exists
};

// The status server on `address`, told on stderr; null when it cannot listen.
std::unique_ptr<vornel::StationWebServer> StartStatusServer(const vornel::ListenAddress& address,
                                                            const vornel::StationWatch& watch) {
  // On a listen failure the reason goes to stderr and null is returned, which makes main exit with
  // status 2.
  auto web = std::make_unique<vornel::StationWebServer>(watch);
  QString error;
  if (!web->Listen(address, error)) {
    std::cerr << "vornel-live: --http " << error.toStdString() << '\n';
    return nullptr;
  }
  // A host that contains ':' is an IPv6 address and is bracketed in the URL, so "::1" with port
  // 8080 is shown as "[::1]:8080".
  const std::string host =
      address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
  std::cerr << "vornel-live: status page on http://" << host << ':' << web->Port()
            << "/ (metrics on /metrics)\n";
  // This warning appears only for addresses that are not loopback.
  if (!vornel::StationWebServer::IsLoopback(address)) {
    std::cerr << "vornel-live: the status page listens on " << host << ':' << web->Port()
              << ": anyone who can reach this machine there can read the station's status\n";
  }
  if (!web->HasChartLibrary()) {
    // VORNEL_DYGRAPHS_DIR is a string literal joined to the message at compile time.
    std::cerr << "vornel-live: the status page has no chart: dygraph.min.js not found in " VORNEL_DYGRAPHS_DIR
                 " (libjs-dygraphs)\n";
  }
  return web;
}

}  // namespace

int main(int argc, char** argv) {
  // The application object must exist before any Qt object is created.
  const QCoreApplication app(argc, argv);
  // Taking the locale from the environment makes the CSV decimal separator follow the user's
  // setting, for example ',' under many European locales.
  std::setlocale(LC_ALL, "");
  const std::string decimalSeparator = std::localeconv()->decimal_point;

  std::vector<std::string> arguments = vornel::Utf8Arguments(argc, argv);
  // The program name is removed because ParseLiveOptions receives only the options.
  arguments.erase(arguments.begin());
  const vornel::LiveOptionsResult parsed =
      vornel::ParseLiveOptions(arguments, vornel::StandardConfigFolders());
  switch (parsed.outcome) {
    case vornel::LiveOptionsResult::Outcome::Help:
      PrintUsage(std::cout);
      return 0;
    case vornel::LiveOptionsResult::Outcome::WrongCommandLine:
      std::cerr << "vornel-live: " << parsed.message << "\n";
      PrintUsage(std::cerr);
      return kExitUsage;
    // A configuration file error prints only its message, with no usage text.
    case vornel::LiveOptionsResult::Outcome::WrongConfigFile:
      std::cerr << "vornel-live: " << parsed.message << '\n';
      return kExitUsage;
    case vornel::LiveOptionsResult::Outcome::Run:
      break;
  }
  // A copy is taken because the recording folder may still be filled in below.
  vornel::LiveOptions options = parsed.options;
  if (!options.configFile.empty()) {
    std::cerr << "vornel-live: settings from " << options.configFile << '\n';
  }
  // The default folder is used only when no folder was given.
  if (!options.folderGiven) {
    options.link.recordingFolder = vornel::DefaultRecordingFolder();
  }

  // A station that would run without the alarms its operator set up does not run.
  const vornel::LiveLimits limits = vornel::LoadLiveLimits(options.alarms);
  if (!limits.error.empty()) {
    std::cerr << "vornel-live: " << limits.error << '\n';
    return kExitUsage;
  }
  // The printer is built, and so prints its header, only when --csv is given.
  std::optional<CsvLinePrinter> printer;
  if (options.csv) {
    printer.emplace(decimalSeparator);
  }
  // The beacon sinks form a chain: with --http the watch is handed the printer (or null), and the
  // alarms receive the outermost sink.
  vornel::RecordSink* beacons = printer ? &*printer : nullptr;
  std::optional<vornel::StationWatch> watch;  // what the status server shows
  if (options.http) {
    // The gap is given in minutes but passed on in milliseconds.
    watch.emplace(beacons, limits.limits, options.alarms.gapMinutes * vornel::kMinuteMillis);
    beacons = &*watch;
  }
  vornel::LiveAlarms alarms(options.alarms, limits.limits, beacons);
  RecorderMessages messages;
  // The link keeps pointers to alarms and messages; both are declared before it, so they are
  // destroyed after it.
  vornel::LiveLink link(options.link, &alarms, &messages);
  messages.recorder = &link.Recorder();
  std::unique_ptr<vornel::StationWebServer> web;
  if (watch) {
    // The watch can look at the link only once the link exists, which is why it is connected here
    // and not when it is built.
    watch->Watch(link, alarms.Tracker(), alarms.ToldEvents());
    web = StartStatusServer(*options.http, *watch);
    if (!web) {
      return kExitUsage;
    }
  }

  // The link's state, and the forwarding's when it is on.
  const auto printState = [&link] {
    std::cerr << "vornel-live: " << link.Client().StateText().toStdString();
    if (link.Forwarder() != nullptr) {
      std::cerr << " - " << link.Forwarder()->StateText().toStdString();
    }
    std::cerr << '\n';
  };
  // Using &link as the context object removes these connections when the link is destroyed.
  QObject::connect(&link.Client(), &vornel::KissTransport::conditionChanged, &link, printState);
  // Forwarder() is null without --forward, so the forwarding messages are wired up only when
  // forwarding is on.
  if (vornel::SidsForwarder* forwarder = link.Forwarder()) {
    QObject::connect(forwarder, &vornel::SidsForwarder::failed, &link, printState);
    QObject::connect(forwarder, &vornel::SidsForwarder::recovered, &link, printState);
    QObject::connect(forwarder, &vornel::SidsForwarder::frameRejected, &link, [](const QString& reason) {
      std::cerr << "vornel-live: " << reason.toStdString() << '\n';
    });
    QObject::connect(forwarder, &vornel::SidsForwarder::paused, &link, [](const QString& message) {
      std::cerr << "vornel-live: " << message.toStdString() << '\n';
    });
    QObject::connect(forwarder, &vornel::SidsForwarder::stopWaiting, &link, [] {
      std::cerr << "vornel-live: stopping; waiting up to " << vornel::SidsForwarder::kStopWaitMillis / 1000
                << " s for the telemetry server's answer\n";
    });
  }
  QObject::connect(&link, &vornel::LiveLink::clockOffsetFound, &link, [](qint64 offset) {
    std::cerr << "vornel-live: " << vornel::ClockOffsetText(offset) << '\n';
  });

  // A steady clock keeps the reported uptime correct when the system clock is changed.
  const auto started = std::chrono::steady_clock::now();
  const auto printStatus = [&link, started] {
    const vornel::LinkCounts& counts = link.Session().Counts();
    const vornel::DayFileRecorder& recorder = link.Recorder();
    std::cerr << "vornel-live: status - " << link.Client().StateText().toStdString() << "; " << counts.frames
              << " frames, " << counts.beacons << " beacons, " << recorder.WrittenFrames() << " recorded, "
              << recorder.WaitingFrames() << " waiting, " << LostText(recorder) << ", recording to "
              << (recorder.CurrentPath().empty() ? std::string("(no file yet)")
                                                 : vornel::Utf8FromPath(recorder.CurrentPath()))
              << (link.Forwarder() != nullptr ? "; " + link.Forwarder()->StateText().toStdString()
                                              : std::string())
              << "; up " << Uptime(std::chrono::steady_clock::now() - started) << '\n';
  };

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
#ifdef SIGUSR1
  std::signal(SIGUSR1, RequestStatus);
#endif
  // A signal handler may only set a flag: the event loop looks at it.
  QTimer signalPoll;
  QObject::connect(&signalPoll, &QTimer::timeout, &app, [&link, &printStatus] {
    if (statusRequested != 0) {
      statusRequested = 0;
      printStatus();
    }
    if (stopRequested != 0) {
      stopRequested = 0;  // Stop runs the loop while it waits for the telemetry server
      link.Stop();
      QCoreApplication::quit();
    }
  });
  // Polling every 100 ms means a stop or status signal is acted on within about a tenth of a
  // second.
  signalPoll.start(100);
  QTimer statusTimer;
  QObject::connect(&statusTimer, &QTimer::timeout, &app, printStatus);
  statusTimer.start(kStatusMillis);

  link.Start();
  // exec returns after the poll timer calls quit.
  const int status = QCoreApplication::exec();
  // Stop runs again after the loop ends, so the recording is closed on every path out of exec.
  link.Stop();
  const vornel::LinkCounts& counts = link.Session().Counts();
  std::cerr << "vornel-live: stopped - " << counts.frames << " frames, " << counts.beacons << " beacons, "
            << link.Recorder().WrittenFrames() << " recorded, " << LostText(link.Recorder());
  // Text about frames on other KISS ports is added only when OtherPortsText returns any.
  if (const std::string otherPorts = vornel::OtherPortsText(counts); !otherPorts.empty()) {
    std::cerr << ", " << otherPorts;
  }
  if (link.Forwarder() != nullptr) {
    std::cerr << "; " << link.Forwarder()->StateText().toStdString();
  }
  std::cerr << '\n';
  // A station whose frames were lost did not do its job: its service says so.
  return link.Recorder().LostFrames() > 0 ? kExitFramesLost : status;
}
