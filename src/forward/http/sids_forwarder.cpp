/*
 * Forwards queued frames to a SIDS server through one QNetworkAccessManager. Offer appends a frame
 * to the queue on disk and calls SendNext. SendNext posts the queue's front frame unless a request
 * is in flight, a wait runs, Stop is under way or the queue is closed. OnFinished turns the HTTP
 * status into a verdict and hands it to Settled, Pause or Retry; Pause and Retry start a clock
 * wait whose end calls SendNext again. Start must open the queue before anything is sent;
 * failing_, paused_ and lastError_ hold what StateText shows.
 */
#include "forward/http/sids_forwarder.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QUrlQuery>
#include <utility>

#include <vornel_version.hpp>  // generated: the version

#include "forward/http/server_answer.hpp"

namespace vornel {

namespace {

// The TLS errors of a reply, kept until it finishes.
const char* const kTlsErrorsProperty = "vornelTlsErrors";

// Formats a frame's reception time for the rejection message.
QString FrameTime(std::int64_t unixMillis) { return QString::fromStdString(IsoUtcMillis(unixMillis)); }

// The system's clock and a timer that never fires early (a coarse one may,
// by up to 5 %, and a server's Retry-After would be broken).
class SystemForwardClock final : public ForwardClock {
 public:
  SystemForwardClock() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    // The timer fires into whatever callback the last StartWait gave.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (due_) {
        due_();
      }
    });
  }
  [[nodiscard]] std::int64_t NowMillis() const override { return QDateTime::currentMSecsSinceEpoch(); }
  void StartWait(std::int64_t waitMillis, std::function<void()> due) override {
    due_ = std::move(due);
    // Starting an active QTimer restarts it, so a new wait replaces the one before.
    timer_.start(std::chrono::milliseconds(waitMillis));
  }
  void StopWait() override { timer_.stop(); }
  [[nodiscard]] bool Waiting() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> due_;
};

// "HTTP 404 Not Found", the reason as the server gave it.
QString StatusText(int status, const QNetworkReply* reply) {
  // trimmed() drops the trailing space when the server gave no reason phrase, giving "HTTP 503".
  return QStringLiteral("HTTP %1 %2")
      .arg(status)
      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
      .trimmed();
}

}  // namespace

std::optional<QUrl> ParseSidsUrl(const QString& text, QString& problem) {
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
      url.host().isEmpty()) {
    problem = QStringLiteral("the server URL \"%1\" is not an http:// or https:// address").arg(text);
    return std::nullopt;
  }
  return url;
}

QString ForwarderVersion() { return QStringLiteral(VORNEL_VERSION_TEXT); }

// The owned system clock is the default; SetClock only swaps the pointer, and systemClock_ stays
// alive either way.
SidsForwarder::SidsForwarder(SidsForwarding forwarding, std::filesystem::path queueFolder, QObject* parent)
    : QObject(parent),
      forwarding_(std::move(forwarding)),
      version_(ForwarderVersion()),
      queue_(std::move(queueFolder)),
      network_(this),
      systemClock_(std::make_unique<SystemForwardClock>()),
      clock_(systemClock_.get()) {
  // Redirects are not followed: a form posted elsewhere is not what was asked.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // Every reply of network_ reaches OnFinished, including replies that Stop aborted.
  connect(&network_, &QNetworkAccessManager::finished, this, &SidsForwarder::OnFinished);
  syncTimer_.setSingleShot(true);
  connect(&syncTimer_, &QTimer::timeout, this, [this] { SyncQueue(); });
}

SidsForwarder::~SidsForwarder() {
  // Too late to wait for an answer: the frame in flight stays queued.
  stopping_ = true;
  if (inFlight_) {
    QNetworkReply* reply = inFlight_;
    // inFlight_ is cleared before the abort, so a finished report for this reply finds it stale in
    // OnFinished, which then only deletes it.
    inFlight_ = nullptr;
    reply->disconnect(this);
    reply->abort();
  }
  queue_.Close();
}

std::optional<ForwardQueueError> SidsForwarder::Start() {
  // A queue that fails to open is reported through Fail and returned; nothing is sent.
  std::optional<ForwardQueueError> error = queue_.Open();
  if (error) {
    Fail(QString::fromStdString(ForwardQueueErrorText(*error)));
    return error;
  }
  SendNext();
  emit stateChanged();
  return std::nullopt;
}

