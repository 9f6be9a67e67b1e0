// Decoding and export throughput on one synthetic log of a million beacons,
// with two reference points beside the decoder: a plain scan of the same bytes
// for FEND (the floor no reader can beat) and a reader that makes one read
// call per byte and handles every frame the simple way (the naive baseline).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/passes.hpp"
#include "common/hex.hpp"
#include "export/exports.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/log_reader.hpp"
#include "tools/log_generator.hpp"

namespace {

constexpr std::uint64_t kBeacons = 1'000'000;

// The log, its beacon count, and a copy of it on disk for the readers that
// need a real file; made once for the whole run.
class BenchLog {
 public:
  static BenchLog& Get() {
    static BenchLog log;
    return log;
  }

  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  [[nodiscard]] const std::uint8_t* data() const {
    return reinterpret_cast<const std::uint8_t*>(bytes_.data());
  }
  [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::string logPath() const { return (folder_ / "bench.kss").string(); }

  BenchLog(const BenchLog&) = delete;
  BenchLog& operator=(const BenchLog&) = delete;
  BenchLog(BenchLog&&) = delete;
  BenchLog& operator=(BenchLog&&) = delete;
  ~BenchLog() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  BenchLog() {
    vornel::LogGeneratorOptions options;
    options.beacons = kBeacons;
    options.stamps = vornel::StampStyle::Text;
    bytes_ = vornel::GenerateLog(options);
    folder_ =
        std::filesystem::temp_directory_path() / ("vornel-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder_);
    std::FILE* file = std::fopen(logPath().c_str(), "wb");
    if (file != nullptr) {
      std::fwrite(bytes_.data(), 1, bytes_.size(), file);
      std::fclose(file);
    }
  }

  std::string bytes_;
  std::filesystem::path folder_;
};

// A store decoded from the log once, for the writers: these benchmarks time
// a warm, pre-filled store, not what a command costs from start to end
// (scripts/measure-scale.sh measures that).
const vornel::RecordStore& DecodedLog() {
  static const vornel::RecordStore& store = []() -> const vornel::RecordStore& {
    static vornel::RecordStore records;
    vornel::KissDecoder decoder(&records);
    const BenchLog& log = BenchLog::Get();
    decoder.DecodeKissBytes(log.data(), log.bytes().size());
    return records;
  }();
  return store;
}

// Counts the beacons and keeps nothing: the decoder alone.
class CountingSink final : public vornel::RecordSink {
 public:
  void AppendBeacon(const std::uint8_t* data, const vornel::StampInForce& /*stamp*/) override {
    benchmark::DoNotOptimize(data);
    ++count;
  }
  std::int64_t count = 0;
};

void SetThroughput(benchmark::State& state, std::int64_t bytesPerRun, std::int64_t recordsPerRun) {
  state.SetBytesProcessed(state.iterations() * bytesPerRun);
  state.SetItemsProcessed(state.iterations() * recordsPerRun);
}

// The floor: every byte looked at once, nothing done with it.
void BM_FendScanFloor(benchmark::State& state) {
  const BenchLog& log = BenchLog::Get();
  const std::string& bytes = log.bytes();
  for (auto _ : state) {
    std::size_t fends = 0;
    for (const char byte : bytes) {
      fends += static_cast<std::uint8_t>(byte) == vornel::kFend ? 1 : 0;
    }
    benchmark::DoNotOptimize(fends);
  }
  SetThroughput(state, log.size(), static_cast<std::int64_t>(kBeacons));
}
BENCHMARK(BM_FendScanFloor)->Unit(benchmark::kMillisecond);

// The naive reader: one std::fgetc per byte from the file, the frame gathered
// byte by byte, its hex text built pair by pair and read back with HexToLong,
// and every beacon appended to a record store, as a straightforward
// transcription of the reading rules would do it.
class NaiveReader {
 public:
  void ReadFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      return;
    }
    bool seenFend = false;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (byte == vornel::kFend) {
        if (seenFend && !frame_.empty()) {
          Process();
        }
        frame_.clear();
        seenFend = true;
      } else if (seenFend) {
        frame_.push_back(byte);
      }
    }
    if (!frame_.empty()) {
      Process();
    }
    std::fclose(file);
  }

