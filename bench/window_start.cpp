// The window as an operator starts it, timed from the start of the process:
//   vornel_window_start LOG...
// opens the logs as `vornel LOG...` does (the window shown first, the logs
// decoded while it is up), and once the last file is decoded and the chart
// painted, prints one line and quits:
//   chart_ms=<since the process started> records=<n> longest_gap_ms=<the
//   longest the event loop went without running, from a 10 ms heartbeat>
// Peak memory is the caller's to take (GNU time). scripts/measure-window.sh
// runs it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#ifdef __linux__
#include <unistd.h>
#endif

#include "event_loop_heartbeat.hpp"
#include "store/record_store.hpp"
#include "ui/main_window/dialogs.hpp"
#include "ui/main_window/form1.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "window_application.hpp"

namespace {

// Milliseconds this process has existed: from its start time in the
// kernel's accounting where there is one, else from main.
double MillisSinceProcessStart(const QElapsedTimer& sinceMain) {
#ifdef __linux__
  std::FILE* stat = std::fopen("/proc/self/stat", "r");
  if (stat != nullptr) {
    unsigned long long startTicks = 0;
    // Field 22 is the start time in clock ticks after boot.
    const int read = std::fscanf(
        stat, "%*d %*s %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
        &startTicks);
    std::fclose(stat);
    timespec boot{};
    if (read == 1 && clock_gettime(CLOCK_BOOTTIME, &boot) == 0) {
      const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
      const double nowMs =
          static_cast<double>(boot.tv_sec) * 1000.0 + static_cast<double>(boot.tv_nsec) / 1e6;
      return nowMs - static_cast<double>(startTicks) * 1000.0 / ticks;
    }
  }
#endif
  return static_cast<double>(sinceMain.elapsed());
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  const vornel::bench::WindowApplication application(argc, argv);

  vornel::RecordStore store;
  vornel::QtOpenFileDialog dialog;
  vornel::bench::PrintedMessages messages;
  vornel::Form1 form(store, dialog, messages, QApplication::applicationDirPath());
  form.show();

  const vornel::bench::Heartbeat heartbeat;

  form.OpenLogFiles(QApplication::arguments().mid(1));
  QTimer done;
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (form.BatchRunning()) {
      return;
    }
    done.stop();
    // The chart as the screen would show it.
    const QPixmap chart = form.MSChart1()->grab();
    const double chartMs = MillisSinceProcessStart(sinceMain);
    std::printf("chart_ms=%.0f records=%d longest_gap_ms=%lld painted=%d\n", chartMs, store.RecordCount(),
                static_cast<long long>(heartbeat.LongestGapMs()), chart.isNull() ? 0 : 1);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  done.start(5);
  return QApplication::exec();
}