void SidsForwarder::Stop() {
  // Guards against a second Stop while this one runs the event loop.
  if (stopping_) {
    return;
  }
  stopping_ = true;
  // A pending retry or pause wait is dropped; the frame it waited for stays queued.
  clock_->StopWait();
  if (inFlight_) {
    emit stopWaiting();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(kStopWaitMillis);
    // Events, not a loop of its own: a nested loop returns at once once the
    // program has been told to quit.
    while (inFlight_ && deadline.isActive()) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  // No answer in time: the request is aborted and its frame stays at the front of the queue.
  if (inFlight_) {
    QNetworkReply* reply = inFlight_;
    inFlight_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  syncTimer_.stop();
  if (queue_.IsOpen()) {
    // Kept so that Waiting() still answers after the queue is closed.
    waitingAtStop_ = queue_.Waiting();
    queue_.Close();
  }
  // Cleared so a later Start can send again.
  stopping_ = false;
}

void SidsForwarder::Offer(std::span<const std::uint8_t> frame, std::int64_t unixMillis) {
  // A failed append is reported only when the queue gives a LastError; either way nothing more
  // happens for this frame.
  if (!queue_.Append(frame, unixMillis)) {
    if (queue_.LastError()) {
      Fail(QString::fromStdString(ForwardQueueErrorText(*queue_.LastError())));
    }
    return;
  }
  SyncQueueWhenDue();
  SendNext();
  emit stateChanged();
}

bool SidsForwarder::SyncQueue() {
  syncTimer_.stop();
  // A closed queue has nothing to sync and counts as success.
  if (!queue_.IsOpen() || queue_.Sync()) {
    return true;
  }
  if (queue_.LastError()) {
    Fail(QString::fromStdString(ForwardQueueErrorText(*queue_.LastError())));
  }
  return false;
}

QString SidsForwarder::StateText() const {
  QString text =
      QStringLiteral("forwarded %1, waiting %2, rejected %3").arg(forwarded_).arg(Waiting()).arg(rejected_);
  if (!lastError_.isEmpty()) {
    text += (paused_ ? QStringLiteral("; paused: ") : QStringLiteral("; last error: ")) + lastError_;
  }
  return text;
}

void SidsForwarder::SyncQueueWhenDue() {
  // A timer already running is left alone, so a burst of frames does not keep pushing the sync
  // later.
  if (const auto due = queue_.SyncDueIn(); due && !syncTimer_.isActive()) {
    syncTimer_.start(*due);
  }
}

void SidsForwarder::SendNext() {
  // Each guard leaves the frame for a later call from OnFinished, the end of a wait, Start or
  // Offer.
  if (inFlight_ || stopping_ || clock_->Waiting() || !queue_.IsOpen()) {
    return;
  }
  const QueuedFrame* frame = queue_.Front();
  if (frame == nullptr) {
    // An empty queue just returns; a read error starts a back-off wait so the front frame is tried
    // again later.
    if (queue_.LastError()) {
      WaitAfterQueueError();
    }
    return;
  }
  // Each value percent-encoded whole, so no character of it can end a field.
  QUrlQuery form;
  for (const auto& [name, value] :
       SidsFormFields(forwarding_.station, frame->frame, frame->unixMillis, version_.toStdString())) {
    form.addQueryItem(QString::fromStdString(name),
                      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value))));
  }
  QNetworkRequest request(forwarding_.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("vornel/") + version_);
  // A transfer that makes no progress for kTimeoutMillis ends without an HTTP status, which counts
  // as no answer.
  request.setTransferTimeout(kTimeoutMillis);
  QNetworkReply* reply = network_.post(request, form.toString(QUrl::FullyEncoded).toLatin1());
  // The frame's time travels with the reply, for the rejection message in OnFinished.
  reply->setProperty("vornelFrameTime", static_cast<qlonglong>(frame->unixMillis));
  // The reasons are only recorded here; Retry adds them to its text when the reply ends without a
  // status.
  connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>& errors) {
    QStringList reasons;
    for (const QSslError& error : errors) {
      reasons << error.errorString();
    }
    // Never ignored: the handshake fails and the reasons say why.
    reply->setProperty(kTlsErrorsProperty, reasons.join(QStringLiteral("; ")));
  });
  inFlight_ = reply;
}

