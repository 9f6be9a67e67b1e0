// Sharing frames with a telemetry server written here on 127.0.0.1: the
// exact form, retries, rejections, restarts, a slow server and TLS. Every
// wait is bounded.

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QProcess>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "forward/http/server_answer.hpp"
#include "forward/http/sids_forwarder.hpp"
#include "live/sids_server.hpp"
#include "live/tcp/live_link.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::ServerAnswer;
using testing::SidsServer;
using testing::TempFolder;

// Upper bound on every qWaitFor and on the openssl run, so a failing test ends instead of hanging.
constexpr int kWaitMillis = 20000;                    // the longest any condition is waited for
// Stamp base in epoch milliseconds; Offer stamps frame n with kFirstMillis + n, so frame 0's form
// timestamp ends in .558Z, as the exact-form test expects.
constexpr std::int64_t kFirstMillis = 1797105600558;  // 2026-12-12 20:00:00.558 UTC

// One station for every forwarder here: NORAD 99999, a callsign, a positive latitude and a
// negative longitude, which the form shows as 50.0755N and 11.58W.
SidsForwarding Station(const QString& url) {
  SidsForwarding forwarding;
  forwarding.station = SidsStation{99999, "OK1ABC-7", 50.0755, -11.58};
  forwarding.url = QUrl(url);
  return forwarding;
}

// Beacon data that differs only in its last byte, set to n; cast to a byte, n stays distinct from
// 0 to 255, and the tests use at most 50.
std::vector<std::uint8_t> FrameNumber(int n) {
  const std::string data = testing::BeaconData28({1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(n)});
  return {data.begin(), data.end()};
}

// Upper-case hex of the frame, the form the server's frame pattern demands and in which accepted()
// reports frames.
QString HexOf(const std::vector<std::uint8_t>& frame) {
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()))
          .toHex()
          .toUpper());
}

// Hex of frames from first up to end, end excluded: HexesOf(0, 3) is frames 0, 1 and 2.
std::vector<QString> HexesOf(int first, int end) {
  std::vector<QString> hexes;
  for (int n = first; n < end; ++n) {
    hexes.push_back(HexOf(FrameNumber(n)));
  }
  return hexes;
}

// Offers frames first to end − 1 in order, frame n stamped kFirstMillis + n.
void Offer(SidsForwarder& forwarder, int first, int end) {
  for (int n = first; n < end; ++n) {
    forwarder.Offer(FrameNumber(n), kFirstMillis + n);
  }
}

// What each answer does to a frame is in the loopback server's table below;
// here the reading of Retry-After alone.
TEST(ServerAnswer, RetryAfterInSecondsOrAsADate) {
  // 2026-10-21 07:27:00 UTC, a minute before the date below.
  constexpr std::int64_t kNow = 1792567620000;
  // The header is seconds, spaces around allowed, or an HTTP date in GMT taken against kNow: a
  // date one minute later gives 60000, a past one 0, one ten years on is held at a day, 86400000.
  // An impossible day, another zone, a misspelt month, a one-digit hour, a negative number and the
  // empty text give nothing.
  const std::vector<std::pair<std::string_view, std::optional<std::int64_t>>> retryAfters = {
      {" 120 ", 120000},
      {"0", 0},
      {"Wed, 21 Oct 2026 07:28:00 GMT", 60000},
      {"Wed, 21 Oct 2026 07:00:00 GMT", 0},                    // passed: at once
      {"Fri, 21 Oct 2036 07:28:00 GMT", 24 * 60 * 60 * 1000},  // at most a day
      {"Wed, 31 Sep 2026 07:28:00 GMT", std::nullopt},         // no such day
      {"Wed, 21 Oct 2026 07:28:00 CET", std::nullopt},
      {"Wed, 21 Okt 2026 07:28:00 GMT", std::nullopt},
      {"Wed, 21 Oct 2026 7:28:00 GMT", std::nullopt},
      {"-3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [header, millis] : retryAfters) {
    EXPECT_EQ(RetryAfterMillis(header, kNow), millis) << header;
  }
}

TEST(SidsForwarding, SendsTheExactFormOverOneConnection) {
  const TempFolder folder;
  SidsServer server;
  // Three frames offered at once must arrive as three exact forms, all on one kept-alive
  // connection, and leave nothing waiting.
  SidsForwarder forwarder(Station(server.url()), folder.path() / "forward-queue");
  // Start returns an error only when the queue cannot be opened; none is expected here.
  ASSERT_FALSE(forwarder.Start());
  Offer(forwarder, 0, 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder.Forwarded() == 3; }, kWaitMillis));

  ASSERT_EQ(server.forms().size(), 3U);
  const std::map<QString, QString> expected = {
      {"noradID", "99999"},
      {"source", "OK1ABC-7"},
      {"timestamp", "2026-12-12T20:00:00.558Z"},
      {"frame", HexOf(FrameNumber(0))},
      {"locator", "longLat"},
      {"longitude", "11.58W"},
      {"latitude", "50.0755N"},
      {"version", ForwarderVersion()},
  };
  // The whole first form is compared, so any extra, missing or changed field fails here even
  // before the server's own checks.
  EXPECT_EQ(server.forms()[0].fields, expected);
  EXPECT_EQ(server.forms()[0].problem, QString());
  EXPECT_EQ(server.accepted(), HexesOf(0, 3));
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(forwarder.Waiting(), 0U);
  EXPECT_EQ(forwarder.StateText(), "forwarded 3, waiting 0, rejected 0");
}

