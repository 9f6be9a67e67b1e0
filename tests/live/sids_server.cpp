/*
 * Runs a loopback HTTP or HTTPS endpoint that takes SIDS telemetry forms, checks them the way
 * SatNOGS DB does, and answers from a script the test sets. The constructor listens and passes
 * each new connection to Serve, which buffers its bytes and cuts out whole requests by
 * Content-Length; Answer then records a ReceivedForm, takes the next scripted answer, replaces it
 * with a 400 when the form fails the checks, and writes, holds, drops or withholds the reply. Held
 * replies wait in held_ until ReleaseHeld writes them. The forms, accepted frames and connection
 * count it gathers are what tests read.
 */
#include "live/sids_server.hpp"

#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <set>

namespace vornel::testing {

namespace {

// The checks of SatNOGS DB's telemetry endpoint: every field there, each of its form.
QString Problem(const std::map<QString, QString>& fields) {
  const std::set<QString> expected = {"noradID", "source",    "timestamp", "frame",
                                      "locator", "longitude", "latitude",  "version"};
  std::set<QString> names;
  for (const auto& [name, value] : fields) {
    names.insert(name);
  }
  // The names must be exactly these eight: a missing or an extra field fails at once, before any
  // value is looked at.
  if (names != expected) {
    return QStringLiteral("fields are not the eight of SIDS");
  }
  // Each value is matched whole: frame must be pairs of upper-case hex digits, so lower case or an
  // odd length fails; longitude and latitude are unsigned with a hemisphere letter, such as
  // 11.58W; timestamp needs milliseconds and a Z.
  const std::map<QString, QString> patterns = {
      {"noradID", R"(\d+)"},
      {"source", R"([A-Za-z0-9/-]{3,10})"},
      {"timestamp", R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"},
      {"frame", R"(([0-9A-F]{2})+)"},
      {"locator", R"(longLat)"},
      {"longitude", R"(\d+(\.\d+)?[EW])"},
      {"latitude", R"(\d+(\.\d+)?[NS])"},
      {"version", R"(.+)"},
  };
  for (const auto& [name, pattern] : patterns) {
    // fields.at cannot throw here, since the name check above found all eight.
    if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(fields.at(name)).hasMatch()) {
      return name + QStringLiteral(" is malformed: ") + fields.at(name);
    }
  }
  return {};
}

// The reason phrase a real server gives.
QByteArray ReasonPhrase(int status) {
  static const std::map<int, QByteArray> phrases = {
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {410, "Gone"},
      {418, "I'm a teapot"},
      {422, "Unprocessable Content"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
  };
  const auto found = phrases.find(status);
  // A status not in the table gets the phrase Answer.
  return found == phrases.end() ? QByteArray("Answer") : found->second;
}

}  // namespace

SidsServer::SidsServer(quint16 port, const QString& certificate, const QString& key) {
  // Started first, so each form's atMillis counts from the server's construction.
  clock_.start();
  // With a certificate the server speaks TLS using it and an RSA key, both read as PEM; port 0
  // lets the system pick, which port() then reports.
  if (!certificate.isEmpty()) {
    tls_ = true;
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QFile certificateFile(certificate);
    QFile keyFile(key);
    certificateFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    configuration.setLocalCertificate(QSslCertificate(&certificateFile, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    server->setSslConfiguration(configuration);
    server_ = std::move(server);
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  server_->listen(QHostAddress::LocalHost, port);
  QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] {
    // Takes every pending connection on each signal, counting each toward connections().
    while (QTcpSocket* client = server_->nextPendingConnection()) {
      ++connections_;
      Serve(client);
    }
  });
}

QString SidsServer::url() const {
  return QStringLiteral("%1://127.0.0.1:%2/api/telemetry/")
      .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
      .arg(port());
}

void SidsServer::Serve(QTcpSocket* client) {
  // One buffer per connection, shared with the read slot, holds bytes until a whole request is
  // there.
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
  QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, buffer] {
    buffer->append(client->readAll());
    // Every whole request in the buffer, in order (the connection is kept alive).
    for (;;) {
      // A request is whole once the blank line after its head and Content-Length body bytes have
      // arrived; no Content-Length means no body. A 100-byte head with Content-Length 20 needs 124
      // bytes buffered.
      const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
      if (headEnd < 0) {
        return;
      }
      const QByteArray head = buffer->left(headEnd);
      const QRegularExpression lengthLine(QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
      const QRegularExpressionMatch length = lengthLine.match(QString::fromLatin1(head));
      const qsizetype bodyLength = length.hasMatch() ? length.captured(1).toLongLong() : 0;
      if (buffer->size() < headEnd + 4 + bodyLength) {
        return;
      }
      const QByteArray body = buffer->mid(headEnd + 4, bodyLength);
      // The request is cut off the buffer before Answer runs, so the next round of the loop starts
      // at the following request.
      buffer->remove(0, headEnd + 4 + bodyLength);
      Answer(client, head, body);
    }
  });
}

void SidsServer::Answer(QTcpSocket* client, const QByteArray& head, const QByteArray& body) {
  ReceivedForm form;
  form.atMillis = clock_.elapsed();
  const QRegularExpression typeLine(QStringLiteral("(?im)^content-type:\\s*(\\S+)"));
  form.contentType = typeLine.match(QString::fromLatin1(head)).captured(1).toLatin1();
  const QUrlQuery query(QString::fromLatin1(body));
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    form.fields[name] = value;
  }
  form.problem = Problem(form.fields);
  // A wrong content type outweighs any field problem found above.
  if (form.contentType != "application/x-www-form-urlencoded") {
    form.problem = QStringLiteral("not a form");
  }
  ServerAnswer answer;
  // An empty script answers 201, the default.
  if (!script_.empty()) {
    answer = script_.front();
    script_.pop_front();
  }
  // A failed check always answers 400 with its problem as the body; the scripted answer was still
  // taken, so the script moves on regardless.
  if (!form.problem.isEmpty()) {
    answer = ServerAnswer::Status(400, form.problem.toUtf8());
  }
  // Reset and silent answers record 0, as nothing was answered.
  form.answered = answer.reset || answer.silent ? 0 : answer.status;
  forms_.push_back(form);
  if (answer.reset) {
    client->abort();
    return;
  }
  if (answer.silent) {
    return;
  }
  // Only 2xx statuses add the frame to accepted_, in arrival order.
  if (answer.status / 100 == 2) {
    accepted_.push_back(form.fields["frame"]);
  }
  QByteArray reply =
      "HTTP/1.1 " + QByteArray::number(answer.status) + " " + ReasonPhrase(answer.status) + "\r\n";
  reply +=
      "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
  reply += answer.extraHeaders + "\r\n" + answer.body;
  // The whole reply is kept with a QPointer to the client, to be written by ReleaseHeld.
  if (answer.held) {
    held_.emplace_back(client, reply);
    return;
  }
  client->write(reply);
}

void SidsServer::ReleaseHeld() {
  // A client deleted after its disconnect reads as null through QPointer and is skipped; every
  // held reply is dropped afterwards either way.
  for (const auto& [client, reply] : held_) {
    if (!client.isNull()) {
      client->write(reply);
    }
  }
  held_.clear();
}

}  // namespace vornel::testing