void SidsForwarder::OnFinished(QNetworkReply* reply) {
  // Deleted first, so every reply is freed, also one that Stop or the destructor already let go.
  reply->deleteLater();
  if (reply != inFlight_) {
    return;  // ended by Stop
  }
  inFlight_ = nullptr;
  // A reply without an HTTP status gives 0, which JudgeAnswer treats as no answer.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  switch (JudgeAnswer(status)) {
    case AnswerVerdict::Sent:
      Settled(FrameFate::Sent, {});
      break;
    case AnswerVerdict::Rejected:
      Settled(FrameFate::Rejected, QStringLiteral("the server refused the frame of %1: HTTP %2: %3")
                                       .arg(FrameTime(reply->property("vornelFrameTime").toLongLong()))
                                       .arg(status)
                                       .arg(QString::fromUtf8(reply->read(kAnswerShown)).simplified()));
      break;
    case AnswerVerdict::Paused:
      Pause(status, reply);
      break;
    case AnswerVerdict::Retry:
      Retry(status, reply);
      break;
  }
  // Arms the sync after the queue changed; SendNext then posts the next frame unless Pause or
  // Retry has just started a wait.
  SyncQueueWhenDue();
  emit stateChanged();
  SendNext();
}

void SidsForwarder::Settled(FrameFate fate, const QString& rejection) {
  // When the fate cannot be written, the frame stays at the front and the counters and failure
  // state are left untouched.
  if (!queue_.Settle(fate)) {
    WaitAfterQueueError();
    return;
  }
  // The server answered: whatever failed before works now.
  backoff_.Succeeded();
  const bool wasFailing = failing_;
  failing_ = false;
  paused_ = false;
  lastError_.clear();
  // recovered is emitted once, on the first settled frame after failed or paused.
  if (wasFailing) {
    emit recovered();
  }
  if (fate == FrameFate::Sent) {
    ++forwarded_;
  } else {
    ++rejected_;
    emit frameRejected(rejection);
  }
}

void SidsForwarder::Pause(int status, QNetworkReply* reply) {
  QString answer = StatusText(status, reply);
  const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  // A redirect's target is resolved against the request's URL and shown without user info.
  if (target.isValid() && !target.isEmpty()) {
    answer += QStringLiteral(" (to %1)").arg(reply->url().resolved(target).toString(QUrl::RemoveUserInfo));
  }
  lastError_ = QStringLiteral("%1: %2; the frames wait. Check the server's address.")
                   .arg(forwarding_.url.toString(QUrl::RemoveUserInfo), answer);
  // paused is emitted on the first such answer only; later ones just refresh lastError_.
  if (!paused_) {
    paused_ = true;
    failing_ = true;
    emit paused(QStringLiteral("Sharing paused: ") + lastError_);
  }
  clock_->StartWait(kPauseMillis, [this] { SendNext(); });
  emit retryScheduled(kPauseMillis);
}

void SidsForwarder::Retry(int status, QNetworkReply* reply) {
  QString reason;
  // Without an HTTP status, the network error text is used, plus any TLS reasons collected during
  // the handshake.
  if (status != 0) {
    reason = StatusText(status, reply);
  } else {
    reason = reply->errorString();
    const QString tls = reply->property(kTlsErrorsProperty).toString();
    if (!tls.isEmpty()) {
      reason += QStringLiteral(" (") + tls + QStringLiteral(")");
    }
  }
  const std::optional<std::int64_t> retryAfter =
      RetryAfterMillis(reply->rawHeader(QByteArrayLiteral("Retry-After")).toStdString(), clock_->NowMillis());
  // The back-off gets the server's Retry-After when it parses: "120" gives 120000 ms.
  const std::int64_t wait = backoff_.NextWaitMillis(retryAfter);
  // A retryable answer ends the paused state, so StateText shows "last error" again.
  paused_ = false;
  Fail(QStringLiteral("%1: %2; tried again in %3 s")
           .arg(forwarding_.url.toString(QUrl::RemoveUserInfo), reason.trimmed())
           .arg(static_cast<double>(wait) / 1000.0));
  clock_->StartWait(wait, [this] { SendNext(); });
  emit retryScheduled(wait);
}

void SidsForwarder::WaitAfterQueueError() {
  // The queue on disk failed: the frame stays, and is not sent again at once
  // (that would send it in a loop while its fate cannot be written).
  if (queue_.LastError()) {
    Fail(QString::fromStdString(ForwardQueueErrorText(*queue_.LastError())));
  }
  // No Retry-After applies here: the wait is the back-off's own next one.
  clock_->StartWait(backoff_.NextWaitMillis(), [this] { SendNext(); });
}

void SidsForwarder::Fail(const QString& reason) {
  lastError_ = reason;
  // failed is emitted once per failing stretch until Settled clears failing_; stateChanged is
  // emitted on every call.
  if (!failing_) {
    failing_ = true;
    emit failed(reason);
  }
  emit stateChanged();
}

}  // namespace vornel
