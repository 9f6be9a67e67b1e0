#include "live/tcp/live_link.hpp"

#include <QDir>
#include <QStandardPaths>

#include "kiss/beacon_layout.hpp"

namespace vornel {

std::filesystem::path DefaultRecordingFolder() {
  const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             .filePath(QStringLiteral("VORNEL"));
  QDir().mkpath(folder);
  return std::filesystem::path(folder.toStdU16String());
}

LiveLink::LiveLink(const LiveLinkOptions& options, RecordSink* records, RecorderListener* recorderListener,
                   QObject* parent)
    : QObject(parent),
      options_(options),
      recorder_(options.recordingFolder, recorderListener),
      forwarder_(options.forwarding ? std::make_unique<SidsForwarder>(
                                          *options.forwarding,
                                          options.recordingFolder / std::string(ForwardQueue::kFolderName))
                                    : nullptr),
      fanOut_(recorder_, forwarder_.get()),
      session_(records, &fanOut_, LinkFilter{options.kissPort}),
      client_(session_) {
  retryTimer_.setInterval(kRetryMillis);
  connect(&retryTimer_, &QTimer::timeout, this, [this] {
    if (recorder_.WaitingFrames() > 0) {
      recorder_.Retry();
    }
  });
  recorder_.SetMinimumFreeBytes(options.minimumFreeBytes);
  freeSpaceTimer_.setInterval(kFreeSpaceMillis);
  connect(&freeSpaceTimer_, &QTimer::timeout, this, [this] { recorder_.CheckFreeSpace(); });
  session_.SetClockOffsetHandler([this](std::int64_t offset) { emit clockOffsetFound(offset); });
}

LiveLink::~LiveLink() { Stop(); }

void LiveLink::FrameFanOut::RecordFrame(std::span<const std::uint8_t> frame, std::int64_t unixMillis) {
  recorder_.RecordFrame(frame, unixMillis);
  // The frame as the decoder takes a beacon: the AX.25 frame after the command byte.
  if (forwarder_ != nullptr && static_cast<std::int64_t>(frame.size()) == kBeaconFrameLength) {
    forwarder_->Offer(frame.subspan(1), unixMillis);
  }
}

void LiveLink::Start() {
  retryTimer_.start();
  freeSpaceTimer_.start();
  recorder_.CheckFreeSpace();
  if (forwarder_ != nullptr) {
    forwarder_->Start();
  }
  client_.ConnectTo(options_.host, options_.port);
}

void LiveLink::Stop() {
  client_.Disconnect();
  retryTimer_.stop();
  freeSpaceTimer_.stop();
  recorder_.Retry();
  recorder_.Close();
  if (forwarder_ != nullptr) {
    forwarder_->Stop();
  }
}

LinkStatus LiveLink::Status() const {
  LinkStatus status;
  status.connection = client_.state();
  status.endpoint = client_.Endpoint();
  status.reason = client_.LastError();
  status.retrySeconds = client_.state() == KissTcpClient::State::Retrying ? client_.RetrySeconds() : 0;
  status.counts = session_.Counts();
  status.recording.folder = recorder_.Folder();
  status.recording.file = recorder_.CurrentPath();
  status.recording.error = recorder_.LastError();
  status.recording.waiting = recorder_.WaitingFrames();
  status.recording.dropped = recorder_.DroppedFrames();
  status.recording.written = recorder_.WrittenFrames();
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
