// The live link end to end over loopback TCP, one whole process:
//   vornel_live_bench [serial-]window|[serial-]headless|drain [FRAMES [RATE]]
// A source thread serves FRAMES beacon frames (default 500,000) on
// 127.0.0.1 as fast as the socket takes them, then closes. With RATE it
// sends RATE beacons a second instead, each after a binary time stamp of
// the moment it was sent (window mode only).
//   window:   the main window (offscreen) holding 1,000,000 records connects
//             through its TNC link: every frame is recorded to a day file,
//             decoded and shown (batches every 100 ms, the chart of channel
//             3 redrawn each time).
//   headless: the same link, recording and decoding, without a window.
//   drain:    a socket that only reads the bytes: the loopback ceiling.
//   serial-window, serial-headless: the same over a serial line, a
//             pseudo-terminal whose far end a thread writes as fast as it
//             takes the bytes (a pseudo-terminal has no baud rate: the
//             link's full speed).
// Prints one line:
//   mode=... frames=N seconds=S frames_per_s=R latency_p50_ms=A
//   latency_p99_ms=B latency_max_ms=C longest_gap_ms=G
// The latency of a beacon runs from its reception time to the end of the
// event loop turn that appended it to the store and repainted the window.
// Flooded, the reception time is the clock when the link decoded the frame
// (a source faster than the link fills the socket buffers, and time spent
// there would only measure their size); paced, it is the moment the source
// sent it, so the buffers and the socket count too. The
// longest gap is the longest the event loop went without running a 10 ms
// timer. scripts/measure-live.sh runs the modes side by side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "event_loop_heartbeat.hpp"
#include "kiss/kiss_decoder.hpp"
#include "live/tcp/live_link.hpp"
#include "store/record_store.hpp"
#include "tools/log_generator.hpp"
#include "ui/live_link/tnc_dialog.hpp"
#include "ui/live_link/tnc_link.hpp"
#include "ui/main_window/dialogs.hpp"
#include "ui/main_window/form1.hpp"
#include "window_application.hpp"

namespace {

constexpr std::int32_t kStoredRecords = 1'000'000;

// Serves `frames` to the first client on a loopback port of its own; with
// a rate, `count` beacons at that many a second instead, each after a time
// stamp of the moment it is sent.
class Source {
 public:
  explicit Source(std::string frames, std::int64_t count = 0, std::int64_t rate = 0)
      : frames_(std::move(frames)), count_(count), rate_(rate) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("source");
      std::exit(1);
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  Source(Source&&) = delete;
  Source& operator=(Source&&) = delete;
  ~Source() {
    thread_.join();
    ::close(listener_);
  }
  [[nodiscard]] quint16 port() const { return port_; }

 private:
  void Serve() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (rate_ > 0) {
      ServePaced(client);
      return;
    }
    std::size_t sent = 0;
    while (client >= 0 && sent < frames_.size()) {
      const ssize_t written = ::send(client, frames_.data() + sent, frames_.size() - sent, 0);
      if (written <= 0) {
        break;
      }
      sent += static_cast<std::size_t>(written);
    }
    ::close(client);
  }

