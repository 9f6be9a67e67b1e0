// vornel-live --http, fed by a KISS server on 127.0.0.1: a real Prometheus
// scrapes its metrics, a real headless Chromium reads its page, hostile
// clients get nothing but an error while every beacon is still printed and
// recorded. Every wait is bounded and waits for its cause.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "station_web/http/station_watch.hpp"
#include "station_web/http/station_web_server.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::Frame;
using testing::TempFolder;

// Drives the station program as a child process against an in-process KISS server and checks its
// HTTP side from outside; the last test runs StationWebServer in-process with small limits
// instead. KissFeed hands frames to whichever station connects, and Station starts the binary on
// the feed's port, reads the HTTP port it announces on stderr and counts CSV rows on stdout. Ask
// and Get speak raw HTTP over a socket. Every signal that accepts a connection or gathers output
// runs only while WaitUntil pumps the Qt event loop, so each check waits through WaitUntil.
// kWaitMillis, 30 s, is the default bound for those waits.
constexpr int kWaitMillis = 30000;

// A beacon frame whose Batt Voltage byte is `raw` ((raw + 60) / 20 volts).
std::string BattFrame(int raw) {
  // The second byte of the list is `raw`, cast to uint8_t, so only values 0 to 255 keep their
  // value; the tests pass 90 to 119.
  return Frame(BeaconData28({1, static_cast<std::uint8_t>(raw), 127, 8, 4, 100, 0, 80}));
}

// `done` is checked before the deadline, so a condition that already holds returns true even when
// `millis` is 0; a timeout returns false and leaves the caller to assert. Processing events each
// round is what delivers queued socket and process data; the short sleep keeps the loop from
// spinning.
bool WaitUntil(const std::function<bool()>& done, int millis = kWaitMillis) {
  const QDeadlineTimer deadline(millis);
  while (!done()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// A TNC on 127.0.0.1: sends `first` to each client that connects, and more on Send.
class KissFeed {
 public:
  // Port 0 lets the system pick a free port, which Port() later reports to the station. A failed
  // listen is only recorded, for the tests to assert through Listening().
  explicit KissFeed(std::string first) : first_(std::move(first)) {
    listening_ = server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several pending clients, so all of them are drained
      // here; each socket is a child of server_ and dies with it.
      while (QTcpSocket* client = server_.nextPendingConnection()) {
        // Every client gets `first_` when it connects, so a station that reconnects is sent the
        // opening frames again.
        client->write(first_.data(), static_cast<qint64>(first_.size()));
        clients_.push_back(client);
      }
    });
  }
  // Only clients accepted so far receive the frames, and Qt sends the buffered bytes during a
  // later event-loop pass, such as the next WaitUntil.
  void Send(const std::string& frames) {
    for (QTcpSocket* client : clients_) {
      client->write(frames.data(), static_cast<qint64>(frames.size()));
    }
  }
  [[nodiscard]] bool Listening() const { return listening_; }
  [[nodiscard]] QString Port() const { return QString::number(server_.serverPort()); }

 private:
  std::string first_;
  QTcpServer server_;
  std::vector<QTcpSocket*> clients_;
  bool listening_ = false;
};

