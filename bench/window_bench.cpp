// The main window on large stores (offscreen): opening a log and drawing the
// first chart, switching the channel, and switching between bars and a line,
// with 100,000 and 1,000,000 beacons. Each benchmark also reports the
// process's peak resident memory so far and, where a log is opened, the
// longest the event loop went without running (a 10 ms heartbeat timer);
// run one size alone to read the window's peak for it.
//
// With VORNEL_WINDOW_BENCH_LOG=/path/to/log the benchmark BM_OpenGivenLog
// opens that log once, from an empty window to the painted chart:
//   build/vornel-genlog --beacons 10000000 /tmp/x.kss
//   VORNEL_WINDOW_BENCH_LOG=/tmp/x.kss QT_QPA_PLATFORM=offscreen
//     build/bench/vornel_window_bench --benchmark_filter=OpenGivenLog
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "event_loop_heartbeat.hpp"
#include "store/record_store.hpp"
#include "tools/log_generator.hpp"
#include "ui/main_window/dialogs.hpp"
#include "ui/main_window/form1.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "window_application.hpp"

namespace {

// Synthetic logs on disk, written once per size.
class BenchLogs {
 public:
  static BenchLogs& Get() {
    static BenchLogs logs;
    return logs;
  }
  BenchLogs(const BenchLogs&) = delete;
  BenchLogs& operator=(const BenchLogs&) = delete;
  BenchLogs(BenchLogs&&) = delete;
  BenchLogs& operator=(BenchLogs&&) = delete;
  ~BenchLogs() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::string& Path(std::uint64_t beacons) {
    auto found = paths_.find(beacons);
    if (found != paths_.end()) {
      return found->second;
    }
    const std::string path = (folder_ / ("log-" + std::to_string(beacons) + ".kss")).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    vornel::LogGeneratorOptions options;
    options.beacons = beacons;
    vornel::GenerateLog(options,
                        [file](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), file); });
    std::fclose(file);
    return paths_.emplace(beacons, path).first->second;
  }

 private:
  BenchLogs() : folder_(std::filesystem::temp_directory_path() / "vornel-window-bench") {
    std::filesystem::create_directories(folder_);
  }
  std::filesystem::path folder_;
  std::map<std::uint64_t, std::string> paths_;
};

class FixedDialog final : public vornel::OpenFileDialog {
 public:
  explicit FixedDialog(std::string path) : path_(std::move(path)) {}
  vornel::OpenDialogResult Show(QWidget* /*parent*/, const QString& /*title*/) override {
    return {vornel::OpenDialogResult::Kind::Selected, QString::fromStdString(path_)};
  }

 private:
  std::string path_;
};

// A window over a store of its own with `path` chosen in its dialog.
struct Window {
  explicit Window(const std::string& path)
      : dialog(path),
        form(std::make_unique<vornel::Form1>(
            store, dialog, messages,
            QString::fromStdString(std::filesystem::temp_directory_path().string()))) {
    form->show();
  }
  explicit Window(std::uint64_t beacons) : Window(BenchLogs::Get().Path(beacons)) {}

  // "Open Kissfile", returning once every file is decoded and shown.
  void Open() {
    form->MenuFileOpen()->trigger();
    while (form->BatchRunning()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

  vornel::RecordStore store;
  FixedDialog dialog;
  vornel::bench::NoMessages messages;
  std::unique_ptr<vornel::Form1> form;
};

// Paints the chart as the screen would show it.
void PaintChart(const vornel::Form1& form) { benchmark::DoNotOptimize(form.MSChart1()->grab()); }

void ReportPeak(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OpenAndFirstChart(benchmark::State& state) {
  const auto beacons = static_cast<std::uint64_t>(state.range(0));
  BenchLogs::Get().Path(beacons);
  double longestGapMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>(beacons);
    vornel::bench::Heartbeat heartbeat;
    state.ResumeTiming();
    window->Open();
    PaintChart(*window->form);
    state.PauseTiming();
    longestGapMs = std::max(longestGapMs, static_cast<double>(heartbeat.SettledLongestGapMs()));
    if (window->store.RecordCount() != static_cast<std::int32_t>(beacons)) {
      state.SkipWithError("the log did not decode in full");
    }
    window.reset();
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = longestGapMs;
  ReportPeak(state);
}

// The log named by VORNEL_WINDOW_BENCH_LOG, from creating the window to the
// painted chart.
void BM_OpenGivenLog(benchmark::State& state, const std::string& path) {
  double longestGapMs = 0;
  std::int32_t records = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto window = std::make_unique<Window>(path);
    vornel::bench::Heartbeat heartbeat;
    window->Open();
    PaintChart(*window->form);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    longestGapMs = std::max(longestGapMs, static_cast<double>(heartbeat.SettledLongestGapMs()));
    records = window->store.RecordCount();
  }
  state.counters["longest_gap_ms"] = longestGapMs;
  state.counters["records"] = records;
  ReportPeak(state);
}

void BM_SwitchChannel(benchmark::State& state) {
  Window window(static_cast<std::uint64_t>(state.range(0)));
  window.Open();
  int channel = 4;
  for (auto _ : state) {
    window.form->Option1_Click(channel);
    PaintChart(*window.form);
    channel = channel == 4 ? 5 : 4;
  }
  ReportPeak(state);
}

void BM_ToggleBarLine(benchmark::State& state) {
  Window window(static_cast<std::uint64_t>(state.range(0)));
  window.Open();
  for (auto _ : state) {
    window.form->Check1()->click();
    PaintChart(*window.form);
  }
  ReportPeak(state);
}

BENCHMARK(BM_OpenAndFirstChart)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SwitchChannel)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleBarLine)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const vornel::bench::WindowApplication application(argc, argv);
  if (const char* log = std::getenv("VORNEL_WINDOW_BENCH_LOG"); log != nullptr && *log != '\0') {
    benchmark::RegisterBenchmark("BM_OpenGivenLog", BM_OpenGivenLog, std::string(log))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