TEST(SidsForwarding, RetriesFailuresUntilEveryFrameArrivesOnce) {
  const TempFolder folder;
  SidsServer server;
  // The first three requests meet a reset, a 503 and a 429 asking for 3 s; every later request
  // gets the default 201, so each frame must get through once in the end.
  server.Script({ServerAnswer::Reset(), ServerAnswer::Status(503),
                 ServerAnswer::Status(429, "slow down", "Retry-After: 3\r\n")});
  SidsForwarder forwarder(Station(server.url()), folder.path() / "forward-queue");
  QSignalSpy failures(&forwarder, &SidsForwarder::failed);
  ASSERT_FALSE(forwarder.Start());
  Offer(forwarder, 0, 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder.Forwarded() == 3; }, kWaitMillis));

  EXPECT_EQ(server.accepted(), HexesOf(0, 3));
  EXPECT_EQ(forwarder.Rejected(), 0U);
  // Said once for the failures in a row.
  EXPECT_EQ(failures.size(), 1);
  // After the 503 the back-off's wait; after the 429 its Retry-After, longer
  // than the back-off's; never less, as a coarse timer would wait. (A
  // connection reset may be sent again at once by Qt itself, before an
  // answer came.)
  const std::vector<testing::ReceivedForm>& forms = server.forms();
  // Time from the first form answered with this status to the form after it, or −1 when there is
  // none, which fails the checks below.
  const auto waitAfter = [&forms](int status) -> qint64 {
    for (std::size_t i = 0; i + 1 < forms.size(); ++i) {
      if (forms[i].answered == status) {
        return forms[i + 1].atMillis - forms[i].atMillis;
      }
    }
    return -1;
  };
  // At least the back-off's first wait of 1000 ms after the 503, and the full 3000 ms after the
  // 429.
  EXPECT_GE(waitAfter(503), 1000);
  EXPECT_GE(waitAfter(429), 3000);
  // The frames went through: no failure stands beside "waiting 0".
  EXPECT_FALSE(forwarder.Failing());
  EXPECT_EQ(forwarder.StateText(), "forwarded 3, waiting 0, rejected 0");
}

TEST(SidsForwarding, ARejectedFrameIsDroppedCountedAndLogged) {
  const TempFolder folder;
  SidsServer server;
  // Only the first request is scripted: frame 0 meets a 400 with a 300-byte body, frame 1 the
  // default 201.
  server.Script({ServerAnswer::Status(400, QByteArray(300, 'x'))});
  SidsForwarder forwarder(Station(server.url()), folder.path() / "forward-queue");
  QSignalSpy rejections(&forwarder, &SidsForwarder::frameRejected);
  ASSERT_FALSE(forwarder.Start());
  Offer(forwarder, 0, 2);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return forwarder.Forwarded() + forwarder.Rejected() == 2; }, kWaitMillis));

  EXPECT_EQ(forwarder.Rejected(), 1U);
  EXPECT_EQ(server.accepted(), HexesOf(1, 2));
  ASSERT_EQ(rejections.size(), 1);
  const QString reason = rejections[0][0].toString();
  // The reason names the frame's timestamp and the status, and holds at most 200 characters of the
  // body: it ends in 200 x's but never contains 201.
  EXPECT_TRUE(reason.contains("2026-12-12T20:00:00.558Z")) << reason.toStdString();
  EXPECT_TRUE(reason.contains("HTTP 400")) << reason.toStdString();
  EXPECT_TRUE(reason.endsWith(QString(200, 'x'))) << reason.toStdString();
  EXPECT_FALSE(reason.contains(QString(201, 'x')));
  // Only the first 34 characters are compared; the text may go on after the counts.
  EXPECT_EQ(forwarder.StateText().left(34), "forwarded 1, waiting 0, rejected 1");
}

