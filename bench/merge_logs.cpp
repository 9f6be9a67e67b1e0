// Logs of several stations that heard overlapping stretches of one long
// generated run of passes, for scripts/measure-merge.sh: log i holds the
// beacons i * STEP to i * STEP + BEACONS - 1 (and the frames of other
// stations among them), each after a binary time stamp delayed by the
// station's own i * 100 ms.
//
// Usage: vornel_merge_logs FOLDER [LOGS [BEACONS [STEP]]]
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/atomic_file.hpp"
#include "kiss/kiss_decoder.hpp"
#include "tools/log_generator.hpp"

namespace {

constexpr std::uint8_t kBinaryStampCommand = 0x09;

// Every frame of the run with its reception time, in one arena.
class Run final : public vornel::DataFrameSink {
 public:
  struct Frame {
    std::int64_t millis;
    std::size_t offset;
    std::size_t length;
    std::uint64_t beacon;  // index of this beacon, or of the one before
  };
  void OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length,
                   const vornel::StampInForce& stamp) override {
    if (vornel::IsBeaconFrame(length)) {
      ++beacons_;
    }
    frames.push_back({stamp.Stamp().Millis().value_or(0), bytes.size(), kept, beacons_ - 1});
    bytes.append(reinterpret_cast<const char*>(frame), kept);
  }
  std::vector<Frame> frames;
  std::string bytes;

 private:
  std::uint64_t beacons_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "Usage: vornel_merge_logs FOLDER [LOGS [BEACONS [STEP]]]\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::uint64_t logs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10;
  const std::uint64_t perLog = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100000;
  const std::uint64_t step = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : perLog / 2;

  vornel::LogGeneratorOptions options;
  options.beacons = (logs - 1) * step + perLog;
  options.stamps = vornel::StampStyle::Binary;
  Run run;
  vornel::KissDecoder decoder;
  decoder.SetDataFrameSink(&run);
  vornel::GenerateLog(options, [&decoder](std::string_view piece) {
    decoder.Push({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
  });
  decoder.Finish();

  for (std::uint64_t i = 0; i < logs; ++i) {
    const std::int64_t delay = static_cast<std::int64_t>(i) * 100;
    std::string log;
    for (const Run::Frame& frame : run.frames) {
      if (frame.beacon < i * step || frame.beacon >= i * step + perLog) {
        continue;
      }
      std::string stamp(8, '\0');
      auto millis = static_cast<std::uint64_t>(frame.millis + delay);
      for (std::size_t k = 8; k-- > 0; millis >>= 8U) {
        stamp[k] = static_cast<char>(millis & 0xFFU);
      }
      vornel::AppendKissFrame(log, kBinaryStampCommand, stamp);
      vornel::AppendKissFrame(log, static_cast<std::uint8_t>(run.bytes[frame.offset]),
                              std::string_view(run.bytes).substr(frame.offset + 1, frame.length - 1));
    }
    const std::string path = folder + "/station-" + std::to_string(i) + ".kss";
    if (const std::string error = vornel::WriteFileAtomically(path, log); !error.empty()) {
      std::cerr << "vornel_merge_logs: " << path << ": " << error << '\n';
      return 1;
    }
  }
  return 0;
}