  vornel::RecordStore records;

 private:
  void Process() {
    std::vector<std::uint8_t> frame;
    for (std::size_t i = 0; i < frame_.size(); ++i) {
      if (frame_[i] == vornel::kFesc && i + 1 < frame_.size() &&
          (frame_[i + 1] == vornel::kTfend || frame_[i + 1] == vornel::kTfesc)) {
        frame.push_back(frame_[i + 1] == vornel::kTfend ? vornel::kFend : vornel::kFesc);
        ++i;
      } else {
        frame.push_back(frame_[i]);
      }
    }
    std::string hex;
    for (std::size_t i = 1; i < frame.size(); ++i) {
      hex += vornel::ByteToHex(frame[i]);
    }
    for (std::size_t i = 0; i + 1 < frame.size() && i < frameBytes_.size(); ++i) {
      frameBytes_[i] = vornel::HexToLong(std::string_view(hex).substr(2 * i, 2));
    }
    const std::string text(frame.begin() + 1, frame.end());
    if (IsTimeStamp(text)) {
      rxTimeText_ = text;
      return;
    }
    if (frame.size() == static_cast<std::size_t>(vornel::kBeaconFrameLength)) {
      vornel::BeaconData data{};
      for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(frameBytes_[i]);
      }
      records.Append(data, vornel::ReceptionStamp::FromText(rxTimeText_));
    }
  }

  // Printable text holding a year 19xx or 20xx.
  static bool IsTimeStamp(const std::string& text) {
    const auto printable = [](char ch) { return ch >= 0x20 && ch <= 0x7E; };
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (text.empty() || !std::all_of(text.begin(), text.end(), printable)) {
      return false;
    }
    for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
      const std::string_view century = std::string_view(text).substr(i, 2);
      if ((century == "19" || century == "20") && digit(text[i + 2]) && digit(text[i + 3])) {
        return true;
      }
    }
    return false;
  }

  std::vector<std::uint8_t> frame_;
  std::array<std::int32_t, 512> frameBytes_{};
  std::string rxTimeText_;
};

void BM_NaiveByteReader(benchmark::State& state) {
  const BenchLog& log = BenchLog::Get();
  std::int32_t records = 0;
  for (auto _ : state) {
    NaiveReader reader;
    reader.ReadFile(log.logPath());
    records = reader.records.RecordCount();
    benchmark::DoNotOptimize(records);
  }
  if (records != DecodedLog().RecordCount()) {
    state.SkipWithError("the naive reader found another number of beacons than the decoder");
  }
  SetThroughput(state, log.size(), static_cast<std::int64_t>(kBeacons));
}
BENCHMARK(BM_NaiveByteReader)->Unit(benchmark::kMillisecond);

// The decoder on the log in memory, handing beacons to a sink that only
// counts them.
void BM_DecodeKissBytes(benchmark::State& state) {
  const BenchLog& log = BenchLog::Get();
  CountingSink sink;
  vornel::KissDecoder decoder(&sink);
  for (auto _ : state) {
    sink.count = 0;
    decoder.DecodeKissBytes(log.data(), log.bytes().size());
  }
  if (sink.count != static_cast<std::int64_t>(kBeacons)) {
    state.SkipWithError("the decoder did not find every beacon");
  }
  SetThroughput(state, log.size(), sink.count);
}
BENCHMARK(BM_DecodeKissBytes)->Unit(benchmark::kMillisecond);

