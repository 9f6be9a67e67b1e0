#pragma once

// A real Dire Wolf for the tests (POSIX): beacons made into audio by
// gen_packets, with noise added, fed to Dire Wolf's stdin through a FIFO;
// Dire Wolf serves the frames it hears on its KISS TCP port. Every wait is
// bounded. Free of any test framework: what goes wrong is kept in Problem().

#include <QtCore/qtestsupport_core.h>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.hpp"
#include "tools/log_generator.hpp"

namespace vornel::testing::direwolf {

inline constexpr int kWaitMillis = 30000;  // the longest any condition is waited for
inline constexpr int kSampleRate = 48000;

// Both programs are on PATH (deps/debian-packages.txt).
inline bool Installed() {
  return !QStandardPaths::findExecutable(QStringLiteral("direwolf")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("gen_packets")).isEmpty();
}

// A beacon as an AX.25 TNC sends it: Dire Wolf marks the source address's
// SSID byte with its top bit set as well.
inline std::string DireWolfBeacon(std::uint32_t obc, std::uint8_t first) {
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

inline std::vector<std::string> Beacons(std::uint32_t first, int count) {
  std::vector<std::string> beacons;
  for (int i = 0; i < count; ++i) {
    beacons.push_back(DireWolfBeacon(first + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(i)));
  }
  return beacons;
}

// gen_packets' monitor form of a beacon: addresses, then every information
// byte as <0xNN>.
inline std::string MonitorLine(const std::string& beacon) {
  std::string line = "QR7XJ>CQ:";
  char hex[8];
  for (std::size_t i = beacon::kObcOffset; i < beacon.size(); ++i) {
    std::snprintf(hex, sizeof hex, "<0x%02x>", static_cast<unsigned>(static_cast<std::uint8_t>(beacon[i])));
    line += hex;
  }
  return line;
}

// 16-bit mono samples of the beacon's audio, with noise on top and a
// quarter second of noise after it; empty, with `problem` set, when
// gen_packets failed.
inline std::string BeaconAudio(const std::string& beacon, const std::filesystem::path& folder,
                               std::uint32_t seed, std::string& problem) {
  const QString wav = QString::fromStdString((folder / "beacon.wav").string());
  QProcess generator;
  generator.start(QStringLiteral("gen_packets"), {QStringLiteral("-r"), QString::number(kSampleRate),
                                                  QStringLiteral("-o"), wav, QStringLiteral("-")});
  const std::string line = MonitorLine(beacon);
  generator.write(line.data(), static_cast<qint64>(line.size()));  // no newline: it would join the info
  generator.closeWriteChannel();
  if (!generator.waitForFinished(kWaitMillis)) {
    problem += "gen_packets did not finish; ";
    return {};
  }
  const std::string file = ReadFile(wav.toStdString());
  const std::size_t data = file.find("data");
  if (data == std::string::npos) {
    problem += "gen_packets wrote no audio; ";
    return {};
  }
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

// A port on 127.0.0.1 free a moment ago; 0 when none could be had.
inline quint16 FreePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16{0};
}

// A Dire Wolf of the test's own in `folder`, reading audio from a FIFO the
// test holds open: closing it ends Dire Wolf, as a TNC that goes away.
class DireWolf {
 public:
  // `port` 0: no KISS TCP port. `extra`: more of Dire Wolf's options ("-p":
  // its KISS pseudo-terminal, /tmp/kisstnc).
  DireWolf(const std::filesystem::path& folder, quint16 port, const QStringList& extra = {})
      : folder_(folder), fifo_(folder / "audio.fifo") {
    const std::filesystem::path config = folder / "direwolf.conf";
    WriteFile(config, "ADEVICE stdin null\nARATE 48000\nMODEM 1200\nAGWPORT 0\nKISSPORT " +
                          std::to_string(port) + "\n");
    if (!std::filesystem::exists(fifo_) && ::mkfifo(fifo_.c_str(), 0600) != 0) {
      problem_ += std::string("mkfifo: ") + std::strerror(errno) + "; ";
    }
    // Read and write: the open does not wait for Dire Wolf, and Dire Wolf
    // sees no end of input while the test holds it; Dire Wolf itself must
    // not inherit it, or its input never ends.
    audio_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    if (audio_ < 0) {
      problem_ += std::string("open FIFO: ") + std::strerror(errno) + "; ";
    }
    process_.setStandardInputFile(QString::fromStdString(fifo_.string()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += process_.readAll(); });
    process_.start(
        QStringLiteral("direwolf"),
        QStringList{QStringLiteral("-c"), QString::fromStdString(config.string()), QStringLiteral("-t"),
                    QStringLiteral("0"), QStringLiteral("-q"), QStringLiteral("hd")} +
            extra + QStringList{QStringLiteral("-")});
    if (!process_.waitForStarted(kWaitMillis)) {
      problem_ += "direwolf did not start; ";
    }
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

  // Waits until Dire Wolf has said `text`.
  bool WaitForOutput(const char* text) {
    return QTest::qWaitFor([&] { return output_.contains(text); }, kWaitMillis);
  }

  void Feed(const std::string& samples) {
    std::size_t done = 0;
    while (done < samples.size()) {
      const ssize_t written = ::write(audio_, samples.data() + done, samples.size() - done);
      if (written <= 0) {
        problem_ += std::string("audio to Dire Wolf: ") + std::strerror(errno) + "; ";
        return;
      }
      done += static_cast<std::size_t>(written);
    }
  }

  // Each beacon's audio, one after the other.
  void FeedBeacons(const std::vector<std::string>& beacons) {
    for (const std::string& beacon : beacons) {
      Feed(
          BeaconAudio(beacon, folder_, static_cast<std::uint32_t>(beacon[beacon::kObcOffset + 3]), problem_));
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

  // What went wrong so far; empty when nothing did.
  [[nodiscard]] const std::string& Problem() const { return problem_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path fifo_;
  int audio_ = -1;
  QProcess process_;
  QByteArray output_;
  std::string problem_;
};

}  // namespace vornel::testing::direwolf