// The forwarder's time in the test's hands: each wait is recorded to the
// millisecond and ends only when the test says so.
class ManualClock final : public ForwardClock {
 public:
  [[nodiscard]] std::int64_t NowMillis() const override { return now; }
  // Records the wait asked for and keeps only the latest callback; nothing fires until EndWait.
  void StartWait(std::int64_t waitMillis, std::function<void()> due) override {
    waits.push_back(waitMillis);
    due_ = std::move(due);
  }
  void StopWait() override { due_ = nullptr; }
  [[nodiscard]] bool Waiting() const override { return due_ != nullptr; }
  void EndWait() {
    // Takes the callback out before calling it, so a wait the callback starts is kept, not cleared
    // by this call.
    if (const std::function<void()> due = std::exchange(due_, nullptr)) {
      due();
    }
  }

  // 250 ms past a whole second, so a Retry-After date a whole minute ahead gives 60000 − 250 =
  // 59750, as the date case checks.
  std::int64_t now = 1792567620250;  // 2026-10-21 07:27:00.250 UTC
  std::vector<std::int64_t> waits;

 private:
  std::function<void()> due_;
};

// What becomes of a frame by the server's first answer: sent, rejected and
// dropped, kept while sharing pauses, or tried again. A paused or retried
// frame goes once the wait is over and the server takes it.
TEST(SidsForwarding, EachAnswerSendsDropsKeepsOrRetriesTheFrame) {
  enum class Fate { Sent, Rejected, Paused, Retried };
  struct Case {
    int status;  // 0: the connection is refused
    Fate fate;
    QByteArray headers;
    std::int64_t wait = 0;  // before the next try
    QByteArray body = "{}";
  };
  // Redirects and 401, 403, 404, 405, 410 and 418 pause for kPauseMillis; 400 and 422 drop the
  // frame; 408, 500, 503 and a refused connection wait 1000 ms; a 429 waits as its Retry-After
  // says, 7 s or until the date. The 204 comes with an empty body.
  const std::vector<Case> cases = {
      {200, Fate::Sent, {}},
      {201, Fate::Sent, {}},
      {204, Fate::Sent, {}, 0, {}},
      {301, Fate::Paused, "Location: /api/telemetry/v2/\r\n", SidsForwarder::kPauseMillis},
      {302, Fate::Paused, "Location: http://127.0.0.1:1/\r\n", SidsForwarder::kPauseMillis},
      {400, Fate::Rejected, {}},
      {401, Fate::Paused, {}, SidsForwarder::kPauseMillis},
      {403, Fate::Paused, {}, SidsForwarder::kPauseMillis},
      {404, Fate::Paused, {}, SidsForwarder::kPauseMillis},
      {405, Fate::Paused, {}, SidsForwarder::kPauseMillis},
      {408, Fate::Retried, {}, 1000},
      {410, Fate::Paused, {}, SidsForwarder::kPauseMillis},
      {418, Fate::Paused, {}, SidsForwarder::kPauseMillis},
      {422, Fate::Rejected, {}},
      {429, Fate::Retried, "Retry-After: 7\r\n", 7000},
      // An HTTP date, to the millisecond from the clock's 07:27:00.250.
      {429, Fate::Retried, "Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n", 59750},
      {500, Fate::Retried, {}, 1000},
      {503, Fate::Retried, {}, 1000},
      {0, Fate::Retried, {}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("HTTP " + std::to_string(c.status) + " " + c.headers.toStdString());
    const TempFolder folder;
    quint16 port = 0;
    std::optional<SidsServer> server;
    // The probe listens only inside this block; its port is free again once the block ends, so the
    // forwarder's connection is refused.
    if (c.status == 0) {
      QTcpServer probe;
      ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
      port = probe.serverPort();
    } else {
      server.emplace();
      port = server->port();
      // A paused frame meets the same answer once more before the server takes it.
      const ServerAnswer first = ServerAnswer::Status(c.status, c.body, c.headers);
      // Paused cases meet the same answer twice before the 201; the others get 201 on their second
      // request.
      server->Script(c.fate == Fate::Paused ? std::deque{first, first, ServerAnswer::Status(201)}
                                            : std::deque{first, ServerAnswer::Status(201)});
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port);
    ManualClock clock;
    SidsForwarder forwarder(Station(url), folder.path() / "forward-queue");
    // Every wait goes through the manual clock, so none ends by itself and each length is recorded
    // exactly.
    forwarder.SetClock(clock);
    QSignalSpy pauses(&forwarder, &SidsForwarder::paused);
    QSignalSpy rejections(&forwarder, &SidsForwarder::frameRejected);
    ASSERT_FALSE(forwarder.Start());
    Offer(forwarder, 0, 1);
    // The first answer has been dealt with once no request is in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !forwarder.RequestInFlight(); }, kWaitMillis));

    const std::uint64_t kept = c.fate == Fate::Paused || c.fate == Fate::Retried ? 1 : 0;
    EXPECT_EQ(forwarder.Waiting(), kept);
    EXPECT_EQ(forwarder.Forwarded(), c.fate == Fate::Sent ? 1U : 0U);
    EXPECT_EQ(forwarder.Rejected(), c.fate == Fate::Rejected ? 1U : 0U);
    EXPECT_EQ(rejections.size(), c.fate == Fate::Rejected ? 1 : 0);
    EXPECT_EQ(forwarder.Paused(), c.fate == Fate::Paused);
    // A kept frame asks for exactly one wait of the case's length; a sent or rejected one asks for
    // none.
    EXPECT_EQ(clock.waits, kept != 0 ? std::vector<std::int64_t>{c.wait} : std::vector<std::int64_t>{});
    if (server) {
      EXPECT_EQ(server->forms().size(), 1U);  // no redirect followed, nothing sent again at once
    }
    if (c.fate == Fate::Paused) {
      ASSERT_EQ(pauses.size(), 1);
      const QString message = pauses[0][0].toString();
      EXPECT_TRUE(message.startsWith(QStringLiteral("Sharing paused: ") + url + ": HTTP " +
                                     QString::number(c.status) + " "))
          << message.toStdString();
      EXPECT_TRUE(message.endsWith("; the frames wait. Check the server's address."))
          << message.toStdString();
      // The 301's relative Location is shown resolved against the server's address.
      if (c.status == 301) {
        EXPECT_TRUE(message.contains("(to http://127.0.0.1:" + QString::number(port) + "/api/telemetry/v2/)"))
            << message.toStdString();
      }
      // The same answer after the pause: still paused, not told again.
      clock.EndWait();
      // The pause's end sends the frame again; the server answers with the same status once more,
      // and the forwarder must stay paused without a second paused signal.
      ASSERT_TRUE(QTest::qWaitFor([&] { return server->forms().size() == 2 && !forwarder.RequestInFlight(); },
                                  kWaitMillis));
      EXPECT_EQ(pauses.size(), 1);
      EXPECT_EQ(forwarder.Waiting(), 1U);
    }
    if (kept != 0) {
      EXPECT_FALSE(forwarder.LastError().isEmpty());
      // For the refused case a server starts only now, on the probe's freed port, so the retry
      // finds it.
      if (c.status == 0) {
        server.emplace(port);
        ASSERT_TRUE(server->listening());
      }
      // Ends the wait by hand; the retry goes out and meets a 201.
      clock.EndWait();
      ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder.Forwarded() == 1; }, kWaitMillis));
      EXPECT_EQ(server->accepted(), HexesOf(0, 1));
      // A request went through: the failure is over.
      EXPECT_FALSE(forwarder.Failing());
      EXPECT_FALSE(forwarder.Paused());
      EXPECT_EQ(forwarder.LastError(), QString());
      EXPECT_EQ(forwarder.StateText(), "forwarded 1, waiting 0, rejected 0");
    }
  }
}