// vornel-live with --http 0 and --csv, its output gathered as it comes.
class Station {
 public:
  // The output handlers are connected before start so no early output is missed. With `--http 0`
  // the station picks its own port and announces it on stderr, so the constructor waits for that
  // line. If the program exits first, or the wait times out, port_ stays 0, which each test
  // asserts, printing stderr.
  Station(const KissFeed& feed, const TempFolder& folder, const QStringList& more = {}) {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { out_ += process_.readAllStandardOutput(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError,
                     [this] { err_ += process_.readAllStandardError(); });
    process_.start(QStringLiteral(VORNEL_LIVE_PATH),
                   QStringList{"--port", feed.Port(), "--record-dir", QString::fromStdString(folder / "rec"),
                               "--csv", "--http", "0", "--min-free-mb", "0"} +
                       more);
    // The pattern is matched against all stderr gathered so far, so a line that arrives split over
    // several reads still matches once it is complete.
    const QRegularExpression told(QStringLiteral("status page on http://127.0.0.1:(\\d+)/"));
    WaitUntil([&] {
      const QRegularExpressionMatch match = told.match(QString::fromUtf8(err_));
      if (match.hasMatch()) {
        port_ = match.captured(1).toUShort();
      }
      return port_ != 0 || process_.state() == QProcess::NotRunning;
    });
  }
  // Only a process that is still running is killed; Stop() may already have ended it.
  ~Station() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kWaitMillis);
    }
  }
  // Copying and moving are deleted because the output handlers capture `this`.
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  Station(Station&&) = delete;
  Station& operator=(Station&&) = delete;

  [[nodiscard]] quint16 Port() const { return port_; }
  [[nodiscard]] QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  // CSV lines printed, the header not counted.
  [[nodiscard]] int Beacons() const { return std::max(0, static_cast<int>(out_.count('\n')) - 1); }
  // Beacons() subtracts the CSV header: for example, a header and five rows are six newlines,
  // which gives 5.
  [[nodiscard]] bool WaitForBeacons(int count) {
    return WaitUntil([&] { return Beacons() >= count; });
  }
  // SIGTERM, then its last line: "N recorded".
  [[nodiscard]] QByteArray Stop() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    // Stderr that arrived after the last readyRead signal is drained here, so the closing summary
    // line is included in the result.
    process_.waitForFinished(kWaitMillis);
    err_ += process_.readAllStandardError();
    return err_;
  }
  [[nodiscard]] const QByteArray& Err() const { return err_; }

 private:
  QProcess process_;
  QByteArray out_;
  QByteArray err_;
  quint16 port_ = 0;
};

// Sends `request` as it is to 127.0.0.1:`port`; the answer up to the
// server's close, or once a whole answer with its Content-Length came.
QByteArray Ask(quint16 port, const QByteArray& request) {
  // Connection failure gives an empty answer; a timeout returns whatever came so far.
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(kWaitMillis)) {
    return {};
  }
  socket.write(request);
  QByteArray answer;
  WaitUntil([&] {
    answer += socket.readAll();
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd >= 0) {
      const QRegularExpressionMatch length = QRegularExpression(QStringLiteral("Content-Length: (\\d+)"),
                                                                QRegularExpression::CaseInsensitiveOption)
                                                 .match(QString::fromLatin1(answer.left(headEnd)));
      // The answer is complete once the body reaches Content-Length. For example, a head ending at
      // index 100 with a length of 20 needs 100 + 4 + 20 = 124 bytes.
      if (length.hasMatch() && answer.size() >= headEnd + 4 + length.captured(1).toLongLong()) {
        return true;
      }
    }
    // Without a usable Content-Length, the server's close ends the wait.
    return socket.state() == QAbstractSocket::UnconnectedState;
  });
  return answer;
}

