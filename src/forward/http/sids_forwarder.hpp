#pragma once

// Sharing received frames with a telemetry server (Qt Network, no widgets).
//
//   a frame and its reception time -> ForwardQueue (forward/queue: on disk,
//   oldest first) -> one HTTP POST at a time, its form encoded by QUrlQuery
//   -> sent, tried again after ForwardBackoff's wait, rejected, or kept with
//   every other frame while sharing pauses.
//
// Its one main type is SidsForwarder, which owns the queue.

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "forward/queue/forward_backoff.hpp"
#include "forward/queue/forward_queue.hpp"
#include "forward/queue/sids_form.hpp"

class QNetworkReply;

namespace vornel {

// Where frames go and who sends them.
struct SidsForwarding {
  SidsStation station;
  QUrl url =
      QUrl(QString::fromLatin1(kDefaultSidsUrl.data(), static_cast<qsizetype>(kDefaultSidsUrl.size())));
};

// `text` as an http:// or https:// URL with a host; none, with `problem`
// saying why, for anything else.
std::optional<QUrl> ParseSidsUrl(const QString& text, QString& problem);

// The program's version, as the form's `version` field gives it.
QString ForwarderVersion();

// The forwarder's time: the clock of a Retry-After date and the one wait
// before the next try. The program's is the system's, to the millisecond;
// tests put one of their own in.
class ForwardClock {
 public:
  ForwardClock() = default;
  ForwardClock(const ForwardClock&) = delete;
  ForwardClock& operator=(const ForwardClock&) = delete;
  ForwardClock(ForwardClock&&) = delete;
  ForwardClock& operator=(ForwardClock&&) = delete;
  virtual ~ForwardClock() = default;

  // Milliseconds since 1970 UTC.
  [[nodiscard]] virtual std::int64_t NowMillis() const = 0;
  // Calls `due` once, `waitMillis` from now and never earlier; replaces the
  // wait before.
  virtual void StartWait(std::int64_t waitMillis, std::function<void()> due) = 0;
  virtual void StopWait() = 0;
  [[nodiscard]] virtual bool Waiting() const = 0;
};

// Sends the frames of its queue to a SIDS server, one request at a time and
// in order, over a kept-alive connection. A 2xx answer settles a frame as
// sent; no answer (a network or TLS failure, 30 s without progress), 408,
// 429 or 5xx is tried again after the back-off; 400 and 422 settle it as
// rejected, logged with the first 200 bytes of the server's answer. Any
// other answer (a redirect, 401, 403, 404, ...) says the address or the
// access is wrong: sharing pauses with every frame kept, is told once, and
// tries again after 5 minutes. HTTPS certificates are always verified.
// Nothing here blocks but Stop, for at most kStopWaitMillis: the caller's
// event loop runs on while a server is slow.
class SidsForwarder : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTimeoutMillis = 30000;
  static constexpr qsizetype kAnswerShown = 200;  // bytes of a rejecting answer logged
  static constexpr std::int64_t kPauseMillis = std::int64_t{5} * 60 * 1000;
  static constexpr int kStopWaitMillis = 5000;  // for the answer to the request in flight

  // `queueFolder`: the queue's own folder (`forward-queue/` in the recording folder).
  SidsForwarder(SidsForwarding forwarding, std::filesystem::path queueFolder, QObject* parent = nullptr);
  SidsForwarder(const SidsForwarder&) = delete;
  SidsForwarder& operator=(const SidsForwarder&) = delete;
  SidsForwarder(SidsForwarder&&) = delete;
  SidsForwarder& operator=(SidsForwarder&&) = delete;
  ~SidsForwarder() override;

  // Times the waits by `clock` (it outlives the forwarder) instead of the system's.
  void SetClock(ForwardClock& clock) { clock_ = &clock; }

  // Opens the queue and sends what waits in it at once, oldest first. On an
  // error (another program forwards from the folder) nothing is forwarded.
  std::optional<ForwardQueueError> Start();
  // Waits up to kStopWaitMillis for the answer to a request in flight
  // (running the event loop, without user input), so its frame is not sent
  // again at the next start; then ends it if need be (the frame stays
  // queued) and closes the queue.
  void Stop();

  // Queues an AX.25 frame (no KISS command byte) received at `unixMillis`.
  void Offer(std::span<const std::uint8_t> frame, std::int64_t unixMillis);
  // Puts the queue on the disk now, not within the second: before a ledger
  // says the frames are queued. False when that failed (LastError).
  bool SyncQueue();

  [[nodiscard]] bool IsRunning() const { return queue_.IsOpen(); }
  [[nodiscard]] std::uint64_t Forwarded() const { return forwarded_; }
  [[nodiscard]] std::uint64_t Rejected() const { return rejected_; }
  // Frames in the queue; after Stop, those it left waiting for the next start.
  [[nodiscard]] std::uint64_t Waiting() const { return queue_.IsOpen() ? queue_.Waiting() : waitingAtStop_; }
  // The last try failed or sharing pauses; LastError says why until a
  // request goes through.
  [[nodiscard]] bool Failing() const { return failing_; }
  [[nodiscard]] bool Paused() const { return paused_; }
  [[nodiscard]] bool RequestInFlight() const { return !inFlight_.isNull(); }
  [[nodiscard]] const QString& LastError() const { return lastError_; }
  // "forwarded N, waiting M, rejected R", then "; paused: ..." or "; last
  // error: ..." while one stands.
  [[nodiscard]] QString StateText() const;

 signals:
  void stateChanged();
  // Sending broke: said once, not again on each retry until a frame goes through.
  void failed(const QString& reason);
  // "Sharing paused: URL: HTTP 404 Not Found; the frames wait. Check the
  // server's address.": said once, not again on each later try.
  void paused(const QString& message);
  // The server answers again after `failed` or `paused`: said once.
  void recovered();
  // A frame the server refused, with its answer.
  void frameRejected(const QString& reason);
  // The front frame is tried again after `waitMillis`.
  void retryScheduled(qint64 waitMillis);
  // Stop waits for the answer to the request in flight.
  void stopWaiting();

 private:
  void SendNext();
  void OnFinished(QNetworkReply* reply);
  void Settled(FrameFate fate, const QString& rejection);
  void Pause(int status, QNetworkReply* reply);
  void Retry(int status, QNetworkReply* reply);
  void WaitAfterQueueError();
  void Fail(const QString& reason);
  void SyncQueueWhenDue();

  SidsForwarding forwarding_;
  QString version_;
  ForwardQueue queue_;
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> inFlight_;
  std::unique_ptr<ForwardClock> systemClock_;
  ForwardClock* clock_;
  QTimer syncTimer_;
  Backoff backoff_ = ForwardBackoff();
  std::uint64_t forwarded_ = 0;
  std::uint64_t rejected_ = 0;
  std::uint64_t waitingAtStop_ = 0;
  bool failing_ = false;
  bool paused_ = false;
  bool stopping_ = false;
  QString lastError_;
};

}  // namespace vornel