TEST(SidsForwarding, FramesWaitingWhenStoppedGoFirstAfterTheNextStart) {
  const TempFolder folder;
  // A port nobody listens on: the server is down.
  quint16 port = 0;
  {
    // Bound and released at the block's end, so nothing listens on the port afterwards.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  const QString url = QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port);
  {
    SidsForwarder forwarder(Station(url), folder.path() / "forward-queue");
    ASSERT_FALSE(forwarder.Start());
    Offer(forwarder, 0, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder.Failing(); }, kWaitMillis));
    EXPECT_EQ(forwarder.Waiting(), 3U);
    // Stopping keeps the three frames in the queue folder for the next forwarder on it.
    forwarder.Stop();
    EXPECT_EQ(forwarder.Waiting(), 3U);
  }
  // The server now listens on the port that refused the first forwarder, and a new forwarder opens
  // the same folder.
  SidsServer server(port);
  ASSERT_TRUE(server.listening());
  SidsForwarder forwarder(Station(url), folder.path() / "forward-queue");
  ASSERT_FALSE(forwarder.Start());
  EXPECT_EQ(forwarder.Waiting(), 3U);
  Offer(forwarder, 3, 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return forwarder.Forwarded() == 4; }, kWaitMillis));
  // The three old frames go before the one offered after the start, all in order.
  EXPECT_EQ(server.accepted(), HexesOf(0, 4));
}

