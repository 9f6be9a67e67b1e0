/*
 * Drives one live link at a time. Connect builds a LiveLink from the dialog's choice, gives it a
 * pending RecordBatch to fill, and turns the signals of its client and forwarder into status
 * messages. A repeating timer runs only while a link exists; on each tick it moves pending beacons
 * into the store through Flush and refreshes the state label. Disconnect stops the link, flushes
 * once more and then drops it. The RecorderListener callbacks turn recorder events into status
 * messages, and lostSinceUp_ lets TellCondition report a loss once and name the next connection as
 * the link back.
 */
#include "ui/live_link/tnc_link.hpp"

#include <QLabel>

#include "ui/live_link/link_status_window.hpp"

namespace vornel {

TncLink::TncLink(RecordStore& store, QLabel* stateLabel, QObject* parent)
    : QObject(parent), store_(store), stateLabel_(stateLabel) {
  // Beacons that arrive in a burst reach the store in at most one batch per kRedrawMillis.
  redrawTimer_.setInterval(kRedrawMillis);
  connect(&redrawTimer_, &QTimer::timeout, this, [this] {
    Flush();
    ShowState();
  });
}

TncLink::~TncLink() {
  // The store may be on its way out too: nothing more is handed to it.
  link_.reset();
}

void TncLink::Connect(const TncChoice& choice) {
  // Ending any earlier link flushes its beacons into the store under its own source before
  // pending_ is replaced below.
  Disconnect();
  LiveLinkOptions options;
  options.host = choice.host;
  options.port = choice.port;
  options.kissPort = choice.kissPort;
  if (choice.serial) {
    QString serialProblem;
    options.serial = choice.serialLine.Settings(serialProblem);
    // No link is made then: the previous one is already gone and the timer stopped.
    if (!options.serial) {
      emit statusMessage(QStringLiteral("Not connected: ") + serialProblem);
      return;
    }
  }
  // An empty folder means the default recording folder; a typed folder goes through UTF-16, so
  // non-ASCII paths keep their characters.
  options.recordingFolder = choice.recordingFolder.isEmpty()
                                ? DefaultRecordingFolder()
                                : std::filesystem::path(choice.recordingFolder.toStdU16String());
  // The source name is the serial line's name, or host:port, so host "tnc" on port 8001 gives
  // "tnc:8001".
  source_ = SourceInfo{SourceInfo::Kind::LiveLink,
                       options.serial ? SerialLinkName(*options.serial)
                                      : (options.host + ':' + QString::number(options.port)).toStdString()};
  // A fresh batch for this source; it gets a store source id only after Flush's first append.
  pending_.emplace(source_);
  lostSinceUp_ = false;
  QString sidsProblem;
  // Forwarding stays empty both when sharing is off and when it is wrong, but only the wrong case
  // leaves a problem text, so only that case is reported, and the link still connects without
  // sharing.
  options.forwarding = choice.sids.Forwarding(sidsProblem);
  if (!sidsProblem.isEmpty()) {
    emit statusMessage(QStringLiteral("Not sharing with a telemetry server: ") + sidsProblem);
  }
  RecorderListener* listener = this;
  // Flush re-emplaces pending_ in the same storage, so the pointer given here keeps pointing at
  // the current batch.
  link_ = std::make_unique<LiveLink>(options, &*pending_, listener);
  connect(&link_->Client(), &KissTcpClient::stateChanged, this, &TncLink::ShowState);
  connect(&link_->Client(), &KissTcpClient::conditionChanged, this, &TncLink::TellCondition);
  connect(link_.get(), &LiveLink::clockOffsetFound, this, [this](qint64 offset) {
    const QString text = QString::fromStdString(ClockOffsetText(offset));
    // Only the first character is upper-cased; the rest stays as the helper wrote it.
    emit statusMessage(text.left(1).toUpper() + text.mid(1));
  });
  // The forwarder's signals are connected only when the link has one.
  if (SidsForwarder* forwarder = link_->Forwarder()) {
    // Once per failure, not on every retry.
    connect(forwarder, &SidsForwarder::failed, this, [this](const QString& reason) {
      emit statusMessage(QStringLiteral("Sharing with the telemetry server failed: ") + reason);
    });
    connect(forwarder, &SidsForwarder::paused, this, &TncLink::statusMessage);
    connect(forwarder, &SidsForwarder::recovered, this,
            [this] { emit statusMessage(QStringLiteral("Sharing with the telemetry server works again")); });
    connect(forwarder, &SidsForwarder::stopWaiting, this, [this] {
      emit statusMessage(QStringLiteral("Waiting up to %1 s for the telemetry server's answer")
                             .arg(SidsForwarder::kStopWaitMillis / 1000));
    });
    connect(forwarder, &SidsForwarder::frameRejected, this,
            [this](const QString& reason) { emit statusMessage(reason.left(1).toUpper() + reason.mid(1)); });
  }
  redrawTimer_.start();
  link_->Start();
}

void TncLink::Disconnect() {
  if (link_ == nullptr) {
    return;
  }
  // Stop comes before Flush, so no beacons land in pending_ while it goes to the store; the last
  // state is shown before link_ is dropped, since ShowState does nothing once it is null.
  link_->Stop();
  Flush();
  ShowState();
  link_.reset();
  redrawTimer_.stop();
}

void TncLink::Flush() {
  // An empty batch is not appended, so a quiet interval costs neither a store append nor a
  // beaconsDelivered.
  if (pending_ && pending_->size() > 0) {
    // One source per link session, however many batches it takes.
    const SourceId joined = store_.Append(std::move(*pending_));
    // If one session flushes three times, the store holds one source: the second and third batches
    // carry `joined`.
    pending_.emplace(source_, joined);
    emit beaconsDelivered();
  }
}

void TncLink::ShowState() {
  if (link_ == nullptr) {
    return;
  }
  // The status is copied, so Status() still gives the last state after the link is gone.
  status_ = link_->Status();
  if (stateLabel_ != nullptr) {
    stateLabel_->setText(LinkLabelText(status_));
    stateLabel_->setToolTip(QStringLiteral("TNC link: click for its status"));
  }
  emit statusChanged();
}

void TncLink::TellCondition() {
  if (link_ == nullptr) {
    return;
  }
  // Once per change: a loss, a TNC never reached, the link back. Each
  // failed attempt of the same kind is no news.
  const KissTransport& client = link_->Client();
  // An empty error text is reported as "closed".
  const QString reason = client.LastError().isEmpty() ? QStringLiteral("closed") : client.LastError();
  switch (client.state()) {
    case KissTcpClient::State::Connected:
      emit statusMessage(
          QStringLiteral("TNC link %1: connected to %2")
              .arg(lostSinceUp_ ? QStringLiteral("back") : QStringLiteral("up"), client.Endpoint()));
      lostSinceUp_ = false;
      break;
    case KissTcpClient::State::Retrying:
      // A TNC that was never reached is reported as not reached on each retry, and lostSinceUp_
      // stays as it is.
      if (!client.Reached()) {
        emit statusMessage(
            QStringLiteral("TNC at %1 not reached: %2; trying again").arg(client.Endpoint(), reason));
      } else {
        emit statusMessage(QStringLiteral("TNC link to %1 %2: %3; trying again until it is back")
                               .arg(client.Endpoint(),
                                    lostSinceUp_ ? QStringLiteral("still down") : QStringLiteral("lost"),
                                    reason));
        lostSinceUp_ = true;
      }
      break;
    case KissTcpClient::State::Connecting:
    // Connecting and Disconnected put nothing in the status line.
    case KissTcpClient::State::Disconnected:
      break;
  }
}

void TncLink::RecordingTo(const std::filesystem::path& path, bool shared) {
  const QString shown = QString::fromStdU16String(path.u16string());
  emit recordingFileChanged(shown);
  // recordingFileChanged goes out in both cases; only a shared file is also named in the status
  // line.
  if (shared) {
    emit statusMessage(
        QStringLiteral("Recording to %1 (another recorder writes the day's first file)").arg(shown));
  }
}

void TncLink::RecordingFailed(const RecordingError& error) {
  emit statusMessage(QString::fromStdString(RecordingErrorText(error)));
}

void TncLink::FramesLost(const RecordingError& reason, std::uint64_t lostSoFar) {
  // lostSoFar is a running total, so the text reads "1 frame lost" or "3 frames lost".
  emit statusMessage((lostSoFar == 1 ? QStringLiteral("%1 frame lost, never recorded: %2")
                                     : QStringLiteral("%1 frames lost, never recorded: %2"))
                         .arg(lostSoFar)
                         .arg(QString::fromStdString(RecordingErrorPlace(reason))));
}

void TncLink::RecordingResumed() { emit statusMessage(QStringLiteral("Recording resumed")); }

void TncLink::FreeSpaceChanged(const FreeSpace& space) {
  emit statusMessage(QString::fromStdString(FreeSpaceText(space)));
}

}  // namespace vornel
