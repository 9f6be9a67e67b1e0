// The chart window on a large store, timed inside one process:
//   vornel_chart_start [--baseline] LOG
// opens LOG in the main window as `vornel LOG` does; once it is decoded,
// opens the chart window with three channels (Batt Voltage, Batt Current,
// TRX Temperature: three value axes) and prints one line:
//   records=<n> open_ms=<View > Chart window until its plot is painted>
//   zoom_ms=<median of 20 wheel-sized zoom steps, repaint included> zoom_max_ms=
//   pan_ms=<median of 20 pan steps of a tenth, repaint included> pan_max_ms=
//   stats_ms=<median of 20 statistics of the whole range, 3 channels>
//   passes_ms=<median of 20 findings of every pass, as a new gap does> passes=<n>
// With --baseline it stops after the decoding, without the chart window:
// GNU time's peak memory of the two runs gives the window's own.
// scripts/measure-chart.sh runs it.
#include <qcustomplot.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "store/record_store.hpp"
#include "ui/chart_window/chart_window.hpp"
#include "ui/main_window/dialogs.hpp"
#include "ui/main_window/form1.hpp"
#include "window_application.hpp"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Millis(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// One step: the range set, the plot rebuilt and painted as the screen
// would show it.
double TimedStep(vornel::ChartWindow& chart, double first, double last) {
  QElapsedTimer timer;
  timer.start();
  chart.SetVisibleRange(first, last);
  chart.Plot()->replot(QCustomPlot::rpImmediateRefresh);
  const QPixmap painted = chart.Plot()->grab();
  return painted.isNull() ? -1.0 : Millis(timer);
}

void MeasureChart(vornel::Form1& form, const vornel::RecordStore& store) {
  constexpr int kSteps = 20;
  QElapsedTimer timer;
  timer.start();
  form.MnuChartWindow()->trigger();
  vornel::ChartWindow& chart = *form.Chart();
  chart.resize(1200, 800);
  chart.SetChannelShown(3, false);
  for (const int channel : {1, 2, 5}) {
    chart.SetChannelShown(channel, true);
  }
  chart.Refresh();
  const QPixmap first = chart.grab();
  const double openMs = Millis(timer);

  std::vector<double> zoom;
  std::vector<double> pan;
  std::vector<double> stats;
  auto [low, high] = chart.VisibleRange();
  for (int i = 0; i < kSteps; ++i) {  // zoom in by a wheel notch's 15 % around the middle
    const double middle = (low + high) / 2;
    const double half = (high - low) / 2 * 0.85;
    low = middle - half;
    high = middle + half;
    zoom.push_back(TimedStep(chart, low, high));
  }
  chart.ShowAll();
  std::tie(low, high) = chart.VisibleRange();
  const double width = (high - low) / 2;
  low += width / 2;
  high -= width / 2;
  for (int i = 0; i < kSteps; ++i) {  // half the data in view, moved by a tenth
    const double shift = (i < kSteps / 2 ? 1 : -1) * width / 10;
    low += shift;
    high += shift;
    pan.push_back(TimedStep(chart, low, high));
  }
  chart.ShowAll();
  for (int i = 0; i < kSteps; ++i) {
    QElapsedTimer statsTimer;
    statsTimer.start();
    chart.RefreshStatistics();
    stats.push_back(Millis(statsTimer));
  }
  std::vector<double> passes;
  for (int i = 0; i < kSteps; ++i) {
    QElapsedTimer passesTimer;
    passesTimer.start();
    const std::vector<vornel::Pass> found = vornel::FindPasses(chart.Index().Xs(), 10 * 60 * 1000.0);
    passes.push_back(found.empty() ? -1.0 : Millis(passesTimer));
  }
  std::printf(
      "records=%d shown=%zu open_ms=%.1f zoom_ms=%.1f zoom_max_ms=%.1f pan_ms=%.1f pan_max_ms=%.1f "
      "stats_ms=%.1f passes_ms=%.1f passes=%zu painted=%d\n",
      store.RecordCount(), chart.Index().size(), openMs, Median(zoom),
      *std::max_element(zoom.begin(), zoom.end()), Median(pan), *std::max_element(pan.begin(), pan.end()),
      Median(stats), Median(passes), chart.Passes().size(), first.isNull() ? 0 : 1);
}

}  // namespace

int main(int argc, char* argv[]) {
  const vornel::bench::WindowApplication application(argc, argv);
  QStringList logs = QApplication::arguments().mid(1);
  const bool baseline = !logs.isEmpty() && logs.front() == QStringLiteral("--baseline");
  if (baseline) {
    logs.removeFirst();
  }

  vornel::RecordStore store;
  vornel::QtOpenFileDialog dialog;
  vornel::bench::PrintedMessages messages;
  vornel::Form1 form(store, dialog, messages, QApplication::applicationDirPath());
  form.show();
  form.OpenLogFiles(logs);
  QTimer done;
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (form.BatchRunning() || store.RecordCount() == 0) {
      return;
    }
    done.stop();
    if (baseline) {
      std::printf("records=%d baseline\n", store.RecordCount());
    } else {
      MeasureChart(form, store);
    }
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  done.start(5);
  return QApplication::exec();
}
