#include "live/tcp/live_link.hpp"

#include <QDir>
#include <QStandardPaths>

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
      session_(records, &recorder_, LinkFilter{options.kissPort}),
      client_(session_) {
  retryTimer_.setInterval(kRetryMillis);
  connect(&retryTimer_, &QTimer::timeout, this, [this] {
    if (recorder_.WaitingFrames() > 0) {
      recorder_.Retry();
    }
  });
}

LiveLink::~LiveLink() { Stop(); }

void LiveLink::Start() {
  retryTimer_.start();
  client_.ConnectTo(options_.host, options_.port);
}

void LiveLink::Stop() {
  client_.Disconnect();
  retryTimer_.stop();
  recorder_.Retry();
  recorder_.Close();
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
  return status;
}

}  // namespace vornel
