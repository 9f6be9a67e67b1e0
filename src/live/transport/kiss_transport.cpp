#include "live/transport/kiss_transport.hpp"

#include <QByteArray>
#include <algorithm>
#include <span>
#include <utility>

namespace vornel {

KissTransport::KissTransport(KissLinkSession& session, QObject* parent) : QObject(parent), session_(session) {
  retryTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, &KissTransport::Attempt);
  readMore_.setSingleShot(true);
  readMore_.setInterval(0);
  connect(&readMore_, &QTimer::timeout, this, &KissTransport::DataArrived);
}

void KissTransport::Start() {
  Disconnect();
  wanted_ = true;
  reached_ = false;
  backoff_.Succeeded();
  lastError_.clear();
  Attempt();
}

void KissTransport::Disconnect() {
  wanted_ = false;
  retryTimer_.stop();
  readMore_.stop();
  Close(linkOpen_);
  if (linkOpen_) {
    linkOpen_ = false;
    session_.LinkClosed();
  }
  SetState(State::Disconnected);
}

void KissTransport::Attempt() {
  if (!wanted_) {
    return;
  }
  SetState(State::Connecting);
  Open();
}

void KissTransport::Opened() {
  backoff_.Succeeded();
  linkOpen_ = true;
  reached_ = true;
  lastError_.clear();
  SetState(State::Connected);
}

// One piece of what arrived through the session; false when there was none.
bool KissTransport::PushPiece() {
  const QByteArray piece = Device().read(kReadPiece);
  if (piece.isEmpty()) {
    return false;
  }
  session_.Push(std::span(reinterpret_cast<const std::uint8_t*>(piece.constData()),
                          static_cast<std::size_t>(piece.size())));
  return true;
}

void KissTransport::DataArrived() {
  if (!linkOpen_) {
    return;
  }
  PushPiece();
  // One piece per turn of the event loop: a peer that sends faster than the
  // link decodes cannot keep the window from redrawing.
  // A zero timer, not a posted call: timers and painting get their turn too.
  if (Device().bytesAvailable() > 0 && !readMore_.isActive()) {
    readMore_.start();
  }
}

void KissTransport::Lost(const QString& reason) {
  if (!wanted_ || retryTimer_.isActive()) {
    return;
  }
  if (linkOpen_) {
    // What arrived before the loss still counts, a frame left open is dropped.
    while (Device().bytesAvailable() > 0 && PushPiece()) {
    }
    linkOpen_ = false;
    session_.LinkClosed();
  }
  readMore_.stop();
  Close(false);
  lastError_ = reason;
  retryDelayMillis_ = backoff_.NextWaitMillis();
  retryTimer_.start(static_cast<int>(retryDelayMillis_));
  SetState(State::Retrying);
}

void KissTransport::SetState(State state) {
  if (state == state_ && state != State::Retrying) {
    return;
  }
  state_ = state;
  emit stateChanged();
  if (QString condition = Condition(); condition != condition_) {
    condition_ = std::move(condition);
    emit conditionChanged();
  }
}

QString KissTransport::Condition() const {
  switch (state_) {
    case State::Disconnected:
      return QStringLiteral("stopped");
    case State::Connecting:
      // A new attempt after a loss is still the loss.
      return condition_.startsWith(QStringLiteral("down")) ? condition_ : QStringLiteral("connecting");
    case State::Connected:
      return QStringLiteral("up");
    case State::Retrying:
      return QStringLiteral("down: ") + lastError_;
  }
  return {};
}

int KissTransport::RetrySeconds() const {
  if (!retryTimer_.isActive()) {
    return RetryDelaySeconds();
  }
  // A coarse timer may report a little more than it was started with.
  const std::int64_t remaining = std::min<std::int64_t>(retryTimer_.remainingTime(), retryDelayMillis_);
  return static_cast<int>((remaining + 999) / 1000);
}

QString KissTransport::StateText() const {
  QString text;
  switch (state_) {
    case State::Disconnected:
      text = QStringLiteral("TNC: disconnected");
      break;
    case State::Connecting:
      text = QStringLiteral("TNC: connecting to %1").arg(Endpoint());
      break;
    case State::Connected:
      text = QStringLiteral("TNC: connected to %1").arg(Endpoint());
      break;
    case State::Retrying:
      text = QStringLiteral("TNC: %1 lost (%2), retrying in %3 s")
                 .arg(Endpoint(), lastError_.isEmpty() ? QStringLiteral("closed") : lastError_)
                 .arg(RetrySeconds());
      break;
  }
  const LinkCounts& counts = session_.Counts();
  text += QStringLiteral(" - %1 frames, %2 beacons").arg(counts.frames).arg(counts.beacons);
  if (counts.cutOff + counts.oversized > 0) {
    text += QStringLiteral(", %1 cut off, %2 too long").arg(counts.cutOff).arg(counts.oversized);
  }
  if (const std::string otherPorts = OtherPortsText(counts); !otherPorts.empty()) {
    text += QStringLiteral(", ") + QString::fromStdString(otherPorts);
  }
  return text;
}

}  // namespace vornel