TEST(SidsForwarding, ASecondProgramOnTheFolderDoesNotForward) {
  const TempFolder folder;
  SidsServer server;
  SidsForwarder first(Station(server.url()), folder.path() / "forward-queue");
  ASSERT_FALSE(first.Start());
  SidsForwarder second(Station(server.url()), folder.path() / "forward-queue");
  QSignalSpy failures(&second, &SidsForwarder::failed);
  // While the first forwarder holds the folder, the second's Start reports Locked, emits failed
  // once, and takes no offered frame into its queue.
  const std::optional<ForwardQueueError> error = second.Start();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ForwardQueueError::Kind::Locked);
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0][0].toString().contains("in use by another program"));
  Offer(second, 0, 1);
  EXPECT_EQ(second.Waiting(), 0U);
}

// Counts the beacons that reach the records, as the window's store would take them.
class BeaconCounter final : public RecordSink {
 public:
  // Counts calls only; data and stamp are not looked at.
  void AppendBeacon(const std::uint8_t* /*data*/, const StampInForce& /*stamp*/) override { ++beacons; }
  int beacons = 0;
};

TEST(SidsForwarding, ASilentServerDelaysNoBeacon) {
  const TempFolder folder;
  SidsServer server;
  // The first request is never answered, so the forwarder stays busy for the whole test.
  server.Script({ServerAnswer::Silent()});
  // A TNC that sends five beacons, one every 100 ms.
  QTcpServer tnc;
  ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&tnc, &QTcpServer::newConnection, [&tnc] {
    QTcpSocket* client = tnc.nextPendingConnection();
    for (int n = 0; n < 5; ++n) {
      // Five beacons written 100 ms apart on the link's connection; with the socket as the timer's
      // context, the writes are dropped if it goes away first.
      QTimer::singleShot(100 * n, client, [client, n] {
        const std::string frame =
            testing::Frame(testing::BeaconData28({1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(n)}));
        client->write(frame.data(), static_cast<qint64>(frame.size()));
      });
    }
  });
  LiveLinkOptions options;
  options.port = tnc.serverPort();
  options.recordingFolder = folder.path();
  options.forwarding = Station(server.url());
  BeaconCounter records;
  // The link records into the counter and forwards to the silent server.
  LiveLink link(options, &records, nullptr);

  // The event loop's heartbeat: the longest gap between ticks of a 10 ms timer.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer heartbeat;
  // Each tick records the time since the one before; the largest gap shows how long the event loop
  // was ever held up.
  QObject::connect(&heartbeat, &QTimer::timeout,
                   [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
  sinceTick.start();
  heartbeat.start(10);
  link.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return records.beacons == 5; }, kWaitMillis));
  heartbeat.stop();

  ASSERT_NE(link.Forwarder(), nullptr);
  EXPECT_EQ(link.Forwarder()->Forwarded(), 0U);
  EXPECT_EQ(link.Forwarder()->Waiting(), 5U);
  // With the first request unanswered no second one was sent, and all five beacons wait in the
  // queue.
  EXPECT_EQ(server.forms().size(), 1U);  // one request at a time
  // Generous for a shared machine: a blocked loop would stall for the 30 s timeout.
  EXPECT_LT(longestGap, 1000);
}

// A certificate for 127.0.0.1 that no authority signed, made now.
bool MakeSelfSignedCertificate(const TempFolder& folder) {
  QProcess openssl;
  openssl.start(
      QStringLiteral("openssl"),
      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
       "subjectAltName=IP:127.0.0.1", "-keyout", QString::fromStdString(folder / "key.pem"), "-out",
       QString::fromStdString(folder / "cert.pem")});
  return openssl.waitForFinished(kWaitMillis) && openssl.exitStatus() == QProcess::NormalExit &&
         openssl.exitCode() == 0;
}

