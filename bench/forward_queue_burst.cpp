// A burst of beacon frames through the forward queue on disk, as a whole
// process for a side-by-side timing (scripts or a shell):
//
//   vornel_forward_queue_burst [FRAMES [PER_SECOND]]
//
// appends FRAMES frames (default 250,000) to a new queue in the temporary
// folder, PER_SECOND at most each second (default 50,000; 0: as fast as it
// goes), and settles them as sent a thousand frames behind, as a forwarder
// whose server keeps up would; then the queue closes and its folder goes.
// Prints the frames, the seconds and the frames per second.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "forward/queue/forward_queue.hpp"

namespace {

constexpr std::int64_t kFirstMillis = 1797105600000;
constexpr std::uint64_t kSliceFrames = 100;  // appended between two looks at the clock
constexpr std::uint64_t kBehind = 1000;      // frames waiting while the burst lasts

bool SettleFront(vornel::ForwardQueue& queue) {
  return queue.Front() != nullptr && queue.Settle(vornel::FrameFate::Sent);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 250000;
  const std::uint64_t perSecond = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 50000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("vornel-queue-burst-" + std::to_string(std::random_device{}()));
  std::vector<std::uint8_t> frame(28, 0x42);
  const auto start = std::chrono::steady_clock::now();
  {
    vornel::ForwardQueue queue(folder);
    if (queue.Open()) {
      std::fprintf(stderr, "the queue in %s could not be opened\n", folder.c_str());
      return 1;
    }
    for (std::uint64_t n = 0; n < frames; ++n) {
      if (perSecond > 0 && n % kSliceFrames == 0) {
        // Never ahead of the rate: the burst arrives as a TNC would hand it over.
        std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / perSecond));
      }
      frame[0] = static_cast<std::uint8_t>(n);
      frame[1] = static_cast<std::uint8_t>(n >> 8U);
      if (!queue.Append(frame, kFirstMillis + static_cast<std::int64_t>(n))) {
        std::fprintf(stderr, "frame %llu could not be queued\n", static_cast<unsigned long long>(n));
        return 1;
      }
      if (n >= kBehind && !SettleFront(queue)) {
        std::fprintf(stderr, "frame %llu could not be settled\n",
                     static_cast<unsigned long long>(n - kBehind));
        return 1;
      }
    }
    while (queue.Waiting() > 0) {
      if (!SettleFront(queue)) {
        std::fprintf(stderr, "the last frames could not be settled\n");
        return 1;
      }
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu frames in %.3f s: %.0f frames/s\n", static_cast<unsigned long long>(frames), seconds,
              static_cast<double>(frames) / seconds);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
