#include "live/tcp/kiss_tcp_client.hpp"

namespace vornel {

namespace {
// Bytes the socket keeps waiting for the session at most: a peer faster
// than the decoding is held back by TCP instead of growing memory.
constexpr qint64 kSocketBufferSize = qint64{256} * 1024;
}  // namespace

KissTcpClient::KissTcpClient(KissLinkSession& session, QObject* parent) : KissTransport(session, parent) {
  socket_.setReadBufferSize(kSocketBufferSize);
  connect(&socket_, &QTcpSocket::connected, this, &KissTcpClient::OnConnected);
  connect(&socket_, &QTcpSocket::readyRead, this, &KissTcpClient::DataArrived);
  // Queued: the socket reports its error after the state change, and the
  // retry is scheduled once both are known.
  connect(&socket_, &QTcpSocket::stateChanged, this, &KissTcpClient::OnSocketState, Qt::QueuedConnection);
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this] { socketError_ = socket_.errorString(); });
}

KissTcpClient::~KissTcpClient() {
  socket_.disconnect(this);
  socket_.abort();
}

void KissTcpClient::ConnectTo(const QString& host, quint16 port) {
  Disconnect();
  host_ = host;
  port_ = port;
  Start();
}

void KissTcpClient::Open() {
  socketError_.clear();
  socket_.connectToHost(host_, port_);
}

void KissTcpClient::Close(bool /*stopping*/) {
  if (socket_.state() != QAbstractSocket::UnconnectedState) {
    socket_.abort();
  }
}

void KissTcpClient::OnConnected() {
  socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  Opened();
}

void KissTcpClient::OnSocketState(QAbstractSocket::SocketState socketState) {
  // Queued: a later attempt may already be on its way.
  if (socketState != QAbstractSocket::UnconnectedState || !Wanted() || AttemptScheduled() ||
      socket_.state() != QAbstractSocket::UnconnectedState) {
    return;
  }
  Lost(socketError_);
}

}  // namespace vornel
