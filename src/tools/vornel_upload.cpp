// vornel-upload: shares the beacon frames of KISS logs recorded while
// offline with a telemetry server, as the live link forwards them.
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/log_order.hpp"
#include "forward/http/sids_forwarder.hpp"
#include "forward/queue/upload_ledger.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/log_reader.hpp"
#include "tools/forwarding_arguments.hpp"

namespace {

// Status 1 covers an unreadable log, a refused frame or frames still waiting; status 2 covers a
// command-line error.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A wait longer than this ends the run: the frames stay queued for the next one.
constexpr qint64 kLongestWaitMillis = 60000;

// "%s" marks where PrintUsage inserts the forwarding options' own usage lines.
constexpr const char* kUsage =
    "Usage: vornel-upload [--sids-url URL] --norad N --callsign C --lat DEG --lon DEG LOG...\n"
    "       vornel-upload [--sids-url URL] --norad N --callsign C --lat DEG --lon DEG [--flush]\n"
    "\n"
    "Sends the timed beacon frames of KISS logs (a recording made while the\n"
    "network was down, a log of another program) to a telemetry server with\n"
    "the Simple Downlink Share Convention (SIDS), each with its reception time.\n"
    "Frames without a reception time are skipped and counted. Without a LOG\n"
    "(or with --flush) it sends only the frames still waiting from earlier runs.\n"
    "\n"
    "%s"
    "  --flush         send what waits, take no LOG\n"
    "  --help          this text\n"
    "\n"
    "It remembers, in the user's data folder, how many frames of each log the\n"
    "server has taken or refused and how many wait: a day file that has grown\n"
    "since gives only its new frames. Frames wait in forward-queue/ there until\n"
    "the server has them, and go first, to the server of the run that sends\n"
    "them. A failure (no answer, 408, 429, 5xx) is tried again after 1 s,\n"
    "doubling, and a wait over a minute ends the run. A frame the server refuses\n"
    "(400, 422) is dropped and reported. Any other answer (a redirect, 401, 403,\n"
    "404, ...) says the address or the access is wrong: the run ends and every\n"
    "frame waits. SIGINT or SIGTERM ends the run after at most 5 s for the\n"
    "server's answer to the frame in flight. Exit status: 0 when every frame\n"
    "was delivered, 1 when a log could not be read, a frame was refused or\n"
    "frames still wait, 2 for a wrong command line.\n";

// The only state the signal handler touches. It is a volatile sig_atomic_t, so setting it from a
// handler is allowed.
volatile std::sig_atomic_t stopRequested = 0;
// The handler just sets the flag, and the event loop acts on it.
extern "C" void RequestStop(int /*signal*/) { stopRequested = 1; }
// A signal is noticed within about one poll interval once the event loop is running.
constexpr int kSignalPollMillis = 100;

// Only the first "%s" is replaced, and kUsage holds exactly one.
void PrintUsage(std::ostream& out) {
  std::string usage(kUsage);
  usage.replace(usage.find("%s"), 2, vornel::ForwardingArguments::kUsageLines);
  out << usage;
}

// Prints the message and then the full usage text to stderr, and returns 2.
int UsageError(const std::string& message) {
  std::cerr << "vornel-upload: " << message << "\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}

// The timed beacon frames of one log, past those already queued, to the forwarder.
class NewFrameOffer final : public vornel::DataFrameSink {
 public:
  // `alreadyQueued` is the count the ledger holds for this log, both settled and waiting. That
  // many timed beacons at the start of the log are passed over.
  NewFrameOffer(vornel::SidsForwarder& forwarder, std::uint64_t alreadyQueued)
      : forwarder_(forwarder), alreadyQueued_(alreadyQueued) {}

  void OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length,
                   const vornel::StampInForce& stamp) override {
    // Only frames with a beacon's length that were kept whole are considered. Truncated frames are
    // neither offered nor counted.
    if (!vornel::IsBeaconFrame(length) || static_cast<std::int64_t>(kept) != length) {
      return;
    }
    const std::optional<std::int64_t> millis = stamp.Stamp().Millis();
    // Untimed frames are counted but not offered, and they do not advance `timed`. The skip count
    // therefore only ever covers timed frames.
    if (!millis) {
      ++untimed;
      return;
    }
    // `timed` counts every timed beacon, skipped or not. For example, with 5 already queued and 8
    // timed beacons in the log now, the first 5 are passed over and 3 are offered, so `queued`
    // ends at 3.
    if (timed++ >= alreadyQueued_) {
      // The frame is offered without its first byte, together with its reception time in
      // milliseconds.
      forwarder_.Offer({frame + 1, kept - 1}, *millis);
      ++queued;
    }
  }

  // These counters are public and are read by Upload after each log is decoded.
  std::uint64_t timed = 0;
  std::uint64_t untimed = 0;
  std::uint64_t queued = 0;

 private:
  vornel::SidsForwarder& forwarder_;
  std::uint64_t alreadyQueued_;
};

int Upload(int argc, char** argv) {
  // The application must exist before the argument list and the standard paths are read.
  QCoreApplication app(argc, argv);
  // The application name sets the folder QStandardPaths gives for AppDataLocation. The queue and
  // the ledger live there.
  QCoreApplication::setApplicationName(QStringLiteral("vornel"));

  vornel::ForwardingArguments forwarding;
  forwarding.SetForward();
  std::vector<std::string> logs;
  bool flush = false;
  const QStringList arguments = QCoreApplication::arguments();
  // Arguments are handled in order. A --help that comes after an unknown option is never reached,
  // because the usage error returns first.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QStringLiteral("--help")) {
      PrintUsage(std::cout);
      return 0;
    }
    if (arguments[i] == QStringLiteral("--flush")) {
      flush = true;
      continue;
    }
    // Take consumes a forwarding option and may advance `i` past its value.
    if (forwarding.Take(arguments, i)) {
      continue;
    }
    // Only "--" prefixes are rejected as unknown. A single-dash argument becomes a log name.
    if (arguments[i].startsWith(QStringLiteral("--"))) {
      return UsageError("unknown or incomplete option " + arguments[i].toStdString());
    }
    logs.push_back(arguments[i].toStdString());
  }
  std::string problem;
  // Resolve fills `problem` when the station settings are incomplete or wrong.
  const std::optional<vornel::SidsForwarding> station = forwarding.Resolve(problem);
  if (!station) {
    return UsageError(problem);
  }
  if (flush && !logs.empty()) {
    return UsageError("--flush takes no LOG: it sends what waits");
  }
  vornel::SortLogPaths(logs);

  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const std::filesystem::path folder(dataFolder.toStdU16String());
  // The queue lives in the kFolderName subfolder of the data folder.
  vornel::SidsForwarder forwarder(*station, folder / std::string(vornel::ForwardQueue::kFolderName));
  // The queue is started before the ledger is reconciled against its waiting count.
  if (const std::optional<vornel::ForwardQueueError> error = forwarder.Start()) {
    std::cerr << "vornel-upload: " << vornel::ForwardQueueErrorText(*error) << '\n';
    return kExitFailure;
  }
  vornel::UploadLedger ledger(folder / "uploaded-logs.txt");
  if (const std::optional<vornel::LedgerError> error = ledger.Load()) {
    std::cerr << "vornel-upload: " << vornel::LedgerErrorText(*error) << '\n';
    return kExitFailure;
  }
  // What an earlier run left that has gone since (a run that was killed).
  ledger.Reconcile(forwarder.Waiting());
  // Frames left by earlier runs are already in the queue, so they go out ahead of anything decoded
  // now.
  if (forwarder.Waiting() > 0) {
    std::cerr << "vornel-upload: " << forwarder.Waiting() << " frames waiting from earlier runs go first\n";
  } else if (logs.empty()) {
    std::cerr << "vornel-upload: no frames wait\n";
  }

  // Failures here are recorded but the run goes on, so other logs still queue and frames still
  // send.
  int status = 0;
  for (const std::string& log : logs) {
    // The ledger is keyed by the resolved path in UTF-8, so different spellings of one file share
    // a count.
    const std::string key = vornel::Utf8FromPath(vornel::ResolvedPath(log));
    const std::uint64_t settled = ledger.Settled(key);
    const std::uint64_t waiting = ledger.Waiting(key);
    NewFrameOffer offer(forwarder, settled + waiting);
    vornel::KissDecoder decoder;
    decoder.SetDataFrameSink(&offer);
    const vornel::DecodeFileResult result = vornel::DecodeKissFile(decoder, vornel::PathFromUtf8(log));
    // On an incomplete decode, the frames decoded before the failure stay queued and are still
    // added to the ledger below.
    if (!result.complete()) {
      std::cerr << "vornel-upload: " << result.message << '\n';
      status = kExitFailure;
    }
    // New frames enter the ledger as waiting. Reconcile later settles them against what the queue
    // still holds.
    ledger.AddWaiting(key, offer.queued);
    std::cerr << "vornel-upload: " << log << ": " << offer.queued << " new frames queued, " << settled
              << " sent before";
    if (waiting > 0) {
      std::cerr << ", " << waiting << " waiting from an earlier run";
    }
    if (offer.untimed > 0) {
      std::cerr << ", " << offer.untimed << " without a reception time skipped";
    }
    std::cerr << '\n';
  }
  // Before anything goes: a run that dies now queues none of these again,
  // and a power cut leaves none counted that the queue lost.
  if (!forwarder.SyncQueue()) {
    // A failed sync sets status 1, but sending still goes ahead.
    std::cerr << "vornel-upload: " << forwarder.LastError().toStdString() << '\n';
    status = kExitFailure;
  }
  // The ledger is saved before any frame is sent.
  if (const std::optional<vornel::LedgerError> error = ledger.Save()) {
    std::cerr << "vornel-upload: " << vornel::LedgerErrorText(*error) << '\n';
    status = kExitFailure;
  }

  // Runs until the queue is empty, sharing pauses, a wait is too long for a
  // command to sit through, or a signal asks it to stop.
  const auto finishWhenDone = [&forwarder] {
    // The loop ends with 0 only when the queue has drained. Any other exit comes from one of the
    // handlers below.
    if (forwarder.Waiting() == 0) {
      QCoreApplication::exit(0);
    }
  };
  // Every state change rechecks whether the queue is empty.
  QObject::connect(&forwarder, &vornel::SidsForwarder::stateChanged, &app, finishWhenDone);
  // A refused frame is only reported and the loop keeps running. The final check turns it into
  // status 1.
  QObject::connect(&forwarder, &vornel::SidsForwarder::frameRejected, &app, [](const QString& reason) {
    std::cerr << "vornel-upload: " << reason.toStdString() << '\n';
  });
  // A pause means a wrong address or access, so the run ends with every frame still waiting.
  QObject::connect(&forwarder, &vornel::SidsForwarder::paused, &app, [](const QString& message) {
    std::cerr << "vornel-upload: " << message.toStdString() << '\n';
    QCoreApplication::exit(kExitFailure);
  });
  // A retry longer than a minute ends the run. When the forwarder is paused, the paused handler
  // has already reported it.
  QObject::connect(&forwarder, &vornel::SidsForwarder::retryScheduled, &app, [&forwarder](qint64 waitMillis) {
    if (waitMillis > kLongestWaitMillis && !forwarder.Paused()) {
      std::cerr << "vornel-upload: " << forwarder.LastError().toStdString() << '\n';
      QCoreApplication::exit(kExitFailure);
    }
  });
  QObject::connect(&forwarder, &vornel::SidsForwarder::stopWaiting, &app, [] {
    std::cerr << "vornel-upload: stopping; waiting up to " << vornel::SidsForwarder::kStopWaitMillis / 1000
              << " s for the server's answer\n";
  });
  // The handlers are installed only now, so a signal during decoding still ends the process the
  // default way.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // A signal handler may only set a flag: the event loop looks at it.
  QTimer signalPoll;
  QObject::connect(&signalPoll, &QTimer::timeout, &app, [] {
    if (stopRequested != 0) {
      QCoreApplication::exit(kExitFailure);
    }
  });
  // Polling starts before exec, so the flag is checked throughout the loop.
  signalPoll.start(kSignalPollMillis);
  QTimer start;
  start.setSingleShot(true);
  QObject::connect(&start, &QTimer::timeout, &app, finishWhenDone);
  // A zero-delay single shot makes the first emptiness check run inside the event loop.
  // QCoreApplication::exit called before exec does nothing, so an already empty queue needs this
  // to end the run.
  start.start(0);
  // Why the loop ended matters not: what waits and what was refused tell.
  static_cast<void>(QCoreApplication::exec());
  // Polling stops before the forwarder is stopped, so a late signal cannot end anything further.
  signalPoll.stop();
  forwarder.Stop();

  // The ledger is reconciled again with whatever still waits after the loop, then saved.
  ledger.Reconcile(forwarder.Waiting());
  if (const std::optional<vornel::LedgerError> error = ledger.Save()) {
    std::cerr << "vornel-upload: " << vornel::LedgerErrorText(*error) << '\n';
    status = kExitFailure;
  }
  std::cerr << "vornel-upload: " << forwarder.StateText().toStdString() << '\n';
  if (forwarder.Waiting() > 0) {
    std::cerr << "vornel-upload: the waiting frames go first the next time vornel-upload runs\n";
  }
  // Everything given was delivered only when none waits and none was refused.
  if (forwarder.Waiting() > 0 || forwarder.Rejected() > 0) {
    // Frames still waiting or any refused frame give status 1, even when every log read cleanly.
    return kExitFailure;
  }
  // Otherwise the status collected from the logs, the sync and the first ledger save is returned.
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A std::exception escaping Upload is reported with its text and ends with status 1.
  try {
    return Upload(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "vornel-upload: " << error.what() << '\n';
    return kExitFailure;
  }
}
