#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>

#include "live/session/kiss_link.hpp"
#include "live/session/reconnect_backoff.hpp"

namespace vornel {

// A KISS-over-TCP client (Dire Wolf, gr-satellites, soundmodems): feeds the
// bytes it receives to a KissLinkSession and reconnects on its own, with the
// session's back-off, until it is told to disconnect. TCP keep-alive is on
// and there is no idle timeout: a link is silent for hours between passes.
class KissTcpClient : public QObject {
  Q_OBJECT

 public:
  enum class State : std::uint8_t { Disconnected, Connecting, Connected, Retrying };

  // `session` outlives the client.
  explicit KissTcpClient(KissLinkSession& session, QObject* parent = nullptr);
  KissTcpClient(const KissTcpClient&) = delete;
  KissTcpClient& operator=(const KissTcpClient&) = delete;
  KissTcpClient(KissTcpClient&&) = delete;
  KissTcpClient& operator=(KissTcpClient&&) = delete;
  ~KissTcpClient() override;

  void ConnectTo(const QString& host, quint16 port);
  // Closes the link and stops reconnecting.
  void Disconnect();

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] QString Endpoint() const { return host_ + ':' + QString::number(port_); }
  // The wait before the attempt now due, in whole seconds, while Retrying.
  [[nodiscard]] int RetryDelaySeconds() const { return static_cast<int>((retryDelayMillis_ + 999) / 1000); }
  // Seconds left until that attempt: the state text counts down.
  [[nodiscard]] int RetrySeconds() const;
  // Whether a further attempt is on its way (after a loss or a refusal).
  [[nodiscard]] bool AttemptScheduled() const { return retryTimer_.isActive(); }
  // Connected at least once since ConnectTo.
  [[nodiscard]] bool Reached() const { return reached_; }
  // Why the last attempt or connection ended, as the socket says it.
  [[nodiscard]] const QString& LastError() const { return lastError_; }
  // The state and the link's counts in one line for an operator, e.g.
  // "TNC: connected to 127.0.0.1:8001 - 12 frames, 3 beacons".
  [[nodiscard]] QString StateText() const;

  // Bytes read per turn of the event loop while data waits: the session
  // works through a burst in pieces and the event loop stays responsive.
  static constexpr qint64 kReadPiece = qint64{64} * 1024;

 signals:
  void stateChanged();
  // The link's condition for an operator's log changed: it is connecting
  // for the first time, up, down for a new reason, or stopped. Attempts that
  // fail the same way again are no change.
  void conditionChanged();

 private:
  void Attempt();
  void OnConnected();
  void OnReadyRead();
  // Everything still buffered, at once (the link has closed).
  void DrainReadBuffer();
  bool PushPiece();
  void OnSocketState(QAbstractSocket::SocketState socketState);
  void SetState(State state);
  [[nodiscard]] QString Condition() const;

  KissLinkSession& session_;
  QTcpSocket socket_;
  QTimer retryTimer_;
  QTimer readMore_;  // reads the next piece of a burst
  Backoff backoff_ = ReconnectBackoff();
  QString host_;
  quint16 port_ = 0;
  State state_ = State::Disconnected;
  bool wanted_ = false;  // the user asked for the link
  bool linkOpen_ = false;
  bool reached_ = false;
  std::int64_t retryDelayMillis_ = 0;
  QString lastError_;
  QString condition_;  // the latest told by conditionChanged
};

}  // namespace vornel
