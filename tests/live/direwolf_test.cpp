// The live link against a real Dire Wolf: beacons made into audio by
// gen_packets, with noise added, fed to Dire Wolf's stdin through a FIFO;
// Dire Wolf serves the frames it hears on its KISS TCP port. Every wait is
// bounded.

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "live/tcp/live_link.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"
#include "tools/log_generator.hpp"

namespace vornel {
namespace {

using testing::TempFolder;

constexpr int kWaitMillis = 30000;  // the longest any condition is waited for
constexpr int kSampleRate = 48000;

// A beacon as an AX.25 TNC sends it: Dire Wolf marks the source address's
// SSID byte with its top bit set as well.
std::string DireWolfBeacon(std::uint32_t obc, std::uint8_t first) {
  BeaconFields fields;
  fields.destination = "CQ";
  fields.source = "QR7XJ";
  fields.obcSeconds = obc;
  // Bytes a text line cannot carry as they are (NUL, LF, CR, FEND) among them.
  fields.channels = {first, 0x00, 0x0A, 0x0D, 0xC0, 0xDB, 0xFF, 0x7F};
  BeaconData data = MakeBeaconData(fields);
  data[beacon::kSourceOffset + beacon::kCallSignLength] = 0xE1;
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// gen_packets' monitor form of a beacon: addresses, then every information
// byte as <0xNN>.
std::string MonitorLine(const std::string& beacon) {
  std::string line = "QR7XJ>CQ:";
  char hex[8];
  for (std::size_t i = beacon::kObcOffset; i < beacon.size(); ++i) {
    std::snprintf(hex, sizeof hex, "<0x%02x>", static_cast<unsigned>(static_cast<std::uint8_t>(beacon[i])));
    line += hex;
  }
  return line;
}

// 16-bit mono samples of the beacon's audio, with noise on top and a
// quarter second of noise after it.
std::string BeaconAudio(const std::string& beacon, const std::filesystem::path& folder, std::uint32_t seed) {
  const QString wav = QString::fromStdString((folder / "beacon.wav").string());
  QProcess generator;
  generator.start(QStringLiteral("gen_packets"), {QStringLiteral("-r"), QString::number(kSampleRate),
                                                  QStringLiteral("-o"), wav, QStringLiteral("-")});
  const std::string line = MonitorLine(beacon);
  generator.write(line.data(), static_cast<qint64>(line.size()));  // no newline: it would join the info
  generator.closeWriteChannel();
  EXPECT_TRUE(generator.waitForFinished(kWaitMillis));
  const std::string file = testing::ReadFile(wav.toStdString());
  const std::size_t data = file.find("data");
  EXPECT_NE(data, std::string::npos);
  std::string samples = file.substr(data + 8) + std::string(kSampleRate / 2, '\0');
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1200.0);
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    const auto sample =
        static_cast<std::int16_t>(static_cast<std::uint8_t>(samples[i]) |
                                  (static_cast<unsigned>(static_cast<std::uint8_t>(samples[i + 1])) << 8U));
    const double noisy = std::clamp(sample + noise(random), -32768.0, 32767.0);
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(noisy));
    samples[i] = static_cast<char>(value & 0xFFU);
    samples[i + 1] = static_cast<char>(value >> 8U);
  }
  return samples;
}

quint16 FreePort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  return probe.serverPort();
}

