#include "forward/http/sids_forwarder.hpp"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QUrlQuery>
#include <utility>

#include <vornel_version.hpp>  // generated: the version

namespace vornel {

namespace {

// The TLS errors of a reply, kept until it finishes.
const char* const kTlsErrorsProperty = "vornelTlsErrors";

QString FrameTime(std::int64_t unixMillis) { return QString::fromStdString(IsoUtcMillis(unixMillis)); }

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

SidsForwarder::SidsForwarder(SidsForwarding forwarding, std::filesystem::path queueFolder, QObject* parent)
    : QObject(parent),
      forwarding_(std::move(forwarding)),
      version_(ForwarderVersion()),
      queue_(std::move(queueFolder)),
      network_(this) {
  retryTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, &SidsForwarder::SendNext);
  // Redirects are not followed: a form posted elsewhere is not what was asked.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  connect(&network_, &QNetworkAccessManager::finished, this, &SidsForwarder::OnFinished);
}

SidsForwarder::~SidsForwarder() { Stop(); }

std::optional<ForwardQueueError> SidsForwarder::Start() {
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
  retryTimer_.stop();
  if (inFlight_) {
    QNetworkReply* reply = inFlight_;
    inFlight_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  if (queue_.IsOpen()) {
    waitingAtStop_ = queue_.Waiting();
  }
  queue_.Close();
}

void SidsForwarder::Offer(std::span<const std::uint8_t> frame, std::int64_t unixMillis) {
  if (!queue_.Append(frame, unixMillis)) {
    if (queue_.LastError()) {
      Fail(QString::fromStdString(ForwardQueueErrorText(*queue_.LastError())));
    }
    return;
  }
  SendNext();
  emit stateChanged();
}

QString SidsForwarder::StateText() const {
  QString text =
      QStringLiteral("forwarded %1, waiting %2, rejected %3").arg(forwarded_).arg(Waiting()).arg(rejected_);
  if (!lastError_.isEmpty()) {
    text += QStringLiteral("; last error: ") + lastError_;
  }
  return text;
}

void SidsForwarder::SendNext() {
  if (inFlight_ || retryTimer_.isActive() || !queue_.IsOpen()) {
    return;
  }
  const QueuedFrame* frame = queue_.Front();
  if (frame == nullptr) {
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
  request.setTransferTimeout(kTimeoutMillis);
  QNetworkReply* reply = network_.post(request, form.toString(QUrl::FullyEncoded).toLatin1());
  reply->setProperty("vornelFrameTime", static_cast<qlonglong>(frame->unixMillis));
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
  reply->deleteLater();
  if (reply != inFlight_) {
    return;  // aborted by Stop
  }
  inFlight_ = nullptr;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray answer = reply->read(kAnswerShown);
  const QString when = FrameTime(reply->property("vornelFrameTime").toLongLong());
  switch (JudgeAnswer(status)) {
    case AnswerVerdict::Sent:
      if (queue_.Settle(FrameFate::Sent)) {
        ++forwarded_;
        backoff_.Succeeded();
        failing_ = false;
      } else {
        WaitAfterQueueError();
      }
      break;
    case AnswerVerdict::Rejected: {
      const QString reason = QStringLiteral("the server refused the frame of %1: HTTP %2: %3")
                                 .arg(when)
                                 .arg(status)
                                 .arg(QString::fromUtf8(answer).simplified());
      if (queue_.Settle(FrameFate::Rejected)) {
        ++rejected_;
        backoff_.Succeeded();
        failing_ = false;
        lastError_ = reason;
        emit frameRejected(reason);
      } else {
        WaitAfterQueueError();
      }
      break;
    }
    case AnswerVerdict::Retry: {
      QString reason;
      if (status != 0) {
        reason = QStringLiteral("HTTP %1 %2")
                     .arg(status)
                     .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
      } else {
        reason = reply->errorString();
        const QString tls = reply->property(kTlsErrorsProperty).toString();
        if (!tls.isEmpty()) {
          reason += QStringLiteral(" (") + tls + QStringLiteral(")");
        }
      }
      const std::optional<std::int64_t> retryAfter =
          RetryAfterMillis(reply->rawHeader(QByteArrayLiteral("Retry-After")).toStdString(),
                           QDateTime::currentMSecsSinceEpoch());
      const std::int64_t wait = backoff_.NextWaitMillis(retryAfter);
      Fail(QStringLiteral("%1: %2; tried again in %3 s")
               .arg(forwarding_.url.toString(QUrl::RemoveUserInfo), reason.trimmed())
               .arg(static_cast<double>(wait) / 1000.0));
      retryTimer_.start(static_cast<int>(wait));
      emit retryScheduled(wait);
      break;
    }
  }
  emit stateChanged();
  SendNext();
}

void SidsForwarder::WaitAfterQueueError() {
  // The queue on disk failed: the frame stays, and is not sent again at once
  // (that would send it in a loop while its fate cannot be written).
  if (queue_.LastError()) {
    Fail(QString::fromStdString(ForwardQueueErrorText(*queue_.LastError())));
  }
  retryTimer_.start(static_cast<int>(backoff_.NextWaitMillis()));
}

void SidsForwarder::Fail(const QString& reason) {
  lastError_ = reason;
  if (!failing_) {
    failing_ = true;
    emit failed(reason);
  }
  emit stateChanged();
}

}  // namespace vornel
