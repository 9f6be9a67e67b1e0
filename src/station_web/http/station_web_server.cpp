/*
 * Serves the status page with Qt's HTTP server, fed by a GuardedTcpServer. That server counts open
 * connections and turns extra ones away with 503. Each socket it accepts gets a ConnectionGuard,
 * which sees the bytes before the HTTP server reads them. The guard refuses oversized heads,
 * announced bodies, idle connections and clients that leave answers unread. handleRequest answers
 * GET alone: the embedded pages from a fixed table, the dygraphs files read once at construction,
 * and the metrics and JSON endpoints built from the StationWatch on each request. Every other path
 * falls to missingHandler's 404.
 */
#include "station_web/http/station_web_server.hpp"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <optional>
#include <string>

#include "station_web/http/station_watch.hpp"
#include "station_web/metrics_text.hpp"
#include "station_web/status_json.hpp"

// The page's resources live in this static library: they are registered by hand.
static void InitPageResources() { Q_INIT_RESOURCE(station_web); }

namespace vornel {
namespace {

using Status = QHttpServerResponder::StatusCode;

// Nothing from another origin: the station may have no internet, and a page
// that fetches nothing else can be trusted on a phone.
constexpr const char* kSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// A file that cannot be opened gives an empty array: an empty embedded page is still answered with
// 200, an empty dygraphs file counts as absent.
QByteArray ReadWhole(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every answer, errors included, carries the same headers; no-store keeps each status fetch fresh.
void Answer(QHttpServerResponder& responder, Status status, const QByteArray& type, const QByteArray& body) {
  responder.write(body,
                  {{"Content-Type", type},
                   {"Content-Security-Policy", kSecurityPolicy},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Referrer-Policy", "no-referrer"},
                   {"Cache-Control", "no-store"}},
                  status);
}

// Built from the data and the size, so the whole text is copied, zero bytes included.
QByteArray Bytes(const std::string& text) { return {text.data(), static_cast<qsizetype>(text.size())}; }

// Watches one connection's bytes before the HTTP server reads them: the
// request head's size and end, a body announced, the idle time and the
// answers left unread. What it refuses gets a short answer and the
// connection closes; the HTTP server never sees its bytes.
class ConnectionGuard final : public QObject {
 public:
  ConnectionGuard(QTcpSocket* socket, const StationWebLimits& limits)
      : QObject(socket), socket_(socket), limits_(limits) {
    // Restarted after every complete head, the timer bounds both the time a head may take and the
    // idle time between requests.
    idle_.setSingleShot(true);
    // abort drops the connection at once without sending what is still queued.
    connect(&idle_, &QTimer::timeout, this, [this] { socket_->abort(); });
    idle_.start(limits_.idleMillis);
    connect(socket_, &QTcpSocket::readyRead, this, &ConnectionGuard::Scan);
  }

 private:
  void Scan() {
    if (refused_) {
      // After a refusal, incoming bytes are read and thrown away, so they never reach the HTTP
      // server.
      socket_->readAll();
      return;
    }
    // Checked on each arrival: a client that keeps asking but leaves over maxUnsentBytes of
    // answers unread (4 MiB by default) is cut.
    if (socket_->bytesToWrite() > limits_.maxUnsentBytes) {
      socket_->abort();  // it asks and does not read
      return;
    }
    // peek leaves the bytes in the socket for the HTTP server; only a copy is scanned.
    const QByteArray fresh = socket_->peek(socket_->bytesAvailable());
    for (const char c : fresh) {
      head_.append(c);
      // Counted byte by byte, so a head is refused at the first byte past the limit, the 8193rd
      // under the default 8 KiB.
      if (head_.size() > limits_.maxHeadBytes) {
        Refuse("431 Request Header Fields Too Large");
        return;
      }
      // Both CRLF and bare LF line ends close a head.
      if (head_.endsWith("\r\n\r\n") || head_.endsWith("\n\n")) {
        // A head of line ends alone is cleared without restarting the timer.
        if (head_.trimmed().isEmpty()) {
          head_.clear();  // blank lines between requests
          continue;
        }
        // Any body is refused, chunked or of non-zero length; the head is judged only once
        // complete.
        if (AnnouncesBody()) {
          Refuse("413 Content Too Large");
          return;
        }
        head_.clear();
        idle_.start(limits_.idleMillis);
      }
    }
  }

  [[nodiscard]] bool AnnouncesBody() const {
    const QByteArray lower = head_.toLower();
    // Searched after a newline, so only a header line matches, never the request line; lowercasing
    // makes the names case-blind.
    if (lower.contains("\ntransfer-encoding:")) {
      return true;
    }
    const qsizetype at = lower.indexOf("\ncontent-length:");
    if (at < 0) {
      return false;
    }
    const qsizetype end = lower.indexOf('\n', at + 1);
    // 16 is the length of "\ncontent-length:". The value up to the line's end, trimmed, must be
    // exactly "0": "0\r" trims to "0", while "5" or "00" is refused. The head ends with a newline,
    // so `end` is always found.
    return lower.mid(at + 16, end - at - 16).trimmed() != "0";
  }

 public:
  // Answers `status` alone and closes, whatever comes.
  void Refuse(const char* status) {
    // Set first, so each later readyRead only discards.
    refused_ = true;
    socket_->readAll();
    // disconnectFromHost sends what was written before closing.
    socket_->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket_->disconnectFromHost();
    // If the client never reads the refusal, the timer's abort still ends the connection after
    // idleMillis.
    idle_.start(limits_.idleMillis);  // a client that never reads the refusal still goes
  }

 private:
  QTcpSocket* socket_;
  const StationWebLimits& limits_;
  QTimer idle_;
  QByteArray head_;
  bool refused_ = false;
};

// Hands the HTTP server its connections, each under a guard, and at most
// maxConnections at once: the others get 503 and are closed.
class GuardedTcpServer final : public QTcpServer {
 public:
  // The count lives in a shared_ptr so the socket's destroyed handler can lower it even after the
  // server is gone.
  GuardedTcpServer(const StationWebLimits& limits, QObject* parent)
      : QTcpServer(parent), limits_(limits), open_(std::make_shared<int>(0)) {}

 protected:
  void incomingConnection(qintptr handle) override {
    auto* socket = new QTcpSocket(this);
    // A descriptor that cannot be taken over is dropped and its socket freed.
    if (!socket->setSocketDescriptor(handle)) {
      delete socket;
      return;
    }
    // Parented to the socket, the guard goes when the socket goes.
    auto* guard = new ConnectionGuard(socket, limits_);  // a child of the socket
    // A refused socket is not counted, never reaches the HTTP server, and is deleted once
    // disconnected. With 32 open, the 33rd gets 503 until one closes.
    if (*open_ >= limits_.maxConnections) {
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      guard->Refuse("503 Service Unavailable");
      return;
    }
    ++*open_;
    // Lowered on the socket's destruction, however the connection ends.
    connect(socket, &QObject::destroyed, [open = open_] { --*open; });
    // Caps the bytes the socket holds unread at twice the head limit, 16 KiB by default.
    socket->setReadBufferSize(limits_.maxHeadBytes * 2);
    addPendingConnection(socket);
  }

 private:
  StationWebLimits limits_;
  std::shared_ptr<int> open_;
};

}  // namespace

// The dygraphs files are read once; a missing one leaves an empty array, so its path gets 404 and
// HasChartLibrary is false.
StationWebServer::StationWebServer(const StationWatch& watch, StationWebLimits limits,
                                   const QString& scriptsFolder, QObject* parent)
    : QAbstractHttpServer(parent),
      watch_(watch),
      tcp_(new GuardedTcpServer(limits, this)),
      dygraphScript_(ReadWhole(scriptsFolder + QStringLiteral("/dygraph.min.js"))),
      dygraphStyle_(ReadWhole(scriptsFolder + QStringLiteral("/dygraph.min.css"))) {
  // Makes the ":/station_web/..." resources in kPages readable.
  InitPageResources();
}

StationWebServer::~StationWebServer() = default;

bool StationWebServer::Listen(const ListenAddress& address, QString& error) {
  const QString where = QString::fromStdString(address.host) + ':' + QString::number(address.port);
  QHostAddress host;
  // "localhost" maps to the IPv4 loopback; no other name is looked up, only IP addresses are
  // taken.
  if (address.host == "localhost") {
    host = QHostAddress::LocalHost;
  } else if (!host.setAddress(QString::fromStdString(address.host))) {
    error = where + QStringLiteral(": \"") + QString::fromStdString(address.host) +
            QStringLiteral("\" is no IP address");
    return false;
  }
  if (!tcp_->listen(host, address.port)) {
    error = where + QStringLiteral(": ") + tcp_->errorString();
    return false;
  }
  // Handed to the HTTP server only after listening worked, so a failed Listen leaves the server
  // unbound.
  bind(tcp_);
  return true;
}

quint16 StationWebServer::Port() const { return tcp_->serverPort(); }

bool StationWebServer::IsLoopback(const ListenAddress& address) {
  // A name other than "localhost" that does not parse gives a null address, which is not loopback.
  return address.host == "localhost" || QHostAddress(QString::fromStdString(address.host)).isLoopback();
}

bool StationWebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  // Every method but GET, HEAD included, gets 405.
  if (request.method() != QHttpServerRequest::Method::Get) {
    Answer(responder, Status::MethodNotAllowed, "text/plain; charset=utf-8", "read-only: GET only\n");
    return true;
  }
  const QString path = request.url().path();
  struct Page {
    const char* path;
    const char* resource;
    const char* type;
  };
  static constexpr Page kPages[] = {
      {"/", ":/station_web/index.html", "text/html; charset=utf-8"},
      {"/station.js", ":/station_web/station.js", "text/javascript; charset=utf-8"},
      {"/station.css", ":/station_web/station.css", "text/css; charset=utf-8"},
  };
  for (const Page& page : kPages) {
    // Matched on the path alone; a query string does not matter.
    if (path == QLatin1String(page.path)) {
      Answer(responder, Status::Ok, page.type, ReadWhole(QString::fromLatin1(page.resource)));
      return true;
    }
  }
  // An empty dygraphs file leaves its path to the final else, so it gets 404 like any unknown
  // path.
  if (path == QLatin1String("/dygraph.min.js") && !dygraphScript_.isEmpty()) {
    Answer(responder, Status::Ok, "text/javascript; charset=utf-8", dygraphScript_);
  } else if (path == QLatin1String("/dygraph.min.css") && !dygraphStyle_.isEmpty()) {
    Answer(responder, Status::Ok, "text/css; charset=utf-8", dygraphStyle_);
  } else if (path == QLatin1String("/metrics")) {
    // Each request builds a fresh snapshot.
    Answer(responder, Status::Ok, QByteArray(kMetricsContentType.data(), kMetricsContentType.size()),
           Bytes(MetricsText(watch_.Snapshot())));
  } else if (path == QLatin1String("/api/status")) {
    Answer(responder, Status::Ok, "application/json", Bytes(StatusJson(watch_.Snapshot())));
  } else if (path == QLatin1String("/api/records")) {
    const QUrlQuery query = request.query();
    // Tells an absent key (nullopt) apart from an empty value.
    const auto item = [&query](const char* key) -> std::optional<std::string> {
      if (!query.hasQueryItem(QLatin1String(key))) {
        return std::nullopt;
      }
      return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded).toStdString();
    };
    // ParseRecordsQuery gets the current time along with the raw items.
    const RecordsQueryResult parsed =
        ParseRecordsQuery(item("since"), item("channels"), QDateTime::currentMSecsSinceEpoch());
    if (!parsed.query) {
      // A query that does not parse gets 400 with the parser's error as JSON.
      Answer(responder, Status::BadRequest, "application/json", Bytes(ErrorJson(parsed.error)));
    } else {
      Answer(responder, Status::Ok, "application/json", Bytes(RecordsJson(watch_.History(), *parsed.query)));
    }
  } else {
    // Returning false makes the HTTP server call missingHandler, which answers 404.
    return false;
  }
  return true;
}

void StationWebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  Answer(responder, Status::NotFound, "text/plain; charset=utf-8", "not found\n");
}

}  // namespace vornel