// A Dire Wolf of the test's own, reading audio from a FIFO the test holds
// open: closing it ends Dire Wolf, as a TNC that goes away.
class DireWolf {
 public:
  DireWolf(const std::filesystem::path& folder, quint16 port) : fifo_(folder / "audio.fifo") {
    const std::filesystem::path config = folder / "direwolf.conf";
    testing::WriteFile(config, "ADEVICE stdin null\nARATE 48000\nMODEM 1200\nAGWPORT 0\nKISSPORT " +
                                   std::to_string(port) + "\n");
    if (!std::filesystem::exists(fifo_)) {
      EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0) << std::strerror(errno);
    }
    // Read and write: the open does not wait for Dire Wolf, and Dire Wolf
    // sees no end of input while the test holds it; Dire Wolf itself must
    // not inherit it, or its input never ends.
    audio_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(audio_, 0) << std::strerror(errno);
    process_.setStandardInputFile(QString::fromStdString(fifo_.string()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += process_.readAll(); });
    process_.start(QStringLiteral("direwolf"),
                   {QStringLiteral("-c"), QString::fromStdString(config.string()), QStringLiteral("-t"),
                    QStringLiteral("0"), QStringLiteral("-q"), QStringLiteral("hd"), QStringLiteral("-")});
    EXPECT_TRUE(process_.waitForStarted(kWaitMillis));
  }
  DireWolf(const DireWolf&) = delete;
  DireWolf& operator=(const DireWolf&) = delete;
  DireWolf(DireWolf&&) = delete;
  DireWolf& operator=(DireWolf&&) = delete;
  ~DireWolf() { Stop(); }

  // Waits until Dire Wolf has taken `count` KISS clients.
  bool WaitForClients(int count) {
    return QTest::qWaitFor([&] { return output_.count("Attached to KISS TCP client") >= count; },
                           kWaitMillis);
  }

  void Feed(const std::string& samples) {
    std::size_t done = 0;
    while (done < samples.size()) {
      const ssize_t written = ::write(audio_, samples.data() + done, samples.size() - done);
      if (written <= 0) {
        ADD_FAILURE() << "audio to Dire Wolf: " << std::strerror(errno);
        return;
      }
      done += static_cast<std::size_t>(written);
    }
  }

  // Ends Dire Wolf's input: it exits and closes its KISS port.
  void Stop() {
    if (audio_ >= 0) {
      ::close(audio_);
      audio_ = -1;
    }
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(kWaitMillis)) {
      process_.kill();
      process_.waitForFinished(kWaitMillis);
    }
  }

 private:
  std::filesystem::path fifo_;
  int audio_ = -1;
  QProcess process_;
  QByteArray output_;
};

class DireWolfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("direwolf")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gen_packets")).isEmpty()) {
      GTEST_SKIP() << "direwolf is not installed (deps/debian-packages.txt)";
    }
  }

  LiveLinkOptions Options(quint16 port) const {
    LiveLinkOptions options;
    options.port = port;
    options.recordingFolder = folder_.path() / "recordings";
    return options;
  }

  void FeedBeacons(DireWolf& direWolf, const std::vector<std::string>& beacons) {
    for (const std::string& beacon : beacons) {
      direWolf.Feed(
          BeaconAudio(beacon, folder_.path(), static_cast<std::uint32_t>(beacon[beacon::kObcOffset + 3])));
    }
  }

  TempFolder folder_;
};

std::vector<std::string> Beacons(std::uint32_t first, int count) {
  std::vector<std::string> beacons;
  for (int i = 0; i < count; ++i) {
    beacons.push_back(DireWolfBeacon(first + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(i)));
  }
  return beacons;
}

// The data frames of a recording, without their command bytes.
std::vector<std::string> RecordedFrames(const std::filesystem::path& path) {
  std::vector<std::string> frames;
  for (const testing::TimedFrame& frame : testing::TimedFrames(testing::ReadFile(path))) {
    frames.push_back(frame.bytes.substr(1));
  }
  return frames;
}

TEST_F(DireWolfTest, EveryBeaconArrivesByteForByteAndTheRecordingReopensToTheSameRecords) {
  const quint16 port = FreePort();
  DireWolf direWolf(folder_.path(), port);
  RecordStore store;
  LiveLink link(Options(port), &store, nullptr);
  link.Start();
  ASSERT_TRUE(direWolf.WaitForClients(1));
  const std::vector<std::string> beacons = Beacons(100, 5);
  FeedBeacons(direWolf, beacons);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 5; }, kWaitMillis)) << store.RecordCount();

  EXPECT_EQ(RecordedFrames(link.Recorder().CurrentPath()), beacons);
  testing::TestDecoder reopened;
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
  RecordStore store;
  LiveLink link(Options(port), &store, nullptr);
  {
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

  DireWolf second(folder_.path(), port);
  ASSERT_TRUE(second.WaitForClients(1));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return link.Client().state() == KissTcpClient::State::Connected; }, kWaitMillis));
  const std::vector<std::string> after = Beacons(300, 2);
  FeedBeacons(second, after);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 4; }, kWaitMillis)) << store.RecordCount();
  const std::vector<std::string> recorded = RecordedFrames(link.Recorder().CurrentPath());
  ASSERT_EQ(recorded.size(), 4U);
  EXPECT_EQ(recorded[2], after[0]);
  EXPECT_EQ(recorded[3], after[1]);
}

TEST_F(DireWolfTest, TwoClientsAtOnceEachReceiveAndRecordEveryBeacon) {
  const quint16 port = FreePort();
  DireWolf direWolf(folder_.path(), port);
  RecordStore firstStore;
  RecordStore secondStore;
  LiveLink first(Options(port), &firstStore, nullptr);
  LiveLink second(Options(port), &secondStore, nullptr);
  first.Start();
  second.Start();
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

}  // namespace
}  // namespace vornel
