// The live link against peers written here on 127.0.0.1: what a broken,
// hostile or silent TNC does to the link state, the counts, the records and
// the recording. Every wait is bounded.

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <csignal>

#include "common/log_order.hpp"
#include "export/exports.hpp"
#include "live/session/day_file_recorder.hpp"
#include "live/tcp/live_link.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::Frame;
using testing::TempFolder;

constexpr int kWaitMillis = 20000;  // the longest any condition is waited for

QByteArray Bytes(const std::string& text) { return {text.data(), static_cast<qsizetype>(text.size())}; }

std::string Beacons(int count) {
  std::string frames;
  for (int i = 0; i < count; ++i) {
    frames += Frame(
        BeaconData28({1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(i)}, static_cast<std::uint32_t>(i)));
  }
  return frames;
}

// A TCP server on a free loopback port that does `serve` with each client.
class Peer {
 public:
  explicit Peer(std::function<void(QTcpSocket*)> serve) : serve_(std::move(serve)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* client = server_.nextPendingConnection()) {
        ++accepted_;
        serve_(client);
      }
    });
  }
  [[nodiscard]] quint16 port() const { return server_.serverPort(); }
  [[nodiscard]] int accepted() const { return accepted_; }

 private:
  std::function<void(QTcpSocket*)> serve_;
  QTcpServer server_;
  int accepted_ = 0;
};

// Sends `bytes`, then closes once they are out (or stays open).
std::function<void(QTcpSocket*)> Send(const std::string& bytes, bool close) {
  return [bytes, close](QTcpSocket* client) {
    client->write(Bytes(bytes));
    if (close) {
      client->disconnectFromHost();
    }
  };
}

// Sends `bytes` to the first client only; later ones are closed at once.
std::function<void(QTcpSocket*)> SendOnce(const std::string& bytes) {
  auto served = std::make_shared<bool>(false);
  return [bytes, served](QTcpSocket* client) {
    if (!*served) {
      *served = true;
      client->write(Bytes(bytes));
    }
    client->disconnectFromHost();
  };
}

std::string Garbage() {
  std::mt19937 random(7);
  std::string bytes(200'000, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random() & 0xFFU);
  }
  return bytes;
}

struct HostileCase {
  const char* name;
  std::function<void(QTcpSocket*)> serve;  // null: nobody listens
  bool folderWritable;
  // Reached when the case has played out.
  std::function<bool(const LiveLink&)> settled;
  std::function<void(const LiveLink&, const RecordStore&)> check;
};

