// vornel-live's status server under load, vornel-live a child process fed
// by a KISS source thread on 127.0.0.1:
//   vornel_station_web_bench VORNEL_LIVE latency [REQUESTS]
//     1,000 beacon frames a second arrive while /metrics and /api/status are
//     asked REQUESTS times each (default 500), one after another:
//     mode=latency path=... p50_ms=... p99_ms=... max_ms=...
//   vornel_station_web_bench VORNEL_LIVE flood CLIENTS [FRAMES]
//     FRAMES beacon frames (default 200,000) as fast as the link takes them
//     while CLIENTS clients ask /api/status once a second each:
//     mode=flood clients=N frames=F seconds=S frames_per_s=R
// The link's pace is read from /metrics (vornel_beacons_total), asked
// every 100 ms by the bench in both cases alike.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tools/log_generator.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Binds to loopback port 0, so the kernel picks a free port, and getsockname then reads that port
// back into `port`. The backlog is 1 because only vornel-live connects here. Any failed step ends
// the whole bench with status 1.
int Listen(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Closes the socket and returns -1 when the connection fails; Get treats any negative value as no
// answer.
int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a closed peer show up as
// a failed send instead of SIGPIPE, so false means the link went away.
bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// One GET on a connection of its own, read up to its Content-Length; the
// body, empty when it failed.
std::string Get(std::uint16_t port, const std::string& path) {
  const int fd = Connect(port);
  if (fd < 0) {
    return {};
  }
  SendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string answer;
  char buffer[65536];
  std::size_t bodyStart = std::string::npos;
  std::size_t bodyLength = 0;
  // Reads until the head has been parsed and the body holds Content-Length bytes, or until the
  // peer closes or fails. For example, a head ending at byte 100 with Content-Length 50 stops the
  // loop once 150 bytes have arrived.
  while (bodyStart == std::string::npos || answer.size() < bodyStart + bodyLength) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
    if (bodyStart == std::string::npos) {
      const std::size_t headEnd = answer.find("\r\n\r\n");
      // The header counts only when it comes before the blank line, so the same words inside a
      // body are not taken for it. The match is exact and case-sensitive.
      const std::size_t length = answer.find("Content-Length: ");
      if (headEnd != std::string::npos && length != std::string::npos && length < headEnd) {
        bodyStart = headEnd + 4;
        // 16 is the length of "Content-Length: ".
        bodyLength = std::strtoull(answer.c_str() + length + 16, nullptr, 10);
      }
    }
  }
  ::close(fd);
  // A reply without a Content-Length header gives an empty string even when bytes arrived, and
  // callers read that as a failure.
  return bodyStart == std::string::npos ? std::string() : answer.substr(bodyStart);
}

std::optional<long long> BeaconsTotal(std::uint16_t port) {
  const std::string metrics = Get(port, "/metrics");
  // The leading newline and trailing space select the unlabelled sample line of exactly this
  // metric. The 22 skipped below is the length of the searched text: 1 + 20 + 1.
  const std::size_t at = metrics.find("\nvornel_beacons_total ");
  if (at == std::string::npos) {
    return std::nullopt;
  }
  return std::atoll(metrics.c_str() + at + 22);
}

// Makes one KISS data frame: FEND, command byte 0, the escaped beacon bytes, then FEND. Bytes from
// index 20 on are masked to 0..127, so only the first 20 bytes can ever need escaping.
std::string BeaconFrame(std::mt19937& random) {
  vornel::BeaconFields fields;
  const vornel::BeaconData data = vornel::MakeBeaconData(fields);
  std::string frame = "\xC0";
  frame += '\0';
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The channels vary; the bytes are escaped as KISS wants.
    const auto byte = static_cast<unsigned char>(i >= 20 ? random() & 0x7F : data[i]);
    if (byte == 0xC0) {
      frame += "\xDB\xDC";
    } else if (byte == 0xDB) {
      frame += "\xDB\xDD";
    } else {
      frame += static_cast<char>(byte);
    }
  }
  return frame + "\xC0";
}

// The child's pid and the status server port it reported.
struct Station {
  pid_t pid = 0;
  std::uint16_t httpPort = 0;
};