  // Every millisecond the beacons due by then, each stamped when sent.
  void ServePaced(int client) {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t sent = 0;
    std::string slice;
    vornel::BeaconFields fields;
    while (client >= 0 && sent < count_) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      const std::int64_t due = std::min(count_, elapsed.count() * rate_ / 1'000'000);
      slice.clear();
      const std::int64_t now = vornel::SystemClockMillis();
      for (; sent < due; ++sent) {
        fields.obcSeconds = static_cast<std::uint32_t>(sent);
        fields.channels = {
            1, static_cast<std::uint8_t>(sent), 127, static_cast<std::uint8_t>(sent >> 8U), 4, 100, 0, 80};
        const vornel::BeaconData data = vornel::MakeBeaconData(fields);
        vornel::AppendBinaryStampFrame(slice, now);
        vornel::AppendKissFrame(slice, 0,
                                std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
      }
      std::size_t done = 0;
      while (done < slice.size()) {
        const ssize_t written = ::send(client, slice.data() + done, slice.size() - done, 0);
        if (written <= 0) {
          ::close(client);
          return;
        }
        done += static_cast<std::size_t>(written);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(client);
  }

  std::string frames_;
  std::int64_t count_;
  std::int64_t rate_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
};

// Writes `frames` to the far end of a pseudo-terminal once Go() is called
// (the link clears what waits when it opens), then holds it open until it
// is destroyed: closing it would throw away what the link has not read.
class PtySource {
 public:
  explicit PtySource(std::string frames) : frames_(std::move(frames)) {
    termios raw{};
    ::cfmakeraw(&raw);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, &raw, nullptr) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
    device_ = ::ttyname(slave);
    ::close(slave);
    thread_ = std::thread([this] { Serve(); });
  }
  PtySource(const PtySource&) = delete;
  PtySource& operator=(const PtySource&) = delete;
  PtySource(PtySource&&) = delete;
  PtySource& operator=(PtySource&&) = delete;
  ~PtySource() {
    go_ = true;
    done_ = true;
    thread_.join();
    ::close(master_);
  }
  [[nodiscard]] const std::string& device() const { return device_; }
  void Go() { go_ = true; }

 private:
  void Serve() {
    while (!go_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::size_t sent = 0;
    while (!done_ && sent < frames_.size()) {
      const ssize_t written = ::write(master_, frames_.data() + sent, frames_.size() - sent);
      if (written <= 0) {
        break;
      }
      sent += static_cast<std::size_t>(written);
    }
  }

  std::string frames_;
  int master_ = -1;
  std::string device_;
  std::atomic<bool> go_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::string BeaconFrames(std::int64_t count) {
  std::string frames;
  frames.reserve(static_cast<std::size_t>(count) * 32);
  vornel::BeaconFields fields;
  for (std::int64_t i = 0; i < count; ++i) {
    fields.obcSeconds = static_cast<std::uint32_t>(i);
    fields.channels = {1, static_cast<std::uint8_t>(i), 127, static_cast<std::uint8_t>(i >> 8U), 4, 100, 0,
                       80};
    const vornel::BeaconData data = vornel::MakeBeaconData(fields);
    vornel::AppendKissFrame(frames, 0,
                            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  return frames;
}

// Latencies of the appended records, taken once the turn of the event loop
// that appended them (and the repaint it asked for) is done.
class LatencyProbe final : public vornel::StoreObserver {
 public:
  explicit LatencyProbe(const vornel::RecordStore& store, std::int32_t firstLive)
      : store_(store), firstLive_(firstLive) {}

  void RecordsAppended(std::int32_t first, std::int32_t last) override {
    if (last < firstLive_) {
      return;
    }
    first = std::max(first, firstLive_);
    QTimer::singleShot(0, [this, first, last] {
      const std::int64_t now = vornel::SystemClockMillis();
      for (std::int32_t i = first; i <= last; ++i) {
        const std::int64_t arrived = store_.ReceptionMillis(i).value_or(now);
        firstArrival_ = std::min(firstArrival_.value_or(arrived), arrived);
        latencies_.push_back(now - arrived);
      }
      lastShown_ = now;
      shown_ = last - firstLive_ + 1;
    });
  }
  void StoreReset() override {}

  [[nodiscard]] std::int64_t Shown() const { return shown_; }
  [[nodiscard]] double Seconds() const {
    return firstArrival_ ? static_cast<double>(lastShown_ - *firstArrival_) / 1000.0 : 0.0;
  }
  [[nodiscard]] std::int64_t Percentile(double fraction) {
    if (latencies_.empty()) {
      return -1;
    }
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(latencies_.size() - 1));
    std::nth_element(latencies_.begin(), latencies_.begin() + static_cast<std::ptrdiff_t>(at),
                     latencies_.end());
    return latencies_[at];
  }

 private:
  const vornel::RecordStore& store_;
  std::int32_t firstLive_;
  std::vector<std::int64_t> latencies_;
  std::optional<std::int64_t> firstArrival_;
  std::int64_t lastShown_ = 0;
  std::int64_t shown_ = 0;
};

void Report(std::string mode, std::int64_t frames, double seconds, LatencyProbe* probe,
            const vornel::bench::Heartbeat& beat) {
  std::printf("mode=%s frames=%lld seconds=%.3f frames_per_s=%.0f", mode.c_str(),
              static_cast<long long>(frames), seconds,
              seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
  if (probe != nullptr) {
    std::printf(" latency_p50_ms=%lld latency_p99_ms=%lld latency_max_ms=%lld",
                static_cast<long long>(probe->Percentile(0.5)),
                static_cast<long long>(probe->Percentile(0.99)),
                static_cast<long long>(probe->Percentile(1.0)));
  }
  std::printf(" longest_gap_ms=%lld\n", static_cast<long long>(beat.LongestGapMs()));
}

}  // namespace

int main(int argc, char* argv[]) {
  const vornel::bench::WindowApplication application(argc, argv);
  const std::string given = argc > 1 ? argv[1] : "window";
  const bool serial = given.rfind("serial-", 0) == 0;
  const std::string mode = serial ? given.substr(7) : given;
  const std::int64_t frames = argc > 2 ? std::atoll(argv[2]) : 500'000;
  const std::int64_t rate = argc > 3 ? std::atoll(argv[3]) : 0;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vornel-live-bench-" + std::to_string(::getpid()));
  std::optional<Source> source;
  std::optional<PtySource> pty;
  if (serial) {
    pty.emplace(BeaconFrames(frames));
  } else {
    source.emplace(rate > 0 ? std::string() : BeaconFrames(frames), frames, rate);
  }
  // The pseudo-terminal's writer starts once the link has it open.
  const auto goWhenOpen = [&pty](const vornel::KissTransport& client) {
    if (pty && client.state() == vornel::KissTransport::State::Connected) {
      pty->Go();
    }
  };
  const int deadlineMs = 600'000;
  QElapsedTimer sinceStart;
  sinceStart.start();
  const auto runUntil = [&](const auto& done) {
    while (!done() && sinceStart.elapsed() < deadlineMs) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
  };

  if (mode == "drain") {
    QTcpSocket socket;
    std::int64_t bytes = 0;
    std::int64_t firstMs = -1;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
      if (firstMs < 0) {
        firstMs = sinceStart.elapsed();
      }
      bytes += socket.readAll().size();
    });
    const vornel::bench::Heartbeat beat;
    socket.connectToHost(QStringLiteral("127.0.0.1"), source->port());
    const auto total = static_cast<std::int64_t>(BeaconFrames(1).size()) * frames;
    runUntil([&] { return bytes >= total; });
    Report("drain", frames, static_cast<double>(sinceStart.elapsed() - firstMs) / 1000.0, nullptr, beat);
  } else if (mode == "headless") {
    vornel::RecordStore store;
    store.BeginSource({vornel::SourceInfo::Kind::LiveLink, "bench"});
    vornel::LiveLinkOptions options;
    if (serial) {
      options.serial = vornel::SerialLinkSettings{};
      options.serial->device = pty->device();
    } else {
      options.port = source->port();
    }
    options.recordingFolder = folder;
    vornel::LiveLink link(options, &store, nullptr);
    QObject::connect(&link.Client(), &vornel::KissTransport::stateChanged,
                     [&] { goWhenOpen(link.Client()); });
    const vornel::bench::Heartbeat beat;
    QElapsedTimer clock;
    clock.start();
    link.Start();
    std::int64_t firstMs = -1;
    runUntil([&] {
      if (firstMs < 0 && store.RecordCount() > 0) {
        firstMs = clock.elapsed();
      }
      return store.RecordCount() >= frames;
    });
    Report(given, store.RecordCount(), static_cast<double>(clock.elapsed() - firstMs) / 1000.0, nullptr,
           beat);
    link.Stop();
  } else {
    vornel::RecordStore store;
    {
      vornel::RecordBatch stored({vornel::SourceInfo::Kind::File, "stored"});
      vornel::BeaconFields fields;
      vornel::StampInForce stamp;
      for (std::int32_t i = 0; i < kStoredRecords; ++i) {
        fields.obcSeconds = static_cast<std::uint32_t>(i);
        fields.channels = {
            1, static_cast<std::uint8_t>(i), 127, static_cast<std::uint8_t>(i / 256), 4, 100, 0, 80};
        stamp.SetMillis(1797033600000 + std::int64_t{i} * 1000);
        stored.AppendBeacon(vornel::MakeBeaconData(fields).data(), stamp);
      }
      stored.Seal();
      store.Append(std::move(stored));
    }
    vornel::QtOpenFileDialog dialog;
    vornel::bench::NoMessages messages;
    vornel::Form1 form(store, dialog, messages, QString::fromStdString(folder.string()));
    form.show();
    form.Option1(3)->click();
    form.HScroll1()->setValue(form.HScroll1()->maximum());
    QCoreApplication::processEvents();
    LatencyProbe probe(store, kStoredRecords + 1);
    store.AddObserver(&probe);
    const vornel::bench::Heartbeat beat;
    vornel::TncChoice choice;
    if (serial) {
      choice.serial = true;
      choice.serialLine.device = QString::fromStdString(pty->device());
    } else {
      choice.port = source->port();
    }
    choice.recordingFolder = QString::fromStdString(folder.string());
    form.Tnc().Connect(choice);
    if (form.Tnc().Link() != nullptr) {
      const vornel::KissTransport& client = form.Tnc().Link()->Client();
      QObject::connect(&client, &vornel::KissTransport::stateChanged, [&] { goWhenOpen(client); });
      goWhenOpen(client);
    }
    runUntil([&] { return probe.Shown() >= frames; });
    const double seconds = probe.Seconds();
    Report(rate > 0 ? "window-paced-" + std::to_string(rate) : given, probe.Shown(), seconds, &probe, beat);
    form.Tnc().Disconnect();
    store.RemoveObserver(&probe);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