// The decoder on the same bytes from a file, into a record store emptied
// before each run, as the window reads them.
void BM_DecodeKissFile(benchmark::State& state) {
  const BenchLog& log = BenchLog::Get();
  vornel::RecordStore records;
  vornel::KissDecoder decoder(&records);
  for (auto _ : state) {
    records.Reset();
    const vornel::DecodeFileResult result = vornel::DecodeKissFile(decoder, log.logPath());
    if (!result.complete()) {
      state.SkipWithError(result.message.c_str());
      break;
    }
  }
  SetThroughput(state, log.size(), records.RecordCount());
}
BENCHMARK(BM_DecodeKissFile)->Unit(benchmark::kMillisecond);

// Warm, pre-filled store: the writer alone.
void BM_ExportCsv(benchmark::State& state) {
  const BenchLog& log = BenchLog::Get();
  const vornel::RecordStore& decoded = DecodedLog();
  const vornel::ChannelTexts names = vornel::DefaultChannelNames();
  const std::string current = log.logPath();
  for (auto _ : state) {
    const vornel::ExportOutcome outcome = vornel::ExportCsv(current, decoded, names, ".");
    if (!outcome.written) {
      state.SkipWithError(outcome.statusText.c_str());
      break;
    }
  }
  const auto written = static_cast<std::int64_t>(std::filesystem::file_size(log.folder() / "bench.csv"));
  SetThroughput(state, written, decoded.RecordCount());
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

// Warm, pre-filled store: the writer alone.
void BM_ExportTlm(benchmark::State& state) {
  const BenchLog& log = BenchLog::Get();
  const vornel::RecordStore& decoded = DecodedLog();
  const vornel::ChannelTexts names = vornel::DefaultChannelNames();
  const vornel::ChannelTexts units = vornel::DefaultChannelUnits();
  const vornel::ChannelTexts values = vornel::RecordValueTexts(decoded, 1, ".");
  const std::string current = log.logPath();
  for (auto _ : state) {
    const vornel::ExportOutcome outcome = vornel::ExportTlm(current, decoded, names, units, values);
    if (!outcome.written) {
      state.SkipWithError(outcome.statusText.c_str());
      break;
    }
  }
  const auto written = static_cast<std::int64_t>(std::filesystem::file_size(log.folder() / "bench.tlm"));
  SetThroughput(state, written, decoded.RecordCount());
}
BENCHMARK(BM_ExportTlm)->Unit(benchmark::kMillisecond);

}  // namespace

// Passes over 1,000,000 reception times: passes of 600 beacons a second
// apart every 100 minutes, found whole (a new store or gap) and grown by one
// record (a live append).
std::vector<double> PassTimes() {
  constexpr std::size_t kRecords = 1'000'000;
  constexpr std::size_t kPerPass = 600;
  constexpr double kSecond = 1000.0;
  constexpr double kPassEvery = 100 * 60 * kSecond;
  std::vector<double> xs;
  xs.reserve(kRecords);
  for (std::size_t i = 0; i < kRecords; ++i) {
    xs.push_back(1.8e12 + static_cast<double>(i / kPerPass) * kPassEvery +
                 static_cast<double>(i % kPerPass) * kSecond);
  }
  return xs;
}

void BM_FindPasses(benchmark::State& state) {
  const std::vector<double> xs = PassTimes();
  for (auto _ : state) {
    std::vector<vornel::Pass> passes = vornel::FindPasses(xs, 10 * 60 * 1000.0);
    benchmark::DoNotOptimize(passes.data());
  }
  state.counters["records"] = static_cast<double>(xs.size());
}
BENCHMARK(BM_FindPasses)->Unit(benchmark::kMillisecond);

void BM_ExtendPassesByOneRecord(benchmark::State& state) {
  std::vector<double> xs = PassTimes();
  const std::vector<vornel::Pass> found = vornel::FindPasses(xs, 10 * 60 * 1000.0);
  xs.push_back(xs.back() + 1000.0);
  for (auto _ : state) {
    std::vector<vornel::Pass> passes = found;  // warm: the passes found before the append
    vornel::ExtendPasses(passes, xs, 10 * 60 * 1000.0, xs.size() - 1);
    benchmark::DoNotOptimize(passes.data());
  }
}
BENCHMARK(BM_ExtendPassesByOneRecord)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
