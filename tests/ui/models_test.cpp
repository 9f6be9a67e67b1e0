#include <QAbstractItemModelTester>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <array>

#include "ui/alarms_window/alarm_watch.hpp"
#include "ui/alarms_window/alarms_window.hpp"
#include "ui/chart_window/chart_window.hpp"
#include "ui/common/window_settings.hpp"
#include "ui/main_window/alarms_menu.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

// The window's item models over data that changes: each tells its views
// before and after every change, so that no view, painting between the
// change and the window's next update, reads a row that is gone.
namespace vornel::testing {
namespace {

// Batt Voltage warns below 7.6 V and is critical below 7.2 V.
const std::string kLimits = "[Batt Voltage]\nwarn_low = 7.6\ncrit_low = 7.2\n";

// `passes` passes from `firstHour`, 80 minutes apart, of four beacons a
// minute apart each; Batt Voltage 8.0, 7.5, 7.0, 8.0 V in every pass.
std::string PassesLog(int passes, int firstHour) {
  std::vector<Beacon> beacons;
  const std::array<std::uint8_t, 4> volts = {100, 90, 80, 100};  // (raw + 60) / 20 V
  for (int pass = 0; pass < passes; ++pass) {
    for (int k = 0; k < 4; ++k) {
      const int minutes = firstHour * 60 + pass * 80 + k;
      char time[32];
      std::snprintf(time, sizeof time, "2026-12-%02d %02d:%02d:00", 12 + minutes / 1440, minutes / 60 % 24,
                    minutes % 60);
      Beacon beacon;
      beacon.rxTime = time;
      beacon.channels[1] = volts[static_cast<std::size_t>(k)];
      beacons.push_back(beacon);
    }
  }
  return LogOf(beacons);
}

// The beacons of a live link, appended as the TNC's batches are.
void AppendLive(RecordStore& store, int count) {
  RecordBatch batch({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
  for (int i = 0; i < count; ++i) {
    Beacon beacon;
    beacon.channels[1] = i % 2 == 0 ? 70 : 100;
    const BeaconData data = MakeBeaconData({"CQ", "QR7XJ", 1, beacon.channels});
    const std::string time = "2026-12-20 10:00:" + std::to_string(10 + i);
    batch.AppendBeacon(data.data(), StampInForce(ReceptionStamp::FromText(time), i + 1));
  }
  store.Append(std::move(batch));
}

enum class Shown { Passes, Alarms, Statistics };

class ItemModelsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() { WindowSettings().clear(); }
  void cleanup() { init(); }

  // Every model through every change; its view painted right after the
  // change, before the window's deferred update, and again after it.
  void followEveryChange_data() {
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("change");
    const std::array<std::pair<Shown, const char*>, 3> models = {
        {{Shown::Passes, "passes"}, {Shown::Alarms, "alarms"}, {Shown::Statistics, "statistics"}}};
    for (const auto& [shown, name] : models) {
      for (const char* change : {"gap", "live", "add", "open", "limits", "axis"}) {
        QTest::addRow("%s: %s", name, change) << static_cast<int>(shown) << QString(change);
      }
    }
  }
  void followEveryChange() {
    QFETCH(int, shown);
    QFETCH(QString, change);
    TestWindow window({}, false, kLimits);
    Form1& form = *window.form;
    window.Open(window.Log("week.kss", PassesLog(12, 24)));
    form.MnuChartWindow()->trigger();
    ChartWindow& chart = *form.Chart();
    chart.resize(900, 600);
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.SetChannelShown(1, true);
    chart.SetPickedChannel(1);
    form.Alarms().MnuAlarms->trigger();
    AlarmsWindow& alarms = *form.Alarms().Window();
    QVERIFY(QTest::qWaitForWindowExposed(&alarms));

    QAbstractItemView* view = nullptr;
    switch (static_cast<Shown>(shown)) {
      case Shown::Passes:
        chart.Tabs()->setCurrentWidget(chart.PassTable());
        view = chart.PassTable();
        break;
      case Shown::Alarms:
        view = alarms.findChild<QTableView*>();
        break;
      case Shown::Statistics:
        chart.Tabs()->setCurrentWidget(chart.StatisticsTable());
        view = chart.StatisticsTable();
        break;
    }
    QVERIFY(view != nullptr && view->isVisible());
    chart.Refresh();
    QVERIFY(view->model()->rowCount() > 0);
    const QAbstractItemModelTester tester(view->model(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);

    if (change == "gap") {
      chart.SetGapMinutes(100);  // the 80-minute gaps join: one pass left
    } else if (change == "live") {
      AppendLive(window.store, 6);
    } else if (change == "add") {
      // Older than every record: the alarms are worked out anew.
      form.AddLogFiles(QStringList{Q(window.Log("before.kss", PassesLog(3, 0)))});
    } else if (change == "open") {
      window.StartOpen(QStringList{Q(window.Log("other.kss", PassesLog(2, 5)))});
    } else if (change == "limits") {
      WriteFile(window.program.path() / "limits.ini", "[Batt Voltage]\nwarn_low = 7.2\n");
      form.MnuReloadLimits()->trigger();
    } else if (change == "axis") {
      chart.SetAxis(TimeAxis::RecordNumber);
    }
    // Right after the change: the rows shown are rows of the data.
    QAbstractItemModel& model = *view->model();
    if (static_cast<Shown>(shown) == Shown::Passes) {
      for (int row = 0; row < model.rowCount(); ++row) {
        const int number = model.data(model.index(row, 0)).toInt();
        QVERIFY2(number >= 1 && static_cast<std::size_t>(number) <= chart.Passes().size(),
                 qPrintable(QStringLiteral("row %1 shows pass %2 of %3")
                                .arg(row)
                                .arg(number)
                                .arg(chart.Passes().size())));
      }
    }
    if (static_cast<Shown>(shown) == Shown::Alarms) {
      QCOMPARE(model.rowCount(), static_cast<int>(form.Alarms().Watch().Alarms().size()));
    }
    view->repaint();
    window.WaitForBatch();
    chart.Refresh();
    view->repaint();

    // Every row readable, and as many as the data has.
    for (int row = 0; row < model.rowCount(); ++row) {
      for (int column = 0; column < model.columnCount(); ++column) {
        QVERIFY(model.data(model.index(row, column)).isValid() || column > 0);
      }
    }
    if (static_cast<Shown>(shown) == Shown::Alarms) {
      QCOMPARE(model.rowCount(), static_cast<int>(form.Alarms().Watch().Alarms().size()));
    }
    if (static_cast<Shown>(shown) == Shown::Passes && change == "gap") {
      QCOMPARE(chart.Passes().size(), std::size_t{1});
      QCOMPARE(model.rowCount(), 1);
    }
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(ItemModels, vornel::testing::ItemModelsTest)

#include "models_test.moc"