TEST(SidsForwarding, ASelfSignedServerIsRefusedWithItsReason) {
  if (!QSslSocket::supportsSsl()) {
    GTEST_SKIP() << "Qt has no TLS backend here";
  }
  const TempFolder folder;
  if (!MakeSelfSignedCertificate(folder)) {
    GTEST_SKIP() << "openssl could not make a certificate";
  }
  SidsServer server(0, QString::fromStdString(folder / "cert.pem"),
                    QString::fromStdString(folder / "key.pem"));
  ASSERT_TRUE(server.listening());
  SidsForwarder forwarder(Station(server.url()), folder.path() / "forward-queue");
  QSignalSpy failures(&forwarder, &SidsForwarder::failed);
  ASSERT_FALSE(forwarder.Start());
  Offer(forwarder, 0, 1);
  // No authority the forwarder knows signed the certificate, so the connection fails in the
  // handshake and the reason names the self-signed certificate; the frame stays queued and the
  // server never sees a form.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, kWaitMillis));

  const QString reason = failures[0][0].toString();
  EXPECT_TRUE(reason.contains("self signed", Qt::CaseInsensitive) ||
              reason.contains("self-signed", Qt::CaseInsensitive))
      << reason.toStdString();
  EXPECT_EQ(forwarder.Forwarded(), 0U);
  EXPECT_EQ(forwarder.Waiting(), 1U);
  EXPECT_TRUE(server.forms().empty());
}

// A log of `count` beacons from number `first`, each after its binary stamp.
std::string TimedBeacons(int first, int count) {
  // Beacon n goes after a binary stamp of kFirstMillis + n, so its reception time matches the one
  // Offer gives frame n.
  std::string log;
  for (int n = first; n < first + count; ++n) {
    AppendBinaryStampFrame(log, kFirstMillis + n);
    const std::vector<std::uint8_t> frame = FrameNumber(n);
    log += testing::Frame({reinterpret_cast<const char*>(frame.data()), frame.size()});
  }
  return log;
}

struct UploadRun {
  int status = -1;
  QString errors;
};

UploadRun Upload(const TempFolder& home, const QStringList& arguments) {
  QProcess upload;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Points the upload program's data folder into the temporary folder, so its queue and its count
  // of what was sent carry over between runs of one test only.
  environment.insert("XDG_DATA_HOME", QString::fromStdString(home / "data"));
  upload.setProcessEnvironment(environment);
  upload.start(QStringLiteral(VORNEL_UPLOAD_PATH), arguments);
  // The event loop runs meanwhile: the server here answers.
  if (!QTest::qWaitFor([&] { return upload.state() == QProcess::NotRunning; }, kWaitMillis)) {
    upload.kill();
    upload.waitForFinished();
  }
  return {upload.exitCode(), QString::fromUtf8(upload.readAllStandardError())};
}

TEST(SidsUpload, SendsOnlyTheFramesALogGainedSinceTheLastRun) {
  const TempFolder folder;
  SidsServer server;
  const QString log = QString::fromStdString(folder / "vornel-2026-12-12.kss");
  // A beacon before any stamp has no reception time.
  testing::WriteFile(folder / "vornel-2026-12-12.kss",
                     testing::Frame(testing::BeaconData28()) + TimedBeacons(0, 3));
  const QStringList arguments = {"--sids-url", server.url(), "--norad", "99999",  "--callsign", "OK1ABC",
                                 "--lat",      "50.0755",    "--lon",   "-11.58", log};
  // First run: the unstamped beacon is skipped, the three stamped ones are queued and sent.
  const UploadRun first = Upload(folder, arguments);
  EXPECT_EQ(first.status, 0) << first.errors.toStdString();
  EXPECT_TRUE(first.errors.contains("3 new frames queued")) << first.errors.toStdString();
  EXPECT_TRUE(first.errors.contains("1 without a reception time skipped")) << first.errors.toStdString();
  EXPECT_EQ(server.accepted(), HexesOf(0, 3));

  // Two more stamped beacons appended: the second run sends only them, so accepted() grows to
  // frames 0 to 4 without repeats.
  testing::AppendToFile(folder / "vornel-2026-12-12.kss", TimedBeacons(3, 2));
  const UploadRun second = Upload(folder, arguments);
  EXPECT_EQ(second.status, 0) << second.errors.toStdString();
  EXPECT_EQ(server.accepted(), HexesOf(0, 5));
  // The fourth form, the first of the second run, passes every check of the server.
  EXPECT_TRUE(server.forms()[3].problem.isEmpty());
}

