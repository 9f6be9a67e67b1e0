#pragma once

// Sharing received frames with a telemetry server (Qt Network, no widgets).
//
//   a frame and its reception time -> ForwardQueue (forward/queue: on disk,
//   oldest first) -> one HTTP POST at a time, its form encoded by QUrlQuery
//   -> sent, tried again after ForwardBackoff's wait, or rejected.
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

// Sends the frames of its queue to a SIDS server, one request at a time and
// in order, over a kept-alive connection. A 2xx answer settles a frame as
// sent; no answer (a network or TLS failure, 30 s without progress), 408,
// 429 or 5xx is tried again after the back-off; any other answer settles it
// as rejected, logged with the first 200 bytes of the server's answer.
// HTTPS certificates are always verified. Nothing here ever blocks: the
// caller's event loop runs on while a server is slow.
class SidsForwarder : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTimeoutMillis = 30000;
  static constexpr qsizetype kAnswerShown = 200;  // bytes of a rejecting answer logged

  // `queueFolder`: the queue's own folder (`forward-queue/` in the recording folder).
  SidsForwarder(SidsForwarding forwarding, std::filesystem::path queueFolder, QObject* parent = nullptr);
  SidsForwarder(const SidsForwarder&) = delete;
  SidsForwarder& operator=(const SidsForwarder&) = delete;
  SidsForwarder(SidsForwarder&&) = delete;
  SidsForwarder& operator=(SidsForwarder&&) = delete;
  ~SidsForwarder() override;

  // Opens the queue and sends what waits in it, oldest first. On an error
  // (another program forwards from the folder) nothing is forwarded.
  std::optional<ForwardQueueError> Start();
  // Ends a request in flight (its frame stays queued) and closes the queue.
  void Stop();

  // Queues an AX.25 frame (no KISS command byte) received at `unixMillis`.
  void Offer(std::span<const std::uint8_t> frame, std::int64_t unixMillis);

  [[nodiscard]] bool IsRunning() const { return queue_.IsOpen(); }
  [[nodiscard]] std::uint64_t Forwarded() const { return forwarded_; }
  [[nodiscard]] std::uint64_t Rejected() const { return rejected_; }
  // Frames in the queue; after Stop, those it left waiting for the next start.
  [[nodiscard]] std::uint64_t Waiting() const { return queue_.IsOpen() ? queue_.Waiting() : waitingAtStop_; }
  [[nodiscard]] bool Failing() const { return failing_; }
  [[nodiscard]] const QString& LastError() const { return lastError_; }
  // "forwarded N, waiting M, rejected R", then "; last error: ..." once there was one.
  [[nodiscard]] QString StateText() const;

 signals:
  void stateChanged();
  // Sending broke: said once, not again on each retry until a frame goes through.
  void failed(const QString& reason);
  // A frame the server refused, with its answer.
  void frameRejected(const QString& reason);
  // The front frame is tried again after `waitMillis`.
  void retryScheduled(qint64 waitMillis);

 private:
  void SendNext();
  void OnFinished(QNetworkReply* reply);
  void WaitAfterQueueError();
  void Fail(const QString& reason);

  SidsForwarding forwarding_;
  QString version_;
  ForwardQueue queue_;
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> inFlight_;
  QTimer retryTimer_;
  ForwardBackoff backoff_;
  std::uint64_t forwarded_ = 0;
  std::uint64_t rejected_ = 0;
  std::uint64_t waitingAtStop_ = 0;
  bool failing_ = false;
  QString lastError_;
};

}  // namespace vornel
