#pragma once

// vornel-live's status server (Qt HTTP Server, on the program's event
// loop): the status page and its scripts, /metrics, /api/status and
// /api/records, read-only. A thin guard over each connection refuses what a
// station need not take: a request head over 8 KiB, a request with a body,
// more than 32 connections at once, a connection idle for 30 s, a client
// that does not read its answers.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "station_web/web_query.hpp"

class QTcpServer;

namespace vornel {

class StationWatch;

struct StationWebLimits {
  int maxConnections = 32;
  qint64 maxHeadBytes = qint64{8} * 1024;
  int idleMillis = 30'000;                          // also the time a request head may take
  qint64 maxUnsentBytes = qint64{4} * 1024 * 1024;  // answers a client has not read
};

class StationWebServer final : public QAbstractHttpServer {
  Q_OBJECT

 public:
  // `scriptsFolder` holds dygraphs (Debian's libjs-dygraphs).
  explicit StationWebServer(const StationWatch& watch, StationWebLimits limits = {},
                            const QString& scriptsFolder = QStringLiteral(VORNEL_DYGRAPHS_DIR),
                            QObject* parent = nullptr);
  StationWebServer(const StationWebServer&) = delete;
  StationWebServer& operator=(const StationWebServer&) = delete;
  StationWebServer(StationWebServer&&) = delete;
  StationWebServer& operator=(StationWebServer&&) = delete;
  ~StationWebServer() override;

  // Listens on `address`; false with `error` ("127.0.0.1:8080: The bound
  // address is already in use") when it cannot.
  bool Listen(const ListenAddress& address, QString& error);
  [[nodiscard]] quint16 Port() const;
  // Whether the address is reachable from other machines.
  [[nodiscard]] static bool IsLoopback(const ListenAddress& address);
  // Whether dygraphs was found: without it the page has no chart.
  [[nodiscard]] bool HasChartLibrary() const { return !dygraphScript_.isEmpty(); }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  const StationWatch& watch_;
  QTcpServer* tcp_ = nullptr;  // a child
  QByteArray dygraphScript_;
  QByteArray dygraphStyle_;
};

}  // namespace vornel
