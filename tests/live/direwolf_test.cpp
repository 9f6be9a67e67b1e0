// The live link against a real Dire Wolf: beacons made into audio by
// gen_packets, with noise added, fed to Dire Wolf's stdin through a FIFO;
// Dire Wolf serves the frames it hears on its KISS TCP port. Every wait is
// bounded.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <csignal>
#include <string>
#include <vector>

#include "live/direwolf_support.hpp"
#include "live/tcp/live_link.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::TempFolder;
using testing::direwolf::Beacons;
using testing::direwolf::DireWolf;
using testing::direwolf::FreePort;
using testing::direwolf::kWaitMillis;

class DireWolfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::direwolf::Installed()) {
      // GTEST_SKIP in SetUp keeps the test body from running, so a machine without direwolf or
      // gen_packets reports the tests as skipped, not failed.
      GTEST_SKIP() << "direwolf is not installed (deps/debian-packages.txt)";
    }
  }

  // Each link records under the test's own temporary folder. Two links given the same port also
  // share that folder.
  LiveLinkOptions Options(quint16 port) const {
    LiveLinkOptions options;
    options.port = port;
    options.recordingFolder = folder_.path() / "recordings";
    return options;
  }

  // Feeds `beacons`, failing the test on what went wrong.
  static void FeedBeacons(DireWolf& direWolf, const std::vector<std::string>& beacons) {
    // A failure to make or open the FIFO, or to start Dire Wolf, is checked here. Otherwise it
    // would surface only as a later wait running out. An ASSERT in this helper ends only the
    // helper, not the calling test.
    ASSERT_EQ(direWolf.Problem(), "");
    direWolf.FeedBeacons(beacons);
    // After feeding, Problem() also holds gen_packets failures and short writes to the FIFO.
    ASSERT_EQ(direWolf.Problem(), "");
  }

  TempFolder folder_;
};

// The data frames of a recording, without their command bytes.
std::vector<std::string> RecordedFrames(const std::filesystem::path& path) {
  std::vector<std::string> frames;
  for (const testing::TimedFrame& frame : testing::TimedFrames(testing::ReadFile(path))) {
    // Each recorded frame starts with its KISS command byte; substr(1) leaves just the data,
    // comparable with what Beacons() made.
    frames.push_back(frame.bytes.substr(1));
  }
  return frames;
}

TEST_F(DireWolfTest, EveryBeaconArrivesByteForByteAndTheRecordingReopensToTheSameRecords) {
  // The port was free only when probed, so something else may take it before Dire Wolf binds it.
  const quint16 port = FreePort();
  ASSERT_NE(port, 0);
  DireWolf direWolf(folder_.path(), port);
  RecordStore store;
  LiveLink link(Options(port), &store, nullptr);
  link.Start();
  // Feeding waits until Dire Wolf reports the attached client, so the beacons are heard while the
  // link is connected.
  ASSERT_TRUE(direWolf.WaitForClients(1));
  // Five beacons: OBC 100 to 104, first channel byte 0 to 4, so no two are alike.
  const std::vector<std::string> beacons = Beacons(100, 5);
  FeedBeacons(direWolf, beacons);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 5; }, kWaitMillis)) << store.RecordCount();

  // The beacons hold the 0xE1 SSID byte and NUL, LF, CR, FEND and FESC bytes. Matching byte for
  // byte shows none of them was altered on the way.
  EXPECT_EQ(RecordedFrames(link.Recorder().CurrentPath()), beacons);
  testing::TestDecoder reopened;
  // Decoding the recording anew must give records 1..N with the same hex text and reception time
  // as the live store.
  ASSERT_TRUE(reopened.DecodeKissFile(link.Recorder().CurrentPath()).complete());
  ASSERT_EQ(reopened.RecordCount(), store.RecordCount());
  for (std::int32_t i = 1; i <= store.RecordCount(); ++i) {
    EXPECT_EQ(reopened.Records.Record(i).HexText, store.Record(i).HexText);
    EXPECT_EQ(reopened.Records.ReceptionMillis(i), store.ReceptionMillis(i));
    EXPECT_EQ(store.Route(i), "QR7XJ  -> CQ    ");
  }
}

TEST_F(DireWolfTest, AfterDireWolfRestartsTheClientReconnectsAndGetsTheBeaconsFedAfter) {
  const quint16 port = FreePort();
  ASSERT_NE(port, 0);
  RecordStore store;
  LiveLink link(Options(port), &store, nullptr);
  {
    // Leaving this block destroys `first`; its Stop closes the FIFO, and Dire Wolf exits as a TNC
    // that goes away.
    DireWolf first(folder_.path(), port);
    link.Start();
    ASSERT_TRUE(first.WaitForClients(1));
    FeedBeacons(first, Beacons(200, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 2; }, kWaitMillis));
  }
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return link.Client().state() != KissTcpClient::State::Connected; }, kWaitMillis));
  EXPECT_TRUE(link.Client().StateText().contains(QStringLiteral("lost")))
      << link.Client().StateText().toStdString();

  // Same folder and port: the existing FIFO is reused, since it is made only when absent. The link
  // must reconnect through its own retries.
  DireWolf second(folder_.path(), port);
  ASSERT_TRUE(second.WaitForClients(1));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return link.Client().state() == KissTcpClient::State::Connected; }, kWaitMillis));
  // OBC 300 and 301 differ from the first pair (200, 201), so recorded[2] and recorded[3] can only
  // be the beacons fed after the restart.
  const std::vector<std::string> after = Beacons(300, 2);
  FeedBeacons(second, after);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 4; }, kWaitMillis)) << store.RecordCount();
  // The reconnect keeps the same recording file, which holds all four frames in arrival order.
  const std::vector<std::string> recorded = RecordedFrames(link.Recorder().CurrentPath());
  ASSERT_EQ(recorded.size(), 4U);
  EXPECT_EQ(recorded[2], after[0]);
  EXPECT_EQ(recorded[3], after[1]);
}