// vornel-live on the source's port, its status server on any free port.
Station StartLive(const char* program, std::uint16_t tncPort, const std::filesystem::path& folder) {
  const std::filesystem::path err = folder / "live.err";
  // The child sends its stderr to live.err so the parent can find the port line there, and it
  // discards stdout. execl returns only on failure, and then _Exit(127) leaves without running the
  // parent's exit handlers.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen(err.c_str(), "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    const std::string port = std::to_string(tncPort);
    const std::string rec = (folder / "rec").string();
    ::execl(program, program, "--port", port.c_str(), "--record-dir", rec.c_str(), "--http", "0",
            "--min-free-mb", "0", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  const std::regex told("status page on http://127.0.0.1:(\\d+)/");
  // Polls live.err up to 300 times, 20 ms apart (about 6 s). Each poll reads only the first 4096
  // bytes.
  for (int i = 0; i < 300; ++i) {
    std::FILE* file = std::fopen(err.c_str(), "r");
    std::string text;
    if (file != nullptr) {
      char buffer[4096];
      text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
      std::fclose(file);
    }
    std::smatch match;
    if (std::regex_search(text, match, told)) {
      return {pid, static_cast<std::uint16_t>(std::stoi(match[1]))};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "vornel-live did not start its status server\n");
  std::exit(1);
}

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The listener must exist before the child starts, and accept waits for the child's connection
// before the source thread writes to it.
void Latency(const char* program, int requests, const std::filesystem::path& folder) {
  std::uint16_t tncPort = 0;
  const int listener = Listen(tncPort);
  const Station station = StartLive(program, tncPort, folder);
  const int tnc = ::accept(listener, nullptr, nullptr);
  std::atomic<bool> stop{false};
  std::thread source([&] {
    std::mt19937 random(1);
    auto next = Clock::now();
    // Advancing `next` by fixed steps keeps the average pace even when a send runs late:
    // sleep_until returns at once until the thread has caught up.
    while (!stop) {  // 1,000 a second, ten every 10 ms
      std::string batch;
      for (int i = 0; i < 10; ++i) {
        batch += BeaconFrame(random);
      }
      if (!SendAll(tnc, batch)) {
        break;
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  });
  // Two seconds of flow before timing, so every request is measured under steady load.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (const char* path : {"/metrics", "/api/status"}) {
    std::vector<double> times;
    for (int i = 0; i < requests; ++i) {
      const auto start = Clock::now();
      // The time is recorded even for an empty answer.
      if (Get(station.httpPort, path).empty()) {
        std::fprintf(stderr, "%s gave nothing\n", path);
      }
      times.push_back(Millis(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    // Percentiles are taken by index into the sorted times. With 500 requests, p50 is times[250],
    // p99 is times[495] and max is times[499].
    std::printf("mode=latency frames_per_s=1000 path=%s p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n", path,
                times[times.size() / 2], times[times.size() * 99 / 100], times.back());
  }
  // The count is read while the source is still running.
  const std::optional<long long> beacons = BeaconsTotal(station.httpPort);
  stop = true;
  source.join();
  ::kill(station.pid, SIGTERM);
  ::waitpid(station.pid, nullptr, 0);
  std::printf("mode=latency beacons_received=%lld\n", beacons.value_or(-1));
  ::close(tnc);
  ::close(listener);
}

void Flood(const char* program, int clients, long long frames, const std::filesystem::path& folder) {
  std::uint16_t tncPort = 0;
  const int listener = Listen(tncPort);
  const Station station = StartLive(program, tncPort, folder);
  const int tnc = ::accept(listener, nullptr, nullptr);
  std::atomic<bool> stop{false};
  std::vector<std::thread> pollers;
  // std::max(clients, 0) keeps a negative CLIENTS from atoi from reaching reserve as a huge size.
  pollers.reserve(static_cast<std::size_t>(std::max(clients, 0)));
  for (int i = 0; i < clients; ++i) {
    pollers.emplace_back([&, i] {
      // Spreads the first requests over one second. With 4 clients, the start delays are 0, 250,
      // 500 and 750 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000 * i / std::max(clients, 1)));
      while (!stop) {
        Get(station.httpPort, "/api/status");
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // All frames are built before `start`, so building them is not timed.
  std::string all;
  std::mt19937 random(1);
  for (long long i = 0; i < frames; ++i) {
    all += BeaconFrame(random);
  }
  const auto start = Clock::now();
  // The whole buffer goes out on its own thread, so the main thread can keep polling /metrics.
  std::thread source([&] { SendAll(tnc, all); });
  auto last = start;
  long long seen = 0;
  // Stops when every frame has been counted, or when the count has not changed for 30 s. `last` is
  // the time of the last change, so a final stall is left out of the rate.
  while (seen < frames && Clock::now() - last < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A failed metrics read keeps the previous count, so it does not count as a change.
    const long long now = BeaconsTotal(station.httpPort).value_or(seen);
    if (now != seen) {
      seen = now;
      last = Clock::now();
    }
  }
  const double seconds = Millis(last - start) / 1000.0;
  std::printf("mode=flood clients=%d frames=%lld seconds=%.2f frames_per_s=%.0f\n", clients, seen, seconds,
              static_cast<double>(seen) / seconds);
  stop = true;
  source.join();
  for (std::thread& poller : pollers) {
    poller.join();
  }
  ::kill(station.pid, SIGTERM);
  ::waitpid(station.pid, nullptr, 0);
  ::close(tnc);
  ::close(listener);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s VORNEL_LIVE latency [REQUESTS] | flood CLIENTS [FRAMES]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vornel-web-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string mode = argv[2];
  if (mode == "latency") {
    Latency(argv[1], argc > 3 ? std::atoi(argv[3]) : 500, folder);
  } else if (mode == "flood" && argc > 3) {
    Flood(argv[1], std::atoi(argv[3]), argc > 4 ? std::atoll(argv[4]) : 200'000, folder);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
