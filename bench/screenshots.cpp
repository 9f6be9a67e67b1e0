// The pictures of the user guide, made by the real windows:
//   vornel_screenshots FOLDER
// generates a day of beacons, opens it in the main window on the offscreen
// platform (unless QT_QPA_PLATFORM names another), sets each window up and
// writes into FOLDER: main-window.png, chart-window.png, passes.png,
// alarms.png and tnc-dialog.png. The windows read their settings and limits
// from a temporary folder of this run, never the user's. `make screenshots`
// runs it into docs/images/.
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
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

// Bounds that the generated day crosses: the battery's voltage goes below
// its critical bound in eclipse, the transceiver warms past its warning.
constexpr const char* kLimits =
    "[Batt Voltage]\nwarn_low = 7.5\nwarn_high = 8.2\ncrit_low = 7.2\ncrit_high = 8.4\n"
    "[TRX Temperature]\nwarn_low = 0\nwarn_high = 28\ncrit_low = -10\ncrit_high = 30\n"
    "[Battery Temperature]\nwarn_low = 5\nwarn_high = 30\ncrit_low = 0\ncrit_high = 40\n";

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
bool SavePicture(QWidget& window, const std::filesystem::path& folder, const char* name) {
  Settle();
  const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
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

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  const std::string error = vornel::WriteFileAtomically(path.string(), text);
  return error.empty() || Fail(error);
}

// A day of one station's beacons: 16 passes of 40 beacons 15 s apart, a
// pass every 90 minutes, a time stamp before every beacon.
std::string DayOfBeacons() {
  vornel::LogGeneratorOptions options;
  options.beacons = 640;
  options.seed = 7;
  options.beaconIntervalSeconds = 15;
  options.beaconsPerPass = 40;
  options.secondsBetweenPasses = 5400;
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
    return MainWindow() && ChartAndPasses() && Alarms() && TncDialogPicture();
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
    // Three passes in view, the passes tab in front.
    const std::vector<vornel::Pass>& passes = chart->Passes();
    if (passes.size() < 8) {
      return Fail("too few passes in the generated log");
    }
    chart->SetVisibleRange(passes[5].start - 600000.0, passes[7].finish + 600000.0);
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
  std::filesystem::create_directories(workPath / "OK1ABC", error);
  const std::filesystem::path log = workPath / "OK1ABC" / "vornel-2026-12-12.kss";
  if (error || !WriteText(workPath / "program" / "conf.ini", "") ||
      !WriteText(workPath / "program" / "limits.ini", kLimits) || !WriteText(log, DayOfBeacons())) {
    return 1;
  }

  Screenshots screenshots(workPath, output);
  return screenshots.Run(log) ? 0 : 1;
}
