// vornel-upload: shares the beacon frames of KISS logs recorded while
// offline with a telemetry server, as the live link forwards them.
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <algorithm>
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

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A wait longer than this ends the run: the frames stay queued for the next one.
constexpr qint64 kLongestWaitMillis = 60000;

constexpr const char* kUsage =
    "Usage: vornel-upload [--sids-url URL] --norad N --callsign C --lat DEG --lon DEG LOG...\n"
    "\n"
    "Sends the timed beacon frames of KISS logs (a recording made while the\n"
    "network was down, a log of another program) to a telemetry server with\n"
    "the Simple Downlink Share Convention (SIDS), each with its reception time.\n"
    "Frames without a reception time are skipped and counted.\n"
    "\n"
    "%s"
    "  --help          this text\n"
    "\n"
    "It remembers, in the user's data folder, how many frames of each log it\n"
    "has queued: a day file that has grown since gives only its new frames.\n"
    "Frames wait in forward-queue/ there until the server has them; a failure\n"
    "is tried again after 1 s, doubling, and a wait over a minute ends the run,\n"
    "leaving the frames to go first the next time. A frame the server refuses\n"
    "(4xx) is dropped and reported. Exit status: 0 when every frame went out,\n"
    "1 when a log could not be read or frames still wait, 2 for a wrong\n"
    "command line.\n";

void PrintUsage(std::ostream& out) {
  std::string usage(kUsage);
  usage.replace(usage.find("%s"), 2, vornel::ForwardingArguments::kUsageLines);
  out << usage;
}

int UsageError(const std::string& message) {
  std::cerr << "vornel-upload: " << message << "\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}

// The timed beacon frames of one log, past those already queued, to the forwarder.
class NewFrameOffer final : public vornel::DataFrameSink {
 public:
  NewFrameOffer(vornel::SidsForwarder& forwarder, std::uint64_t alreadyQueued)
      : forwarder_(forwarder), alreadyQueued_(alreadyQueued) {}

  void OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length,
                   const vornel::StampInForce& stamp) override {
    if (length != vornel::kBeaconFrameLength || static_cast<std::int64_t>(kept) != length) {
      return;
    }
    const std::optional<std::int64_t> millis = stamp.Stamp().Millis();
    if (!millis) {
      ++untimed;
      return;
    }
    if (timed++ >= alreadyQueued_) {
      forwarder_.Offer({frame + 1, kept - 1}, *millis);
      ++queued;
    }
  }

  std::uint64_t timed = 0;
  std::uint64_t untimed = 0;
  std::uint64_t queued = 0;

 private:
  vornel::SidsForwarder& forwarder_;
  std::uint64_t alreadyQueued_;
};

int Upload(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vornel"));

  vornel::ForwardingArguments forwarding;
  forwarding.SetForward();
  std::vector<std::string> logs;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QStringLiteral("--help")) {
      PrintUsage(std::cout);
      return 0;
    }
    if (forwarding.Take(arguments, i)) {
      continue;
    }
    if (arguments[i].startsWith(QStringLiteral("--"))) {
      return UsageError("unknown or incomplete option " + arguments[i].toStdString());
    }
    logs.push_back(arguments[i].toStdString());
  }
  std::string problem;
  const std::optional<vornel::SidsForwarding> station = forwarding.Resolve(problem);
  if (!station) {
    return UsageError(problem);
  }
  if (logs.empty()) {
    return UsageError("no LOG given");
  }
  vornel::SortLogPaths(logs);

  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const std::filesystem::path folder(dataFolder.toStdU16String());
  vornel::SidsForwarder forwarder(*station, folder / std::string(vornel::ForwardQueue::kFolderName));
  if (const std::optional<vornel::ForwardQueueError> error = forwarder.Start()) {
    std::cerr << "vornel-upload: " << vornel::ForwardQueueErrorText(*error) << '\n';
    return kExitFailure;
  }
  vornel::UploadLedger ledger(folder / "uploaded-logs.txt");
  if (const std::optional<vornel::LedgerError> error = ledger.Load()) {
    std::cerr << "vornel-upload: " << vornel::LedgerErrorText(*error) << '\n';
    return kExitFailure;
  }

  int status = 0;
  for (const std::string& log : logs) {
    const std::string key = vornel::Utf8FromPath(vornel::ResolvedPath(log));
    NewFrameOffer offer(forwarder, ledger.Queued(key));
    vornel::KissDecoder decoder;
    decoder.SetDataFrameSink(&offer);
    const vornel::DecodeFileResult result = vornel::DecodeKissFile(decoder, vornel::PathFromUtf8(log));
    if (!result.complete()) {
      std::cerr << "vornel-upload: " << result.message << '\n';
      status = kExitFailure;
    }
    ledger.SetQueued(key, std::max(offer.timed, ledger.Queued(key)));
    std::cerr << "vornel-upload: " << log << ": " << offer.queued << " new frames queued, "
              << offer.timed - offer.queued << " sent before";
    if (offer.untimed > 0) {
      std::cerr << ", " << offer.untimed << " without a reception time skipped";
    }
    std::cerr << '\n';
  }
  if (const std::optional<vornel::LedgerError> error = ledger.Save()) {
    std::cerr << "vornel-upload: " << vornel::LedgerErrorText(*error) << '\n';
    status = kExitFailure;
  }

  // Runs until the queue is empty, or a wait is too long for a command to sit through.
  const auto finishWhenDone = [&forwarder] {
    if (forwarder.Waiting() == 0) {
      QCoreApplication::exit(0);
    }
  };
  QObject::connect(&forwarder, &vornel::SidsForwarder::stateChanged, &app, finishWhenDone);
  QObject::connect(&forwarder, &vornel::SidsForwarder::frameRejected, &app, [](const QString& reason) {
    std::cerr << "vornel-upload: " << reason.toStdString() << '\n';
  });
  QObject::connect(&forwarder, &vornel::SidsForwarder::retryScheduled, &app, [&forwarder](qint64 waitMillis) {
    if (waitMillis > kLongestWaitMillis) {
      std::cerr << "vornel-upload: " << forwarder.LastError().toStdString() << '\n';
      QCoreApplication::exit(kExitFailure);
    }
  });
  QTimer start;
  start.setSingleShot(true);
  QObject::connect(&start, &QTimer::timeout, &app, finishWhenDone);
  start.start(0);
  const int sent = QCoreApplication::exec();
  forwarder.Stop();
  std::cerr << "vornel-upload: " << forwarder.StateText().toStdString() << '\n';
  if (forwarder.Waiting() > 0) {
    std::cerr << "vornel-upload: the waiting frames go first the next time vornel-upload runs\n";
  }
  return std::max(status, sent);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Upload(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "vornel-upload: " << error.what() << '\n';
    return kExitFailure;
  }
}
