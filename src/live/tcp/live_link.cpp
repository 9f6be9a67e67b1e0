/*
 * Builds and runs one live reception: the constructor wires the day-file recorder, the optional
 * forwarder, the frame fan-out and the session, then picks a serial link or a TCP client as the
 * transport. Frames reach FrameFanOut through the session; it writes each to the day file, arms
 * the single-shot sync timer and offers beacon frames to the forwarder. Start starts the timers,
 * checks free space and opens the transport, Stop undoes that and finishes the recorder, and
 * Status gathers every figure the views show into one LinkStatus.
 */
#include "live/tcp/live_link.hpp"

#include <QDir>
#include <QStandardPaths>

#include "kiss/beacon_layout.hpp"
#include "live/serial/kiss_serial_link.hpp"

namespace vornel {

// A missing folder is made with its parents first; the path is returned either way.
std::filesystem::path DefaultRecordingFolder() {
  const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             .filePath(QStringLiteral("VORNEL"));
  QDir().mkpath(folder);
  return std::filesystem::path(folder.toStdU16String());
}

// The initializers follow declaration order and rely on it: the forwarder exists only when
// forwarding is set, with its queue in the recording folder's ForwardQueue subfolder; the fan-out
// gets its pointer, null otherwise; and the session passes data frames of the configured KISS port
// to the fan-out.
LiveLink::LiveLink(const LiveLinkOptions& options, RecordSink* records, RecorderListener* recorderListener,
                   QObject* parent)
    : QObject(parent),
      options_(options),
      recorder_(options.recordingFolder, recorderListener),
      forwarder_(options.forwarding ? std::make_unique<SidsForwarder>(
                                          *options.forwarding,
                                          options.recordingFolder / std::string(ForwardQueue::kFolderName))
                                    : nullptr),
      fanOut_(recorder_, forwarder_.get(), syncTimer_),
      session_(records, &fanOut_, LinkFilter{options.kissPort}) {
  if (options.serial) {
    client_ = std::make_unique<KissSerialLink>(session_, *options.serial);
  } else {
    auto tcp = std::make_unique<KissTcpClient>(session_);
    // A typed pointer to the client that client_ owns, because Start calls ConnectTo, which
    // KissTransport does not have.
    tcp_ = tcp.get();
    client_ = std::move(tcp);
  }
  retryTimer_.setInterval(kRetryMillis);
  // Ticks every second: waiting frames are retried only when there are some, but the sync check
  // runs on every tick.
  connect(&retryTimer_, &QTimer::timeout, this, [this] {
    if (recorder_.WaitingFrames() > 0) {
      recorder_.Retry();
    }
    // Frames written by the retry are synced by the next tick at the latest.
    recorder_.SyncIfDue();
  });
  // Armed by FrameFanOut for the time until the next sync is due.
  syncTimer_.setSingleShot(true);
  connect(&syncTimer_, &QTimer::timeout, this, [this] { recorder_.SyncIfDue(); });
  recorder_.SetMinimumFreeBytes(options.minimumFreeBytes);
  freeSpaceTimer_.setInterval(kFreeSpaceMillis);
  connect(&freeSpaceTimer_, &QTimer::timeout, this, [this] { recorder_.CheckFreeSpace(); });
  session_.SetClockOffsetHandler([this](std::int64_t offset) { emit clockOffsetFound(offset); });
}

LiveLink::~LiveLink() { Stop(); }

// A running sync timer is left alone, so a burst of frames cannot keep postponing the sync; with
// no sync due, no timer starts.
void LiveLink::FrameFanOut::RecordFrame(std::span<const std::uint8_t> frame, std::int64_t stampMillis,
                                        std::int64_t arrivalMillis) {
  recorder_.RecordFrame(frame, stampMillis, arrivalMillis);
  if (!syncTimer_.isActive()) {
    if (const std::optional<std::int64_t> due = recorder_.MillisUntilSync()) {
      syncTimer_.start(static_cast<int>(*due));
    }
  }
  // The frame as the decoder takes a beacon: the AX.25 frame after the command byte.
  if (forwarder_ != nullptr && IsBeaconFrame(static_cast<std::int64_t>(frame.size()))) {
    // The forwarder gets the TNC's stamp, not the arrival time.
    forwarder_->Offer(frame.subspan(1), stampMillis);
  }
}

// Free space is checked at once instead of waiting for the first ten-minute tick; a serial link
// opens through Start, while the TCP client takes host and port from the options.
void LiveLink::Start() {
  retryTimer_.start();
  freeSpaceTimer_.start();
  recorder_.CheckFreeSpace();
  if (forwarder_ != nullptr) {
    forwarder_->Start();
  }
  if (tcp_ != nullptr) {
    tcp_->ConnectTo(options_.host, options_.port);
  } else {
    client_->Start();
  }
}

// The transport goes first so that no frame arrives while the recorder finishes; the destructor
// runs this too.
void LiveLink::Stop() {
  client_->Disconnect();
  retryTimer_.stop();
  syncTimer_.stop();
  freeSpaceTimer_.stop();
  recorder_.Finish();
  if (forwarder_ != nullptr) {
    forwarder_->Stop();
  }
}

LinkStatus LiveLink::Status() const {
  LinkStatus status;
  status.connection = client_->state();
  status.endpoint = client_->Endpoint();
  status.labelName = client_->LabelName();
  status.reason = client_->LastError();
  status.reached = client_->Reached();
  // Zero in every state but Retrying.
  status.retrySeconds = client_->state() == KissTransport::State::Retrying ? client_->RetrySeconds() : 0;
  status.counts = session_.Counts();
  status.recording.folder = recorder_.Folder();
  status.recording.file = recorder_.CurrentPath();
  status.recording.error = recorder_.LastError();
  status.recording.waiting = recorder_.WaitingFrames();
  status.recording.lost = recorder_.LostFrames();
  status.recording.lossReason = recorder_.LossReason();
  status.recording.written = recorder_.WrittenFrames();
  // When forwarding is off, sharing keeps its defaults, with `on` false.
  if (forwarder_ != nullptr) {
    status.sharing = {true,
                      forwarder_->Forwarded(),
                      forwarder_->Waiting(),
                      forwarder_->Rejected(),
                      forwarder_->Failing(),
                      forwarder_->Paused(),
                      forwarder_->LastError()};
  }
  return status;
}

}  // namespace vornel