std::vector<HostileCase> HostileCases() {
  using State = KissTcpClient::State;
  const auto retrying = [](const LiveLink& link) { return link.Client().state() == State::Retrying; };
  return {
      {"garbage: frames with any command byte, the link stays up", Send(Garbage() + Beacons(1), false), true,
       [](const LiveLink& link) { return link.Session().Counts().beacons >= 1; },
       [](const LiveLink& link, const RecordStore&) {
         EXPECT_EQ(link.Client().state(), State::Connected);
         EXPECT_GT(link.Session().Counts().ignored, 0U);
       }},
      {"a frame cut by the close is dropped and counted", SendOnce(Beacons(2) + Beacons(1).substr(0, 15)),
       true, retrying,
       [](const LiveLink& link, const RecordStore& store) {
         EXPECT_EQ(link.Session().Counts().cutOff, 1U);
         EXPECT_EQ(store.RecordCount(), 2);
         EXPECT_TRUE(link.Client().StateText().contains(QStringLiteral("lost")))
             << link.Client().StateText().toStdString();
         EXPECT_TRUE(link.Client().StateText().contains(QStringLiteral("1 cut off")));
       }},
      {"a megabyte without FEND is one frame too long",
       Send(std::string("\xC0\x00", 2) + std::string(1 << 20, 'x') + Beacons(1), false), true,
       [](const LiveLink& link) { return link.Session().Counts().beacons == 1; },
       [](const LiveLink& link, const RecordStore&) {
         EXPECT_EQ(link.Session().Counts().oversized, 1U);
         EXPECT_EQ(link.Client().state(), State::Connected);
       }},
      {"a flood of 100,000 frames arrives whole", SendOnce(Beacons(100'000)), true,
       [](const LiveLink& link) { return link.Client().state() == State::Retrying; },
       [](const LiveLink& link, const RecordStore& store) {
         EXPECT_EQ(store.RecordCount(), 100'000);
         EXPECT_EQ(link.Session().Counts().cutOff, 0U);
       }},
      {"a peer that accepts and never sends keeps the link up", [](QTcpSocket*) {}, true,
       [](const LiveLink& link) { return link.Client().state() == State::Connected; },
       [](const LiveLink& link, const RecordStore&) {
         // Quiet for a while is no failure: there is no idle timeout.
         QTest::qWait(1500);
         EXPECT_EQ(link.Client().state(), State::Connected);
         EXPECT_TRUE(link.Client().StateText().startsWith(QStringLiteral("TNC: connected to 127.0.0.1:")));
       }},
      {"a refused port is tried again later and later", nullptr, true,
       [](const LiveLink& link) {
         return link.Client().state() == State::Retrying && link.Client().RetryDelaySeconds() == 2;
       },
       [](const LiveLink& link, const RecordStore&) {
         EXPECT_EQ(link.Client().LastError(), QStringLiteral("Connection refused"));
         // The text counts down to the attempt.
         EXPECT_TRUE(
             link.Client().StateText().contains(QRegularExpression(QStringLiteral("retrying in [12] s"))))
             << link.Client().StateText().toStdString();
       }},
      {"a folder that cannot be written: frames wait, beacons still arrive", SendOnce(Beacons(5)), false,
       retrying,
       [](const LiveLink& link, const RecordStore& store) {
         EXPECT_EQ(store.RecordCount(), 5);
         ASSERT_TRUE(link.Recorder().LastError().has_value());
         EXPECT_EQ(link.Recorder().LastError()->kind, RecordingError::Kind::CreateFolder);
         EXPECT_EQ(link.Recorder().WaitingFrames(), 5U);
       }},
  };
}

TEST(LiveLink, HostilePeersGiveAClearStateAndLoseNoAcceptedFrame) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    std::unique_ptr<Peer> peer;
    quint16 port = 0;
    if (c.serve) {
      peer = std::make_unique<Peer>(c.serve);
      port = peer->port();
    } else {
      QTcpServer closed;  // a port that was free a moment ago
      ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
      port = closed.serverPort();
    }
    LiveLinkOptions options;
    options.port = port;
    options.recordingFolder = folder.path() / "recordings";
    if (!c.folderWritable) {
      testing::WriteFile(options.recordingFolder, "a file, no folder");
    }
    RecordStore store;
    LiveLink link(options, &store, nullptr);
    link.Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.settled(link); }, kWaitMillis));
    c.check(link, store);
    if (c.folderWritable) {
      // Every frame the link accepted is in the log.
      const std::uint64_t accepted = link.Session().Counts().frames;
      EXPECT_EQ(link.Recorder().WrittenFrames(), accepted);
      if (accepted > 0) {
        const auto frames = testing::TimedFrames(testing::ReadFile(link.Recorder().CurrentPath()));
        EXPECT_EQ(frames.size(), accepted);
      }
    }
    link.Stop();
  }
}

TEST(LiveLink, AnUnwritableFolderResumesOldestFirstWhenItCanBeWritten) {
  const TempFolder folder;
  Peer peer(Send(Beacons(3), false));
  LiveLinkOptions options;
  options.port = peer.port();
  options.recordingFolder = folder.path() / "recordings";
  testing::WriteFile(options.recordingFolder, "a file, no folder");
  RecordStore store;
  LiveLink link(options, &store, nullptr);
  link.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 3; }, kWaitMillis));
  std::filesystem::remove(options.recordingFolder);
  // The retry timer writes them while the link is quiet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.Recorder().WaitingFrames() == 0; }, kWaitMillis));
  testing::TestDecoder reopened;
  ASSERT_TRUE(reopened.DecodeKissFile(link.Recorder().CurrentPath()).complete());
  ASSERT_EQ(reopened.RecordCount(), 3);
  for (std::int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(reopened.Records.Data(i), store.Data(i));
    EXPECT_EQ(reopened.Records.ReceptionMillis(i), store.ReceptionMillis(i));
  }
}