TEST_F(DireWolfTest, TwoClientsAtOnceEachReceiveAndRecordEveryBeacon) {
  const quint16 port = FreePort();
  ASSERT_NE(port, 0);
  DireWolf direWolf(folder_.path(), port);
  RecordStore firstStore;
  RecordStore secondStore;
  LiveLink first(Options(port), &firstStore, nullptr);
  LiveLink second(Options(port), &secondStore, nullptr);
  first.Start();
  second.Start();
  // Both links must be attached before feeding, or one could miss a beacon.
  ASSERT_TRUE(direWolf.WaitForClients(2));
  const std::vector<std::string> beacons = Beacons(400, 3);
  FeedBeacons(direWolf, beacons);
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstStore.RecordCount() == 3 && secondStore.RecordCount() == 3; },
                              kWaitMillis));
  // One recording folder: the second recorder writes a file of its own.
  EXPECT_NE(first.Recorder().CurrentPath(), second.Recorder().CurrentPath());
  EXPECT_EQ(RecordedFrames(first.Recorder().CurrentPath()), beacons);
  EXPECT_EQ(RecordedFrames(second.Recorder().CurrentPath()), beacons);
}

// Dire Wolf's KISS pseudo-terminal as a hardware TNC's serial line:
// vornel-live --serial prints every beacon and records it.
TEST_F(DireWolfTest, VornelLiveOnDireWolfsSerialSidePrintsAndRecordsEveryBeacon) {
  // Port 0 writes "KISSPORT 0" into the config. The beacons then go out only on the
  // pseudo-terminal that "-p" opens.
  DireWolf direWolf(folder_.path(), 0, {QStringLiteral("-p")});
  // vornel-live opens /tmp/kisstnc, so it starts only after Dire Wolf has announced the link.
  ASSERT_TRUE(direWolf.WaitForOutput("Created symlink /tmp/kisstnc")) << direWolf.Problem();
  const std::filesystem::path recordings = folder_.path() / "recordings";
  testing::WriteFile(folder_.path() / "limits.ini", "[batt voltage]\nwarn_low = 1\n");
  QProcess live;
  live.start(QStringLiteral(VORNEL_LIVE_PATH),
             {QStringLiteral("--serial"), QStringLiteral("/tmp/kisstnc"), QStringLiteral("--baud"),
              QStringLiteral("19200"), QStringLiteral("--csv"), QStringLiteral("--record-dir"),
              QString::fromStdString(recordings.string()), QStringLiteral("--limits"),
              QString::fromStdString((folder_.path() / "limits.ini").string())});
  ASSERT_TRUE(live.waitForStarted(kWaitMillis));
  QByteArray errors;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Each read drains the pipe, so the text is gathered across polls.
        errors += live.readAllStandardError();
        return errors.contains("TNC: connected to /tmp/kisstnc at 19200");
      },
      kWaitMillis))
      << errors.toStdString();

  const std::vector<std::string> beacons = Beacons(500, 4);
  FeedBeacons(direWolf, beacons);
  QByteArray printed;
  // The header line, then one line a beacon.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        printed += live.readAllStandardOutput();
        // Exactly five newlines are needed: a sixth would mean an extra line.
        return printed.count('\n') == 1 + static_cast<qsizetype>(beacons.size());
      },
      kWaitMillis))
      << printed.toStdString();
  ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
  ASSERT_TRUE(QTest::qWaitFor([&] { return live.state() == QProcess::NotRunning; }, kWaitMillis));
  errors += live.readAllStandardError();
  EXPECT_EQ(live.exitCode(), 0) << errors.toStdString();
  // Four frames, all beacons, all recorded: nothing was dropped between the serial side and the
  // disk.
  EXPECT_TRUE(errors.contains("stopped - 4 frames, 4 beacons, 4 recorded, 0 lost")) << errors.toStdString();

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(recordings)) {
    files.push_back(entry.path());
  }
  // A single file shows one recording file served the whole run.
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(RecordedFrames(files.front()), beacons);
  // One line a beacon, each with the header's columns, each its own.
  const QList<QByteArray> lines = printed.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 5);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].count(','), lines[0].count(',')) << lines[i].toStdString();
    // Neighbouring lines differ because each beacon has its own OBC and first channel byte.
    EXPECT_NE(lines[i], lines[i - 1]);
  }
}

}  // namespace
}  // namespace vornel
