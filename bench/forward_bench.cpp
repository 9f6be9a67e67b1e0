// Sharing frames with a telemetry server on the same machine: 10,000 frames
// waiting in the forward queue go out, one request at a time over a
// kept-alive connection, to a server on 127.0.0.1 that answers each at once
// (201, on a thread of its own). Reported: frames_per_s.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "forward/http/sids_forwarder.hpp"
#include "forward/queue/forward_queue.hpp"

namespace {

// Each iteration queues this many frames; the rate counter multiplies it by the iteration count.
constexpr int kFrames = 10000;

// Answers every request of every connection with 201 until the process ends.
class AnsweringServer {
 public:
  // The port is left at zero, so binding lets the kernel pick a free loopback port, which
  // getsockname then reads back.
  AnsweringServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Accepts on a detached thread and gives each connection a detached thread of its own, so
    // requests are answered while the benchmark's event loop runs; the loop ends only when accept
    // fails.
    std::thread([this] {
      for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
          return;
        }
        std::thread(Serve, client).detach();
      }
    }).detach();
  }
  [[nodiscard]] int port() const { return port_; }

 private:
  // Gathers bytes and answers each request once its head and whole body have arrived: with the
  // head ending at offset 100 and "Content-Length: 40", it waits for 144 bytes (100 + 4 + 40),
  // erases them and writes the answer.
  static void Serve(int client) {
    static constexpr char kAnswer[] =
        "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    std::string buffer;
    char block[8192];
    for (;;) {
      const ssize_t got = ::read(client, block, sizeof block);
      if (got <= 0) {
        ::close(client);
        return;
      }
      buffer.append(block, static_cast<std::size_t>(got));
      for (;;) {
        const std::size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
          break;
        }
        std::size_t bodyLength = 0;
        const std::size_t field = buffer.find("Content-Length: ");
        if (field != std::string::npos && field < headEnd) {
          // 16 is the length of "Content-Length: ", so stoul starts at the digits.
          bodyLength = std::stoul(buffer.substr(field + 16));
        }
        if (buffer.size() < headEnd + 4 + bodyLength) {
          break;
        }
        buffer.erase(0, headEnd + 4 + bodyLength);
        // The minus one leaves out the array's terminating NUL.
        if (::write(client, kAnswer, sizeof kAnswer - 1) < 0) {
          ::close(client);
          return;
        }
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
};

void QueuedFramesToALocalServer(benchmark::State& state) {
  // Built once on first use and shared by every iteration.
  static AnsweringServer server;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("vornel-forward-bench-" + std::to_string(std::random_device{}()));
  vornel::SidsForwarding forwarding;
  forwarding.station = vornel::SidsStation{99999, "OK1ABC", 50.0755, -11.58};
  forwarding.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(server.port()));
  std::vector<std::uint8_t> frame(28, 0x42);
  for (auto _ : state) {
    state.PauseTiming();
    {
      vornel::ForwardQueue queue(folder);
      static_cast<void>(queue.Open());
      for (int n = 0; n < kFrames; ++n) {
        // The low byte of n makes neighbouring frames differ.
        frame[0] = static_cast<std::uint8_t>(n);
        queue.Append(frame, 1797105600000 + n);
      }
    }
    vornel::SidsForwarder forwarder(forwarding, folder);
    state.ResumeTiming();
    static_cast<void>(forwarder.Start());
    // The forwarder's requests and answers are handled by the Qt event loop, so it is spun here
    // until the queue is empty or the forwarder reports failing.
    while (forwarder.Waiting() > 0 && !forwarder.Failing()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (forwarder.Failing()) {
      state.SkipWithError(forwarder.LastError().toStdString().c_str());
    }
  }
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(kFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
// Real time is used because the work runs in the event loop and on the server's threads.
BENCHMARK(QueuedFramesToALocalServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Created before any benchmark runs, since the forwarder needs an application object for its
  // events.
  const QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