TEST(LiveLink, DisconnectStopsTheRetries) {
  Peer peer(SendOnce(Beacons(1)));
  const TempFolder folder;
  LiveLinkOptions options;
  options.port = peer.port();
  options.recordingFolder = folder.path();
  RecordStore store;
  LiveLink link(options, &store, nullptr);
  link.Start();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return link.Client().state() == KissTcpClient::State::Retrying; }, kWaitMillis));
  link.Stop();
  const int accepted = peer.accepted();
  EXPECT_FALSE(link.Client().AttemptScheduled());
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(peer.accepted(), accepted);
  EXPECT_EQ(link.Client().StateText(), QStringLiteral("TNC: disconnected - 1 frames, 1 beacons"));
}

// An operator's log (vornel-live's state lines) has one line per change of
// the link's condition: attempts that fail the same way again add none, and
// frames of other KISS ports are told with the question to ask.
TEST(LiveLink, OneConditionLinePerChangeAndOtherPortsTold) {
  const TempFolder folder;
  LiveLinkOptions options;
  {
    QTcpServer closed;  // a port that was free a moment ago
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    options.port = closed.serverPort();
  }
  options.recordingFolder = folder.path();
  RecordStore store;
  LiveLink refused(options, &store, nullptr);
  QStringList conditions;
  QObject::connect(&refused.Client(), &KissTcpClient::conditionChanged,
                   [&] { conditions << refused.Client().StateText(); });
  refused.Start();
  // Two attempts after the first have failed when the wait has doubled twice.
  ASSERT_TRUE(QTest::qWaitFor([&] { return refused.Client().RetryDelaySeconds() == 4; }, kWaitMillis));
  ASSERT_EQ(conditions.size(), 2) << conditions.join('\n').toStdString();
  EXPECT_TRUE(conditions[0].startsWith("TNC: connecting to")) << conditions[0].toStdString();
  EXPECT_TRUE(conditions[1].contains("lost (Connection refused)")) << conditions[1].toStdString();
  refused.Stop();
  EXPECT_EQ(conditions.size(), 3);

  std::string frames;
  for (int i = 0; i < 3; ++i) {
    frames += Frame(BeaconData28({1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(i)}), 0x10);  // port 1
  }
  Peer peer(SendOnce(frames));
  options.port = peer.port();
  options.kissPort = 0;
  LiveLink otherPort(options, &store, nullptr);
  otherPort.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return otherPort.Session().Counts().otherPort == 3; }, kWaitMillis));
  EXPECT_TRUE(otherPort.Client().StateText().endsWith(
      " - 0 frames, 0 beacons, 3 frames of other KISS ports ignored: is the KISS port right?"))
      << otherPort.Client().StateText().toStdString();
  otherPort.Stop();
}

// Starts vornel-live with `arguments`: this build's, or the one in
// VORNEL_CROSS_TOOLS (another Linux build, the arm64 one) through
// VORNEL_CROSS_RUNNER (qemu-aarch64 -L ..., words separated by blanks).
void StartVornelLive(QProcess& live, const QStringList& arguments) {
  const QString crossTools = qEnvironmentVariable("VORNEL_CROSS_TOOLS");
  if (crossTools.isEmpty()) {
    live.start(QStringLiteral(VORNEL_LIVE_PATH), arguments);
    return;
  }
  const QString crossLive = crossTools + QStringLiteral("/vornel-live");
  QStringList runner = qEnvironmentVariable("VORNEL_CROSS_RUNNER").split(' ', Qt::SkipEmptyParts);
  if (runner.isEmpty()) {
    live.start(crossLive, arguments);
    return;
  }
  const QString emulator = runner.takeFirst();
  live.start(emulator, runner + QStringList{crossLive} + arguments);
}