// A mistyped server address costs nothing: the frames wait for the run with
// the right one, and only delivered frames count as sent before.
TEST(SidsUpload, AWrongAddressKeepsEveryFrameForTheNextRun) {
  const TempFolder folder;
  testing::WriteFile(folder / "vornel-2026-12-12.kss", TimedBeacons(0, 50));
  const QStringList station = {"--norad", "99999",   "--callsign", "OK1ABC",
                               "--lat",   "50.0755", "--lon",      "-11.58"};
  const QString log = QString::fromStdString(folder / "vornel-2026-12-12.kss");
  SidsServer missing;
  // The 404 pauses sharing after a single request; the run ends with status 1 and all 50 frames
  // still queued.
  missing.Script({ServerAnswer::Status(404)});
  const UploadRun first =
      Upload(folder, QStringList{"--sids-url", missing.url()} + station + QStringList{log});
  EXPECT_EQ(first.status, 1) << first.errors.toStdString();
  EXPECT_TRUE(first.errors.contains("Sharing paused: " + missing.url() +
                                    ": HTTP 404 Not Found; the frames wait. Check the server's address."))
      << first.errors.toStdString();
  EXPECT_TRUE(first.errors.contains("forwarded 0, waiting 50, rejected 0")) << first.errors.toStdString();
  EXPECT_EQ(missing.forms().size(), 1U);

  SidsServer server;
  // The second run finds the log's frames already queued by the first, so it queues none anew and
  // sends the 50 waiting.
  const UploadRun second =
      Upload(folder, QStringList{"--sids-url", server.url()} + station + QStringList{log});
  EXPECT_EQ(second.status, 0) << second.errors.toStdString();
  EXPECT_TRUE(second.errors.contains("0 new frames queued, 0 sent before, 50 waiting from an earlier run"))
      << second.errors.toStdString();
  EXPECT_EQ(server.accepted(), HexesOf(0, 50));

  // A third run finds all 50 counted as sent and sends nothing: the server still holds only the
  // second run's 50 forms.
  const UploadRun third =
      Upload(folder, QStringList{"--sids-url", server.url()} + station + QStringList{log});
  EXPECT_EQ(third.status, 0) << third.errors.toStdString();
  EXPECT_TRUE(third.errors.contains("0 new frames queued, 50 sent before\n")) << third.errors.toStdString();
  EXPECT_EQ(server.forms().size(), 50U);
}

// SIGTERM while the server holds its answer: the program waits for it, so
// the frame counts as delivered and is not sent again at the next start.
// The frame waited in the queue from before: it goes at the start, with no
// TNC to wait for.
TEST(SidsForwarding, SigtermWaitsForTheAnswerInFlight) {
  struct Program {
    QString path;
    QStringList arguments;  // after the station's
    QString queueFolder;    // under the temporary folder
  };
  // A port freed as the block ends, so the live program finds no TNC on it.
  quint16 noTnc = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    noTnc = probe.serverPort();
  }
  const QStringList station = {"--norad", "99999", "--callsign", "OK1ABC", "--lat", "50", "--lon", "14"};
  // Each program starts with one frame already in its queue: the upload program with --flush under
  // its data folder, the live program under its working folder.
  const std::vector<Program> programs = {
      {QStringLiteral(VORNEL_UPLOAD_PATH), {"--flush"}, "data/vornel/forward-queue"},
      {QStringLiteral(VORNEL_LIVE_PATH),
       {"--forward", "--port", QString::number(noTnc), "--record-dir", "."},
       "forward-queue"},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.path.toStdString());
    const TempFolder folder;
    const std::filesystem::path queueFolder = folder / program.queueFolder.toStdString();
    {
      // The queue is closed by the scope's end before the program starts and opens the folder
      // itself.
      ForwardQueue queue(queueFolder);
      ASSERT_FALSE(queue.Open());
      ASSERT_TRUE(queue.Append(FrameNumber(0), kFirstMillis));
    }
    SidsServer server;
    // The reply to the one request is held until ReleaseHeld.
    server.Script({ServerAnswer::Held()});
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(folder / "data"));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folder / "config"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    process.start(program.path, program.arguments + station + QStringList{"--sids-url", server.url()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.forms().size() == 1; }, kWaitMillis));
    // The form has arrived, so SIGTERM reaches the program while its answer is held.
    process.terminate();
    QString errors;
    // The program must say it is waiting before the answer is released, so the release lands
    // inside its shutdown wait.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          errors += QString::fromUtf8(process.readAllStandardError());
          return errors.contains("waiting up to 5 s");
        },
        kWaitMillis))
        << errors.toStdString();
    server.ReleaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMillis));
    errors += QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains("forwarded 1, waiting 0, rejected 0")) << errors.toStdString();
    // Opened again after the exit, the queue holds nothing: the answered frame was removed, not
    // left for the next start.
    ForwardQueue queue(queueFolder);
    ASSERT_FALSE(queue.Open());
    EXPECT_EQ(queue.Waiting(), 0U);
    EXPECT_EQ(server.accepted(), HexesOf(0, 1));
  }
}