// Asks for a close so Ask ends when the body is sent, and returns the body alone.
QByteArray Get(quint16 port, const QByteArray& path) {
  const QByteArray answer =
      Ask(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

// A free port on 127.0.0.1 for a program of the test's to listen on.
quint16 FreePort() {
  // The probe is destroyed on return, which releases the port before Prometheus is told to bind
  // it.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

TEST(StationWeb, ARealPrometheusScrapesTheLastBeaconAndTheCount) {
  const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
  if (prometheus.isEmpty()) {
    GTEST_SKIP() << "prometheus is not installed";
  }
  // There are five frames, so the expected count is 5.
  const std::vector<int> raws = {100, 104, 96, 110, 91};  // the last: 7.55 V
  std::string frames;
  for (const int raw : raws) {
    frames += BattFrame(raw);
  }
  KissFeed feed(frames);
  ASSERT_TRUE(feed.Listening());
  const TempFolder folder;
  Station station(feed, folder);
  ASSERT_NE(station.Port(), 0) << station.Err().toStdString();
  // Scraping only after all five rows are printed makes the metrics reflect every frame.
  ASSERT_TRUE(station.WaitForBeacons(static_cast<int>(raws.size())));

  // The text as Prometheus' own checker reads it.
  const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
  // promtool is optional; the metrics body is piped to it on stdin, and a nonzero exit fails the
  // test with its output.
  if (!promtool.isEmpty()) {
    QProcess check;
    check.start(promtool, {"check", "metrics"});
    check.write(Get(station.Port(), "/metrics"));
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(kWaitMillis));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
  }

  const quint16 prometheusPort = FreePort();
  // A 1 s scrape interval brings the first scrape within seconds; the only target is the station's
  // HTTP port.
  testing::WriteFile(folder / "prometheus.yml",
                     "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\nscrape_configs:\n"
                     "  - job_name: station\n    static_configs:\n      - targets: ['127.0.0.1:" +
                         std::to_string(station.Port()) + "']\n");
  QProcess server;
  server.start(prometheus, {QString::fromStdString("--config.file=" + folder / "prometheus.yml"),
                            QString::fromStdString("--storage.tsdb.path=" + folder / "tsdb"),
                            QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort)});
  ASSERT_TRUE(server.waitForStarted(kWaitMillis));
  const auto query = [prometheusPort](const QByteArray& expression) -> std::optional<double> {
    const QByteArray answer = Get(
        prometheusPort, "/api/v1/query?query=" + QUrl::toPercentEncoding(QString::fromLatin1(expression)));
    const QJsonArray result = QJsonDocument::fromJson(answer).object()["data"].toObject()["result"].toArray();
    if (result.isEmpty()) {
      return std::nullopt;
    }
    return result[0].toObject()["value"].toArray()[1].toString().toDouble();
  };
  std::optional<double> beacons;
  std::optional<double> volts;
  // This allows 60 s for Prometheus to start and scrape both series.
  EXPECT_TRUE(WaitUntil(
      [&] {
        beacons = query("vornel_beacons_total");
        volts = query(R"(vornel_channel_value{channel="Batt Voltage"})");
        return beacons && volts;
      },
      60000))
      << "Prometheus never had both";
  EXPECT_EQ(beacons.value_or(-1), static_cast<double>(raws.size()));
  // The last raw value, 91, gives (91 + 60) / 20 = 7.55.
  EXPECT_DOUBLE_EQ(volts.value_or(-1), (91 + 60) / 20.0);
  const std::optional<double> up = query("vornel_link_up");
  // The feed stays connected, so the link must be reported up.
  EXPECT_EQ(up.value_or(-1), 1.0);
  server.kill();
  server.waitForFinished(kWaitMillis);
}

TEST(StationWeb, AHeadlessChromiumShowsTheBeaconAnAlarmAndTheChartAndANewBeacon) {
  if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty()) {
    GTEST_SKIP() << "chromium is not installed";
  }
  // 7.50 V is below warn_low 7.6 and above crit_low 7.2, so it is at the warning level, not the
  // critical one.
  KissFeed feed(BattFrame(100) + BattFrame(90));  // 8.00 V, then 7.50 V: a warning
  ASSERT_TRUE(feed.Listening());
  const TempFolder folder;
  testing::WriteFile(folder / "limits.ini", "[batt voltage]\nwarn_low = 7.6\ncrit_low = 7.2\n");
  Station station(feed, folder, {"--limits", QString::fromStdString(folder / "limits.ini")});
  ASSERT_NE(station.Port(), 0) << station.Err().toStdString();
  ASSERT_TRUE(station.WaitForBeacons(2));

  QProcess browser;
  // The driver script opens the page and takes one command per line on stdin, answering each with
  // one line that starts with "found" on success.
  browser.start(QStringLiteral("python3"), {QStringLiteral(VORNEL_PAGE_DRIVER), station.Url() + '/'});
  ASSERT_TRUE(browser.waitForStarted(kWaitMillis));
  // This reads up to a newline, or until the driver exits, within 90 s; trimming drops that
  // newline.
  const auto ask = [&browser](const QByteArray& command) {
    browser.write(command + '\n');
    QByteArray line;
    WaitUntil(
        [&] {
          line += browser.readAllStandardOutput();
          return line.endsWith('\n') || browser.state() == QProcess::NotRunning;
        },
        90000);
    return line.trimmed();
  };
  EXPECT_TRUE(ask("text 30 7.50").startsWith("found")) << "the last beacon";
  EXPECT_TRUE(ask("selector 10 #beacon tr.level-warning[data-channel='Batt Voltage']").startsWith("found"));
  EXPECT_TRUE(ask("text 10 warning: Batt Voltage low").startsWith("found")) << "the active alarm";
  EXPECT_TRUE(ask("selector 30 #charts .chart canvas").startsWith("found")) << "the chart";

  // (117 + 60) / 20 = 8.85.
  feed.Send(BattFrame(117));  // 8.85 V
  // Waiting for the station's row first means the page is asked only after the beacon has reached
  // the station.
  ASSERT_TRUE(station.WaitForBeacons(3));
  const QByteArray shown = ask("text 20 8.85");
  ASSERT_TRUE(shown.startsWith("found")) << shown.toStdString();
  // The page asks every second: the new beacon shows within 2 s of its arrival.
  std::cout << "[          ] the new beacon showed after " << shown.mid(6).toStdString() << " ms\n";
  // After "quit" the driver must exit with 0; otherwise its stderr is shown.
  ask("quit");
  browser.waitForFinished(kWaitMillis);
  EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
}