// vornel-live as a program: CSV lines on stdout exactly as the CSV export
// writes the recording, the state on stderr, status 0 after SIGTERM.
TEST(VornelLive, PrintsTheCsvExportsLinesAndEndsCleanlyOnSigterm) {
  const TempFolder folder;
  std::string frames;
  for (int i = 0; i < 3; ++i) {
    frames += testing::BinaryStamp(1797033600123 + i * 1000);
    frames += Frame(BeaconData28({1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(i)}, 1));
  }
  frames += testing::BinaryStamp(1797033609000);
  frames += Frame(std::string("\x82\xa0\xa4\xa6\x40\x40\x60\x03\xf0hi", 11));
  Peer peer(Send(frames, false));
  QProcess live;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  live.setProcessEnvironment(environment);
  StartVornelLive(live, {QStringLiteral("--port"), QString::number(peer.port()),
                         QStringLiteral("--kiss-port"), QStringLiteral("0"), QStringLiteral("--record-dir"),
                         QString::fromStdString(folder.path().string()), QStringLiteral("--csv")});
  ASSERT_TRUE(live.waitForStarted(kWaitMillis));
  QByteArray out;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        out += live.readAllStandardOutput();
        return out.count("\r\n") == 4;  // the header and three beacons
      },
      kWaitMillis))
      << out.toStdString();
  ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
  ASSERT_TRUE(live.waitForFinished(kWaitMillis));
  EXPECT_EQ(live.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(live.exitCode(), 0);
  out += live.readAllStandardOutput();
  const QByteArray err = live.readAllStandardError();
  EXPECT_TRUE(err.contains("TNC: connected to 127.0.0.1:")) << err.toStdString();
  EXPECT_TRUE(err.contains("stopped - 4 frames, 3 beacons, 4 recorded, 0 lost")) << err.toStdString();

  // The recording (named after today by this machine's clock, the day files
  // of a midnight between them), opened and exported as the window would,
  // gives the same bytes.
  std::vector<std::string> recordings;
  for (const std::string& name : testing::FilesIn(folder.path())) {
    recordings.push_back(folder / name);
  }
  SortLogPaths(recordings);
  ASSERT_FALSE(recordings.empty());
  testing::TestDecoder reopened;
  for (const std::string& recording : recordings) {
    ASSERT_TRUE(reopened.DecodeKissFile(recording).complete());
  }
  const std::filesystem::path csv = std::filesystem::path(recordings[0]).replace_extension(".csv");
  ASSERT_TRUE(ExportCsv(recordings[0], reopened.Records, DefaultChannelNames(), ".").written);
  EXPECT_EQ(out.toStdString(), testing::ReadFile(csv));
}

