#include "live/tcp/kiss_tcp_client.hpp"

#include <QByteArray>
#include <algorithm>
#include <span>
#include <utility>

namespace vornel {

namespace {
// Bytes the socket keeps waiting for the session at most: a peer faster
// than the decoding is held back by TCP instead of growing memory.
constexpr qint64 kSocketBufferSize = qint64{256} * 1024;
}  // namespace

KissTcpClient::KissTcpClient(KissLinkSession& session, QObject* parent) : QObject(parent), session_(session) {
  retryTimer_.setSingleShot(true);
  socket_.setReadBufferSize(kSocketBufferSize);
  connect(&retryTimer_, &QTimer::timeout, this, &KissTcpClient::Attempt);
  readMore_.setSingleShot(true);
  readMore_.setInterval(0);
  connect(&readMore_, &QTimer::timeout, this, &KissTcpClient::OnReadyRead);
  connect(&socket_, &QTcpSocket::connected, this, &KissTcpClient::OnConnected);
  connect(&socket_, &QTcpSocket::readyRead, this, &KissTcpClient::OnReadyRead);
  // Queued: the socket reports its error after the state change, and the
  // retry is scheduled once both are known.
  connect(&socket_, &QTcpSocket::stateChanged, this, &KissTcpClient::OnSocketState, Qt::QueuedConnection);
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this] { lastError_ = socket_.errorString(); });
}

KissTcpClient::~KissTcpClient() {
  wanted_ = false;
  socket_.disconnect(this);
  socket_.abort();
}

void KissTcpClient::ConnectTo(const QString& host, quint16 port) {
  Disconnect();
  host_ = host;
  port_ = port;
  wanted_ = true;
  reached_ = false;
  backoff_.Succeeded();
  lastError_.clear();
  Attempt();
}

void KissTcpClient::Disconnect() {
  wanted_ = false;
  retryTimer_.stop();
  readMore_.stop();
  if (socket_.state() != QAbstractSocket::UnconnectedState) {
    socket_.abort();
  }
  if (linkOpen_) {
    linkOpen_ = false;
    session_.LinkClosed();
  }
  SetState(State::Disconnected);
}

void KissTcpClient::Attempt() {
  if (!wanted_) {
    return;
  }
  SetState(State::Connecting);
  socket_.connectToHost(host_, port_);
}

void KissTcpClient::OnConnected() {
  socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  backoff_.Succeeded();
  linkOpen_ = true;
  reached_ = true;
  lastError_.clear();
  SetState(State::Connected);
}

// One piece of what arrived through the session; false when there was none.
bool KissTcpClient::PushPiece() {
  const QByteArray piece = socket_.read(kReadPiece);
  if (piece.isEmpty()) {
    return false;
  }
  session_.Push(std::span(reinterpret_cast<const std::uint8_t*>(piece.constData()),
                          static_cast<std::size_t>(piece.size())));
  return true;
}

void KissTcpClient::OnReadyRead() {
  PushPiece();
  // One piece per turn of the event loop: a peer that sends faster than the
  // link decodes cannot keep the window from redrawing.
  // A zero timer, not a posted call: timers and painting get their turn too.
  if (socket_.bytesAvailable() > 0 && !readMore_.isActive()) {
    readMore_.start();
  }
}

void KissTcpClient::DrainReadBuffer() {
  while (socket_.bytesAvailable() > 0 && PushPiece()) {
  }
}

void KissTcpClient::OnSocketState(QAbstractSocket::SocketState socketState) {
  if (socketState != QAbstractSocket::UnconnectedState || !wanted_ || retryTimer_.isActive() ||
      socket_.state() != QAbstractSocket::UnconnectedState) {
    return;
  }
  // Lost or refused: what arrived before the close still counts, a frame
  // left open is dropped.
  DrainReadBuffer();
  if (linkOpen_) {
    linkOpen_ = false;
    session_.LinkClosed();
  }
  retryDelayMillis_ = backoff_.NextWaitMillis();
  retryTimer_.start(static_cast<int>(retryDelayMillis_));
  SetState(State::Retrying);
}

void KissTcpClient::SetState(State state) {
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

QString KissTcpClient::Condition() const {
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

int KissTcpClient::RetrySeconds() const {
  if (!retryTimer_.isActive()) {
    return RetryDelaySeconds();
  }
  // A coarse timer may report a little more than it was started with.
  const std::int64_t remaining = std::min<std::int64_t>(retryTimer_.remainingTime(), retryDelayMillis_);
  return static_cast<int>((remaining + 999) / 1000);
}

QString KissTcpClient::StateText() const {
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
