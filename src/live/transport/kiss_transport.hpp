#pragma once

#include <QIODevice>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "live/session/kiss_link.hpp"
#include "live/session/reconnect_backoff.hpp"

namespace vornel {

// What carries a live link's bytes to its KissLinkSession: a TCP socket or a
// serial line. It opens the link, feeds the session what arrives in pieces,
// and after a loss or a failed attempt tries again on its own with the
// session's back-off, until it is told to disconnect. The states, the
// condition for an operator's log and the state text are the same for every
// transport; only the link's name differs.
class KissTransport : public QObject {
  Q_OBJECT

 public:
  enum class State : std::uint8_t { Disconnected, Connecting, Connected, Retrying };

  // `session` outlives the transport.
  explicit KissTransport(KissLinkSession& session, QObject* parent = nullptr);
  KissTransport(const KissTransport&) = delete;
  KissTransport& operator=(const KissTransport&) = delete;
  KissTransport(KissTransport&&) = delete;
  KissTransport& operator=(KissTransport&&) = delete;
  ~KissTransport() override = default;

  // Opens the link (and keeps it open) from a fresh back-off.
  void Start();
  // Closes the link and stops reopening it.
  void Disconnect();

  [[nodiscard]] State state() const { return state_; }
  // The link's name in texts: "127.0.0.1:8001", "/dev/ttyUSB0 at 9600".
  [[nodiscard]] virtual QString Endpoint() const = 0;
  // The name the window's short link label shows; empty: none (a TCP link to
  // this machine's soundmodem needs no name there).
  [[nodiscard]] virtual QString LabelName() const { return {}; }
  // The wait before the attempt now due, in whole seconds, while Retrying.
  [[nodiscard]] int RetryDelaySeconds() const { return static_cast<int>((retryDelayMillis_ + 999) / 1000); }
  // Seconds left until that attempt: the state text counts down.
  [[nodiscard]] int RetrySeconds() const;
  // Whether a further attempt is on its way (after a loss or a refusal).
  [[nodiscard]] bool AttemptScheduled() const { return retryTimer_.isActive(); }
  // Open at least once since Start.
  [[nodiscard]] bool Reached() const { return reached_; }
  // Why the last attempt or link ended; empty: the far end closed it.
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

 protected:
  // One attempt to open the link: the transport answers with Opened() or
  // Lost(), now or later.
  virtual void Open() = 0;
  // Closes the link at once, telling nothing; `stopping`: the user stopped it
  // (a last word to the TNC may go out), else it was lost.
  virtual void Close(bool stopping) = 0;
  // Where the bytes arrive; read only while the link is open.
  [[nodiscard]] virtual QIODevice& Device() = 0;

  // The link is open: bytes flow.
  void Opened();
  // Bytes wait on Device().
  void DataArrived();
  // The attempt failed or the open link broke, for `reason` (empty: the far
  // end closed it). What arrived before still counts; a frame left open is
  // dropped, and the next attempt is scheduled.
  void Lost(const QString& reason);
  // Whether the user wants the link (between Start and Disconnect).
  [[nodiscard]] bool Wanted() const { return wanted_; }

 private:
  void Attempt();
  bool PushPiece();
  void SetState(State state);
  [[nodiscard]] QString Condition() const;

  KissLinkSession& session_;
  QTimer retryTimer_;
  QTimer readMore_;  // reads the next piece of a burst
  Backoff backoff_ = ReconnectBackoff();
  State state_ = State::Disconnected;
  bool wanted_ = false;  // the user asked for the link
  bool linkOpen_ = false;
  bool reached_ = false;
  std::int64_t retryDelayMillis_ = 0;
  QString lastError_;
  QString condition_;  // the latest told by conditionChanged
};

}  // namespace vornel