TEST(SidsForwarding, VornelLiveStoppedWhileTheServerIsDownSendsEverythingAfterItsRestart) {
  const TempFolder folder;
  quint16 serverPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    serverPort = probe.serverPort();
  }
  // The TNC: three beacons on the first connection, a fourth on the next.
  QTcpServer tnc;
  ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost, 0));
  int connection = 0;
  QObject::connect(&tnc, &QTcpServer::newConnection, [&] {
    QTcpSocket* client = tnc.nextPendingConnection();
    // The first connection gets beacons 0 to 2, any later one beacon 3.
    const std::string frames = connection++ == 0 ? TimedBeacons(0, 3) : TimedBeacons(3, 1);
    client->write(frames.data(), static_cast<qint64>(frames.size()));
  });
  const QStringList arguments = {"--port",
                                 QString::number(tnc.serverPort()),
                                 "--record-dir",
                                 QString::fromStdString(folder.path().string()),
                                 "--forward",
                                 "--norad",
                                 "99999",
                                 "--callsign",
                                 "OK1ABC",
                                 "--lat",
                                 "50",
                                 "--lon",
                                 "14",
                                 "--sids-url",
                                 QStringLiteral("http://127.0.0.1:%1/").arg(serverPort)};
  const std::filesystem::path queueFile = folder.path() / "forward-queue" / "queue-1.kss";
  // Each queued frame is two KISS frames: four FENDs.
  const auto queued = [&queueFile] {
    const std::string bytes = testing::ReadFile(queueFile);
    // The division rounds down, so a half-written entry does not count as queued.
    return std::count(bytes.begin(), bytes.end(), '\xC0') / 4;
  };
  {
    QProcess live;
    live.start(QStringLiteral(VORNEL_LIVE_PATH), arguments);
    ASSERT_TRUE(live.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued() == 3; }, kWaitMillis));
    // Stopped while the server is down: the exit must be clean and report the three frames waiting
    // beside the last error.
    live.terminate();  // SIGTERM
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.state() == QProcess::NotRunning; }, kWaitMillis));
    const QString errors = QString::fromUtf8(live.readAllStandardError());
    EXPECT_EQ(live.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains("forwarded 0, waiting 3, rejected 0; last error: ")) << errors.toStdString();
  }
  // Now the server listens on the port that was free before.
  SidsServer server(serverPort);
  ASSERT_TRUE(server.listening());
  QProcess live;
  live.start(QStringLiteral(VORNEL_LIVE_PATH), arguments);
  ASSERT_TRUE(live.waitForStarted());
  // The restarted program sends the three queued frames and, from its new TNC connection, beacon
  // 3.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.accepted().size() == 4; }, kWaitMillis));
  live.terminate();
  EXPECT_TRUE(QTest::qWaitFor([&] { return live.state() == QProcess::NotRunning; }, kWaitMillis));
  EXPECT_EQ(server.accepted(), HexesOf(0, 4));
}

TEST(SidsUpload, AWrongCommandLineIsRefused) {
  const TempFolder folder;
  // Each command line has one fault: no NORAD ID, latitude 91, --flush with a log, an address
  // without a scheme; each must exit with 2 and name it.
  const std::vector<std::pair<QStringList, QString>> cases = {
      {{"--callsign", "OK1ABC", "--lat", "1", "--lon", "2", "x.kss"}, "NORAD ID is missing"},
      {{"--norad", "5", "--callsign", "OK1ABC", "--lat", "91", "--lon", "2", "x.kss"}, "latitude \"91\""},
      {{"--norad", "5", "--callsign", "OK1ABC", "--lat", "1", "--lon", "2", "--flush", "x.kss"},
       "--flush takes no LOG"},
      {{"--norad", "5", "--callsign", "OK1ABC", "--lat", "1", "--lon", "2", "--sids-url", "db.satnogs.org",
        "x.kss"},
       "not an http:// or https:// address"},
  };
  for (const auto& [arguments, message] : cases) {
    const UploadRun run = Upload(folder, arguments);
    EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.errors.contains(message)) << run.errors.toStdString();
  }
}

}  // namespace
}  // namespace vornel
