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
  recorder_.SetMinimumFreeBytes(options.minimumFreeBytes);
  freeSpaceTimer_.setInterval(kFreeSpaceMillis);
  connect(&freeSpaceTimer_, &QTimer::timeout, this, [this] { recorder_.CheckFreeSpace(); });
  session_.SetClockOffsetHandler([this](std::int64_t offset) { emit clockOffsetFound(offset); });
}

LiveLink::~LiveLink() { Stop(); }

void LiveLink::Start() {
  retryTimer_.start();
  freeSpaceTimer_.start();
  recorder_.CheckFreeSpace();
  client_.ConnectTo(options_.host, options_.port);
}

void LiveLink::Stop() {
  client_.Disconnect();
  retryTimer_.stop();
  freeSpaceTimer_.stop();
  recorder_.Retry();
  recorder_.Close();
}

}  // namespace vornel