struct HostileCase {
  const char* name;
  QByteArray request;
  QByteArray answer;  // its status line begins so
};

TEST(StationWeb, HostileClientsGetAnErrorAndTheLinkLosesNoBeacon) {
  // 9000 bytes is used both as a header value and as a path, so both the header and the request
  // line overflow.
  const QByteArray longValue(9000, 'a');
  const std::vector<HostileCase> cases = {
      {"unknown path", "GET /etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
      {"dot-dot", "GET /../../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
      {"encoded dot-dot", "GET /%2e%2e/%2E%2E/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
      {"dot-dot after a served path", "GET /api/..%2f..%2fetc/passwd HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 404"},
      {"long header", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + longValue + "\r\n\r\n", "HTTP/1.1 431"},
      {"long request line", "GET /" + longValue + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 431"},
      {"a body", "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde", "HTTP/1.1 413"},
      {"a chunked body",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
      {"another method", "DELETE /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405"},
      {"a wrong records query", "GET /api/records?since=yesterday HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 400"},
      {"an unknown channel", "GET /api/records?channels=Foo HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
  };
  KissFeed feed(BattFrame(100));
  ASSERT_TRUE(feed.Listening());
  const TempFolder folder;
  Station station(feed, folder);
  ASSERT_NE(station.Port(), 0) << station.Err().toStdString();
  ASSERT_TRUE(station.WaitForBeacons(1));

  // A slow client sends one byte of its head at a time throughout.
  QTcpSocket slow;
  // This socket stays open for the whole test, writing one byte per case and never finishing its
  // head, so it holds one connection slot throughout.
  slow.connectToHost(QHostAddress::LocalHost, station.Port());
  ASSERT_TRUE(slow.waitForConnected(kWaitMillis));
  int beaconsSent = 1;
  for (const HostileCase& each : cases) {
    SCOPED_TRACE(each.name);
    slow.write("G");
    // A new beacon per case makes frames arrive while hostile requests are being answered; 100 + n
    // % 20 keeps the raw value within 100 to 119.
    feed.Send(BattFrame(100 + beaconsSent % 20));
    ++beaconsSent;
    const QByteArray answer = Ask(station.Port(), each.request);
    EXPECT_TRUE(answer.startsWith(each.answer)) << answer.left(200).toStdString();
  }
  // 100 connections at once: those beyond 32 get a 503 and a close.
  std::vector<std::unique_ptr<QTcpSocket>> crowd;
  // Every tenth connection another beacon is sent, 10 in all, so beaconsSent ends at 1 + 11 + 10 =
  // 22.
  for (int i = 0; i < 100; ++i) {
    crowd.push_back(std::make_unique<QTcpSocket>());
    crowd.back()->connectToHost(QHostAddress::LocalHost, station.Port());
    if (i % 10 == 0) {
      feed.Send(BattFrame(100 + beaconsSent % 20));
      ++beaconsSent;
    }
  }
  int refused = 0;
  WaitUntil([&] {
    refused = 0;
    for (const auto& socket : crowd) {
      // peek leaves the bytes unread and looks only at the status line.
      refused += socket->peek(12) == "HTTP/1.1 503" ? 1 : 0;
    }
    // 32 slots minus the slow client leaves 31 for the crowd, so 100 - 31 = 69 must be refused.
    return refused >= 100 - 32 + 1;  // the slow client holds one of the 32
  });
  EXPECT_GE(refused, 100 - 32 + 1);
  // Destroying the sockets closes their connections and frees their slots.
  crowd.clear();
  ASSERT_TRUE(station.WaitForBeacons(beaconsSent));
  // Once they are gone the station answers again, with every beacon counted.
  QByteArray metrics;
  // The scrape is repeated until the server has seen the closes and a slot is free, and the count
  // equals every beacon sent.
  EXPECT_TRUE(WaitUntil([&] {
    metrics = Get(station.Port(), "/metrics");
    return metrics.contains("vornel_beacons_total " + QByteArray::number(beaconsSent) + "\n");
  })) << metrics.toStdString();
  const QByteArray err = station.Stop();
  // The summary on stderr must account for every beacon as recorded and none as lost.
  EXPECT_TRUE(err.contains(QByteArray::number(beaconsSent) + " recorded, 0 lost")) << err.toStdString();
}

// The guard with short limits: an idle connection and a slow head are
// closed after the idle time; beyond the cap a 503; a client that never
// finishes its head costs one connection and nothing else.
TEST(StationWebGuard, IdleAndSlowClientsAreClosedAndTheCapHolds) {
  const StationWatch watch(nullptr, LimitsTable{}, 600'000);
  StationWebLimits limits;
  // The cap of 3 and the 300 ms idle time make the limits quick to reach.
  limits.maxConnections = 3;
  limits.idleMillis = 300;
  StationWebServer server(watch, limits);
  QString error;
  ASSERT_TRUE(server.Listen(ListenAddress{"127.0.0.1", 0}, error)) << error.toStdString();

  QTcpSocket idle;
  QTcpSocket slow;
  QTcpSocket served;
  // These three connections fill the cap, so the next one is over it.
  for (QTcpSocket* socket : {&idle, &slow, &served}) {
    socket->connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(socket->waitForConnected(kWaitMillis));
  }
  QTcpSocket beyond;
  beyond.connectToHost(QHostAddress::LocalHost, server.Port());
  QByteArray refused;
  EXPECT_TRUE(WaitUntil([&] {
    refused += beyond.readAll();
    return refused.startsWith("HTTP/1.1 503");
  })) << refused.toStdString();
  // A request on a connection within the cap is still answered, with a body holding a "link" key.
  served.write("GET /api/status HTTP/1.1\r\nHost: x\r\n\r\n");
  QByteArray answer;
  EXPECT_TRUE(WaitUntil([&] {
    answer += served.readAll();
    return answer.contains("\"link\"");
  })) << answer.toStdString();
  // The slow one keeps sending, a byte at a time, and still goes.
  EXPECT_TRUE(WaitUntil([&] {
    if (slow.state() == QAbstractSocket::ConnectedState) {
      slow.write("G");
    }
    QThread::msleep(20);
    return idle.state() == QAbstractSocket::UnconnectedState &&
           slow.state() == QAbstractSocket::UnconnectedState;
  })) << "idle and slow clients stay";
  // Their places are free again.
  EXPECT_EQ(Ask(server.Port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n").left(15), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace vornel
