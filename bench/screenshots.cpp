// The pictures of the user guide, made by the real windows:
//   vornel_screenshots FOLDER
// generates the log `vornel-genlog --beacons 5760 --seed 7` writes (three
// days from 2026-12-12, whose first 360 beacons are examples/sample.kss),
// opens it in the main window with examples/limits.ini on the offscreen
// platform (unless QT_QPA_PLATFORM names another), sets each window up and
// writes into FOLDER: overview.png (the chart window over the three days
// above the Alarms list), main-window.png, chart-window.png, passes.png,
// alarms.png and tnc-dialog.png. The windows read their settings from a
// temporary folder of this run, never the user's. `make screenshots` runs
// it into docs/images/, so a user who runs the same commands sees what the
// guide shows.
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "common/atomic_file.hpp"
#include "store/record_store.hpp"
#include "tools/log_generator.hpp"
#include "ui/alarms_window/alarms_window.hpp"
#include "ui/chart_window/chart_window.hpp"
#include "ui/live_link/tnc_dialog.hpp"
#include "ui/main_window/alarms_menu.hpp"
#include "ui/main_window/dialogs.hpp"
#include "ui/main_window/form1.hpp"
#include "window_application.hpp"

namespace {

// Channels by their place in the beacon.
constexpr int kBattVoltage = 1;
constexpr int kBattCurrent = 2;
constexpr int kTrxTemperature = 5;

// The examples the guide names (examples/limits.ini, examples/sample.kss).
const std::filesystem::path kExamples = VORNEL_EXAMPLES_DIR;

bool Fail(const std::string& text) {
  std::fprintf(stderr, "vornel_screenshots: %s\n", text.c_str());
  return false;
}

// Runs the event loop until `done` holds, or fails after `seconds`.
bool WaitFor(const std::function<bool()>& done, int seconds, const char* what) {
  const QDeadlineTimer deadline(std::chrono::seconds{seconds});
  while (!done()) {
    if (deadline.hasExpired()) {
      return Fail(std::string("gave up waiting for ") + what);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Lets layouts, deferred redraws and timers of a few ms run.
void Settle() {
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(150);
  loop.exec();
}

// The window as the screen shows it, as a PNG at `folder/name`, written
// atomically.
bool SaveImage(const QImage& picture, const std::filesystem::path& folder, const char* name) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  constexpr int kSmallestPng = 0;  // Qt's PNG quality: 0 compresses most
  if (image.isNull() || !image.save(&buffer, "PNG", kSmallestPng)) {
    return Fail(std::string("could not make the picture ") + name);
  }
  const std::string path = (folder / name).string();
  const std::string error = vornel::WriteFileAtomically(
      path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!error.empty()) {
    return Fail(error);
  }
  std::printf("%s %dx%d %lld bytes\n", path.c_str(), image.width(), image.height(),
              static_cast<long long>(bytes.size()));
  return true;
}

bool SavePicture(QWidget& window, const std::filesystem::path& folder, const char* name) {
  Settle();
  return SaveImage(window.grab().toImage(), folder, name);
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  const std::string error = vornel::WriteFileAtomically(path.string(), text);
  return error.empty() || Fail(error);
}

// Three days of one station's beacons, as `vornel-genlog --beacons 5760
// --seed 7` writes them: 48 passes of 120 beacons 5 s apart, a pass every
// 90 minutes, a time stamp before every beacon.
std::string ThreeDaysOfBeacons() {
  vornel::LogGeneratorOptions options;
  options.beacons = 5760;
  options.seed = 7;
  return vornel::GenerateLog(options);
}

class Screenshots {
 public:
  Screenshots(const std::filesystem::path& work, std::filesystem::path output)
      : output_(std::move(output)),
        form_(store_, dialog_, messages_, QString::fromStdString((work / "program").string())) {}

  bool Run(const std::filesystem::path& log) {
    form_.show();
    form_.OpenLogFiles({QString::fromStdString(log.string())});
    if (!WaitFor([this] { return !form_.BatchRunning() && store_.RecordCount() > 0; }, 60, "the log")) {
      return false;
    }
    return MainWindow() && ChartAndPasses() && Alarms() && Overview() && TncDialogPicture();
  }

 private:
  bool MainWindow() {
    form_.Option1(kBattVoltage)->click();
    form_.GoToRecordOrTime(QStringLiteral("pass 7"));
    return SavePicture(form_, output_, "main-window.png");
  }

  bool ChartAndPasses() {
    form_.MnuChartWindow()->trigger();
    vornel::ChartWindow* chart = form_.Chart();
    if (chart == nullptr) {
      return Fail("the chart window did not open");
    }
    chart->resize(1000, 680);
    for (int channel = 0; channel < vornel::kChannelCount; ++channel) {
      if (channel != vornel::kHiddenChannel) {
        chart->SetChannelShown(channel, false);
      }
    }
    for (const int channel : {kBattVoltage, kBattCurrent, kTrxTemperature}) {
      chart->SetChannelShown(channel, true);
      chart->SetBandsShown(channel, channel == kBattVoltage);  // one channel's bands, named in the legend
    }
    chart->SetTraceStyle(vornel::ChartWindow::TraceStyle::LinesAndPoints);
    chart->SetPickedChannel(kBattVoltage);
    if (auto* splitter = chart->findChild<QSplitter*>(); splitter != nullptr) {
      splitter->setSizes({460, 160});  // the plot large, the table of three channels small
    }
    chart->ShowAll();
    chart->Refresh();
    if (!SavePicture(*chart, output_, "chart-window.png")) {
      return false;
    }
    // The first three passes (examples/sample.kss) in view, the passes tab in front.
    const std::vector<vornel::Pass>& passes = chart->Passes();
    if (passes.size() < 3) {
      return Fail("too few passes in the generated log");
    }
    chart->SetVisibleRange(passes[0].start - 600000.0, passes[2].finish + 600000.0);
    chart->Tabs()->setCurrentIndex(1);
    chart->Refresh();
    return SavePicture(*chart, output_, "passes.png");
  }

  bool Alarms() {
    form_.Alarms().MnuAlarms->trigger();
    vornel::AlarmsWindow* alarms = form_.Alarms().Window();
    if (alarms == nullptr) {
      return Fail("the Alarms window did not open");
    }
    alarms->resize(900, 260);
    if (!WaitFor([alarms] { return alarms->Table()->model()->rowCount() > 0; }, 30, "the alarms")) {
      return false;
    }
    // The first one seen and acknowledged, the others still waiting.
    alarms->Table()->selectRow(0);
    alarms->AcknowledgeButton()->click();
    alarms->Table()->clearSelection();
    return SavePicture(*alarms, output_, "alarms.png");
  }

  // The README's first picture: the chart window over the three days with
  // Batt Voltage's limit bands, the Alarms list below it.
  bool Overview() {
    vornel::ChartWindow* chart = form_.Chart();
    vornel::AlarmsWindow* alarms = form_.Alarms().Window();
    if (chart == nullptr || alarms == nullptr) {
      return Fail("the chart or the Alarms window is not open");
    }
    chart->resize(1000, 620);
    chart->SetChannelShown(kBattCurrent, false);
    chart->SetTraceStyle(vornel::ChartWindow::TraceStyle::Lines);
    chart->SetPickedChannel(kBattVoltage);
    chart->Tabs()->setCurrentIndex(0);
    if (auto* splitter = chart->findChild<QSplitter*>(); splitter != nullptr) {
      splitter->setSizes({480, 100});
    }
    chart->ShowAll();
    chart->Refresh();
    alarms->resize(1000, 220);
    Settle();
    const QImage top = chart->grab().toImage();
    const QImage bottom = alarms->grab().toImage();
    QImage both(std::max(top.width(), bottom.width()), top.height() + bottom.height(), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, top);
    painter.drawImage(0, top.height(), bottom);
    painter.end();
    return SaveImage(both, output_, "overview.png");
  }

  bool TncDialogPicture() {
    vornel::TncChoice choice;
    choice.recordingFolder = QStringLiteral("/home/op/VORNEL");
    choice.sids.share = true;
    choice.sids.noradId = QStringLiteral("99999");
    choice.sids.callsign = QStringLiteral("OK1ABC-7");
    choice.sids.latitude = QStringLiteral("50.0755");
    choice.sids.longitude = QStringLiteral("-11.58");
    vornel::TncDialog dialog(choice, &form_);
    dialog.show();
    return SavePicture(dialog, output_, "tnc-dialog.png");
  }

  std::filesystem::path output_;
  vornel::RecordStore store_;
  vornel::QtOpenFileDialog dialog_;
  vornel::bench::PrintedMessages messages_;
  vornel::Form1 form_;
};

}  // namespace

int main(int argc, char* argv[]) {
  const vornel::bench::WindowApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: vornel_screenshots FOLDER\n");
    return 2;
  }
  const std::filesystem::path output = arguments[1].toStdString();
  std::error_code error;
  std::filesystem::create_directories(output, error);
  if (error) {
    Fail(output.string() + ": " + error.message());
    return 1;
  }

  // The windows' remembered settings, conf.ini and limits.ini of this run.
  const QTemporaryDir work;
  if (!work.isValid()) {
    Fail("no temporary folder: " + work.errorString().toStdString());
    return 1;
  }
  const std::filesystem::path workPath = work.path().toStdString();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     work.filePath(QStringLiteral("settings")));
  std::filesystem::create_directories(workPath / "program", error);
  std::filesystem::create_directories(workPath / "QR7XJ", error);
  const std::filesystem::path log = workPath / "QR7XJ" / "three-days.kss";
  std::filesystem::copy_file(kExamples / "limits.ini", workPath / "program" / "limits.ini", error);
  if (error) {
    Fail((kExamples / "limits.ini").string() + ": " + error.message());
    return 1;
  }
  if (!WriteText(workPath / "program" / "conf.ini", "") || !WriteText(log, ThreeDaysOfBeacons())) {
    return 1;
  }

  Screenshots screenshots(workPath, output);
  return screenshots.Run(log) ? 0 : 1;
}