// A station left alone: a status line on SIGUSR1, a word when the disk is
// fuller than the minimum allows, and one when the TNC's clock is 5 s off.
TEST(VornelLive, TellsItsStatusOnSigusr1AndWarnsOfDiskSpaceAndAWrongClock) {
  const TempFolder folder;
  const std::int64_t now = SystemClockMillis();
  Peer peer(Send(testing::BinaryStamp(now + 5000) + Frame(BeaconData28({1, 2, 3, 4, 5, 6, 7, 8}, 1)), false));
  testing::WriteFile(folder / "live.conf",
                     "port = " + std::to_string(peer.port()) +
                         "\nmin-free-mb = 1000000000\nrecord-dir = " + folder.path().string() + "\n");
  QProcess live;
  StartVornelLive(live, {QStringLiteral("--config"), QString::fromStdString(folder / "live.conf")});
  ASSERT_TRUE(live.waitForStarted(kWaitMillis));
  QByteArray err;
  const auto waitFor = [&](const char* text) {
    return QTest::qWaitFor(
        [&] {
          err += live.readAllStandardError();
          return err.contains(text);
        },
        kWaitMillis);
  };
  EXPECT_TRUE(waitFor("s ahead of this machine's clock")) << err.toStdString();
  EXPECT_TRUE(waitFor("less than the minimum of 1000000000 MiB")) << err.toStdString();
  ::kill(static_cast<pid_t>(live.processId()), SIGUSR1);
  EXPECT_TRUE(waitFor("vornel-live: status - TNC: connected")) << err.toStdString();
  ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
  ASSERT_TRUE(live.waitForFinished(kWaitMillis));
  err += live.readAllStandardError();
  EXPECT_EQ(live.exitCode(), 0);
  const QString text = QString::fromUtf8(err);
  EXPECT_TRUE(
      text.contains(QRegularExpression(QStringLiteral("the TNC's time stamps are [45]\\.[0-9] s ahead"))))
      << err.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(
      "status - TNC: connected [^\n]*1 frames, 1 beacons, 1 recorded, 0 waiting, 0 lost, recording to "
      "[^\n]*vornel-"
      "[0-9-]+\\.kss; up 0 h 0 min [0-9]+ s\n"))))
      << err.toStdString();
  EXPECT_TRUE(err.contains("settings from ")) << err.toStdString();
}

// A recording folder that cannot be written (under a regular file, which
// stops root too): the frames waiting and lost are counted in the status
// line and the stop line, and a station that lost frames ends with status 1.
TEST(VornelLive, FramesThatCannotBeWrittenAreCountedToTheStopAndEndItWithStatusOne) {
  const TempFolder folder;
  testing::WriteFile(folder / "file", "a file, no folder");
  const std::string recordings = folder / "file" + "/recordings";
  Peer peer(Send(Beacons(10), false));
  QProcess live;
  StartVornelLive(live, {QStringLiteral("--port"), QString::number(peer.port()),
                         QStringLiteral("--record-dir"), QString::fromStdString(recordings)});
  ASSERT_TRUE(live.waitForStarted(kWaitMillis));
  QByteArray err;
  const auto read = [&](const QByteArray& text) {
    err += live.readAllStandardError();
    return err.contains(text);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return read("; frames wait (1 waiting, 0 lost)"); }, kWaitMillis))
      << err.toStdString();
  // Asked again until all ten have come.
  const QByteArray allWaiting = "0 recorded, 10 waiting, 0 lost, recording to (no file yet)";
  QElapsedTimer waited;
  waited.start();
  while (!err.contains(allWaiting) && waited.elapsed() < kWaitMillis) {
    const qsizetype lines = err.count("status - ");
    ::kill(static_cast<pid_t>(live.processId()), SIGUSR1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read("") && err.count("status - ") > lines; }, kWaitMillis));
  }
  EXPECT_TRUE(err.contains(allWaiting)) << err.toStdString();
  ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
  ASSERT_TRUE(live.waitForFinished(kWaitMillis));
  err += live.readAllStandardError();
  EXPECT_EQ(live.exitCode(), 1);
  const std::string place = recordings + ": Not a directory";
  EXPECT_TRUE(err.contains("10 frames lost, never recorded: " + place)) << err.toStdString();
  EXPECT_TRUE(err.contains("stopped - 10 frames, 10 beacons, 0 recorded, 10 lost: " + place + "\n"))
      << err.toStdString();
}

TEST(VornelLive, AWrongCommandLineGivesStatusTwoAndTheUsage) {
  for (const QStringList& arguments : {QStringList{"--port", "0"}, QStringList{"--kiss-port", "16"},
                                       QStringList{"--port"}, QStringList{"--frobnicate"}}) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    QProcess live;
    StartVornelLive(live, arguments);
    ASSERT_TRUE(live.waitForFinished(kWaitMillis));
    EXPECT_EQ(live.exitCode(), 2);
    EXPECT_TRUE(live.readAllStandardError().contains("Usage: vornel-live"));
    EXPECT_TRUE(live.readAllStandardOutput().isEmpty());
  }
}

}  // namespace
}  // namespace vornel
