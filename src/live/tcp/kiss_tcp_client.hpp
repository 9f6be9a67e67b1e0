#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include "live/session/kiss_link.hpp"
#include "live/transport/kiss_transport.hpp"

namespace vornel {

// A KISS-over-TCP client (Dire Wolf, gr-satellites, soundmodems): feeds the
// bytes it receives to a KissLinkSession and reconnects on its own, with the
// session's back-off, until it is told to disconnect. TCP keep-alive is on
// and there is no idle timeout: a link is silent for hours between passes.
class KissTcpClient : public KissTransport {
  Q_OBJECT

 public:
  // `session` outlives the client.
  explicit KissTcpClient(KissLinkSession& session, QObject* parent = nullptr);
  KissTcpClient(const KissTcpClient&) = delete;
  KissTcpClient& operator=(const KissTcpClient&) = delete;
  KissTcpClient(KissTcpClient&&) = delete;
  KissTcpClient& operator=(KissTcpClient&&) = delete;
  ~KissTcpClient() override;

  void ConnectTo(const QString& host, quint16 port);

  [[nodiscard]] QString Endpoint() const override { return host_ + ':' + QString::number(port_); }

 protected:
  void Open() override;
  void Close(bool stopping) override;
  [[nodiscard]] QIODevice& Device() override { return socket_; }

 private:
  void OnConnected();
  void OnSocketState(QAbstractSocket::SocketState socketState);

  QTcpSocket socket_;
  QString host_;
  quint16 port_ = 0;
  QString socketError_;  // as the socket said it, for the attempt or connection now ending
};

}  // namespace vornel
