#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "alarms/alarm_tracker.hpp"
#include "ui/alarms_window/alarm_notifier.hpp"
#include "ui/alarms_window/alarms_model.hpp"
#include "ui/chart_window/chart_window.hpp"
#include "ui/common/limit_colours.hpp"
#include "ui/common/window_settings.hpp"
#include "ui/main_window/alarms_menu.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// Batt Voltage warns below 7.6 V and is critical below 7.2 V; TRX
// Temperature warns above 40 C.
const std::string kLimits =
    "[Batt Voltage]\nwarn_low = 7.6\ncrit_low = 7.2\n[TRX Temperature]\nwarn_high = 40\n";

// Batt Voltage (raw + 60) / 20 V; TRX Temperature (raw - 60) / 4 C. Ten
// seconds apart from 10:00:00: Batt Voltage 8.0, 7.5, 7.0, 8.0 V (a warning
// raised to critical, then back), TRX Temperature 48.75 C at the third.
std::vector<Beacon> PassBeacons() {
  std::vector<Beacon> beacons(4);
  const std::array<std::uint8_t, 4> volts = {100, 90, 80, 100};
  for (std::size_t i = 0; i < beacons.size(); ++i) {
    beacons[i].rxTime = "2026-12-12 10:00:" + std::to_string(i) + "0";
    beacons[i].channels[1] = volts[i];
  }
  beacons[2].channels[5] = 255;
  return beacons;
}

QString Cell(const QTableView& table, int row, int column) {
  return table.model()->index(row, column).data().toString();
}

QString Row(const QTableView& table, int row) {
  QStringList cells;
  for (int column = 0; column < table.model()->columnCount(); ++column) {
    cells << Cell(table, row, column);
  }
  return cells.join(QLatin1Char('|'));
}

QColor RowColour(const QTableView& table, int row) {
  return table.model()->index(row, 0).data(Qt::ForegroundRole).value<QBrush>().color();
}

AlarmsWindow& OpenAlarms(Form1& form) {
  form.Alarms().MnuAlarms->trigger();
  AlarmsWindow& window = *form.Alarms().Window();
  if (!QTest::qWaitForWindowExposed(&window)) {
    qWarning("the Alarms window was not exposed");
  }
  return window;
}

// Live beacons: from a link, as the TNC's batches append them.
// conf.ini whose alarm program writes each run's arguments as a line of `file`.
std::string RecordingAlarmConf(const QString& file) {
  return "ALARM_COMMAND=" + std::string(VORNEL_RECORD_ARGUMENTS_PATH) + " " + file.toStdString() + "\n";
}

// Notifications and the beep off: these tests listen to the alarm program.
void Quiet(Form1& form) {
  form.Alarms().MnuAlarmNotifications->setChecked(false);
  form.Alarms().MnuAlarmSound->setChecked(false);
}

// `beacon` again at `time` (hh:mm:ss) of the same day.
Beacon Later(Beacon beacon, const std::string& time) {
  beacon.rxTime = beacon.rxTime.substr(0, 11) + time;
  return beacon;
}

void AppendLive(RecordStore& store, const std::vector<Beacon>& beacons) {
  RecordBatch batch({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
  for (std::size_t i = 0; i < beacons.size(); ++i) {
    const BeaconData data = MakeBeaconData({"CQ", "QR7XJ", 1, beacons[i].channels});
    batch.AppendBeacon(data.data(), StampInForce(ReceptionStamp::FromText(beacons[i].rxTime), i + 1));
  }
  store.Append(std::move(batch));
}

QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class AlarmsTest : public QObject {
  Q_OBJECT

 private slots:
  // Acknowledgements, switches and the gap of earlier tests are forgotten.
  void init() {
    QSettings settings = WindowSettings();
    settings.remove(QStringLiteral("Alarms"));
    settings.remove(QStringLiteral("ChartWindow/gapMinutes"));
  }

  void panelRowsInTheLimitsColours() {
    TestWindow window({}, false, kLimits);
    QVERIFY(window.Open(window.Log("pass.kss", LogOf(PassBeacons()))));
    const QTableView& table = *OpenAlarms(*window.form).Table();
    QCOMPARE(table.model()->rowCount(), 2);
    QCOMPARE(
        Row(table, 0),
        QString("returned|no|critical|Batt Voltage|low|2026-12-12 10:00:10|2026-12-12 10:00:20|7.00 V|2"));
    QCOMPARE(
        Row(table, 1),
        QString(
            "returned|no|warning|TRX Temperature|high|2026-12-12 10:00:20|2026-12-12 10:00:20|48.75 C|1"));
    QCOMPARE(RowColour(table, 0), CriticalColour());
    QCOMPARE(RowColour(table, 1), WarningTextColour());
    // Records read from logs set nothing off.
    QCOMPARE(window.form->Alarms().Watch().Notifier().Shown(), 0);
  }

  void doubleClickGoesToTheFirstRecord() {
    TestWindow window({}, false, kLimits);
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("pass.kss", LogOf(PassBeacons()))));
    form.MnuChartWindow()->trigger();
    ChartWindow& chart = *form.Chart();
    chart.SetVisibleRange(MillisAfter(0), MillisAfter(4));  // far from 10:00:20
    QTableView& table = *OpenAlarms(form).Table();
    const QRect cell = table.visualRect(table.model()->index(1, 3));
    // A press first, as a user's first click is.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(form.HScroll1()->value(), 3);
    QCOMPARE(form.Text2()->text(), QString("#3 / 4"));
    const auto [first, last] = chart.VisibleRange();
    QCOMPARE((first + last) / 2, MillisAfter(20));
    QCOMPARE(last - first, MillisAfter(4) - MillisAfter(0));
  }

  void acknowledgementsAreRememberedAndCounted() {
    {
      TestWindow window({}, false, kLimits);
      Form1& form = *window.form;
      QVERIFY(window.Open(window.Log("pass.kss", LogOf(PassBeacons()))));
      QToolButton& count = *form.Alarms().CountButton();
      QVERIFY(count.isVisible());
      QCOMPARE(count.text(), QString("2 alarms"));
      QCOMPARE(count.palette().color(QPalette::ButtonText), CriticalColour());
      // The count sits in the menu bar's corner, right of the link state,
      // where a person sees it.
      QVERIFY(count.mapTo(&form, QPoint(0, 0)).x() > form.LinkState()->mapTo(&form, QPoint(0, 0)).x());
      const QString unreadable = UnreadableInMenuBar(form, count, count.text());
      QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable));

      AlarmsWindow& alarms = OpenAlarms(form);
      alarms.Table()->selectRow(0);
      QTest::mouseClick(alarms.AcknowledgeButton(), Qt::LeftButton);
      QCOMPARE(Cell(*alarms.Table(), 0, 1), QString("yes"));
      QCOMPARE(Cell(*alarms.Table(), 1, 1), QString("no"));
      QCOMPARE(count.text(), QString("1 alarm"));
      QCOMPARE(count.palette().color(QPalette::ButtonText), WarningTextColour());
      alarms.close();
      // A click on the count opens the window again.
      QTest::mouseClick(&count, Qt::LeftButton);
      QVERIFY(alarms.isVisible());
    }
    // The same logs opened again: the first alarm is still acknowledged.
    TestWindow window({}, false, kLimits);
    QVERIFY(window.Open(window.Log("pass.kss", LogOf(PassBeacons()))));
    AlarmsWindow& alarms = OpenAlarms(*window.form);
    QCOMPARE(Cell(*alarms.Table(), 0, 1), QString("yes"));
    QCOMPARE(window.form->Alarms().CountButton()->text(), QString("1 alarm"));
    QTest::mouseClick(alarms.AcknowledgeAllButton(), Qt::LeftButton);
    QCOMPARE(Cell(*alarms.Table(), 1, 1), QString("yes"));
    QVERIFY(!window.form->Alarms().CountButton()->isVisible());
  }

  // Each event of a live record starts the program once, with conf.ini's
  // arguments and then the event's; at most four run at once, a fifth event
  // waits for one of them.
  void liveEventsRunTheAlarmProgram() {
    const TempFolder calls;
    const QString file = Q(calls / "calls.txt");
    const std::string conf = "ALARM_COMMAND=\"" + std::string(VORNEL_RECORD_ARGUMENTS_PATH) + "\" \"" +
                             file.toStdString() + "\" \"Fixed Arg\"\n";
    TestWindow window(conf, true, kLimits);
    Form1& form = *window.form;
    form.Alarms().MnuAlarmSound->setChecked(false);
    QVERIFY(window.Open(window.Log("pass.kss", LogOf(PassBeacons()))));  // from a log: no run
    const AlarmWatch& watch = form.Alarms().Watch();
    const auto hoursLater = [](int hours) {
      std::vector<Beacon> beacons = PassBeacons();
      for (Beacon& beacon : beacons) {
        beacon = Later(beacon, std::to_string(10 + hours) + beacon.rxTime.substr(13));  // new alarms
      }
      return beacons;
    };
    const std::vector<Beacon> live = hoursLater(1);
    AppendLive(window.store, {live[0], live[1], live[2]});
    QVERIFY(QTest::qWaitFor([&] { return watch.Program().Running() == 0; }, 20000));
    // The returns are told once they have held for the gap: the next record comes 20 minutes on.
    AppendLive(window.store, {live[3], Later(live[3], "11:20:00")});
    QVERIFY(QTest::qWaitFor([&] { return watch.Program().Running() == 0; }, 20000));
    QStringList seen = Lines(file);
    seen.sort();
    QCOMPARE(seen, QStringList({
                       "[Fixed Arg][critical][critical][Batt Voltage][7.00][V][2026-12-12T11:00:20Z][7]",
                       "[Fixed Arg][open][warning][Batt Voltage][7.50][V][2026-12-12T11:00:10Z][6]",
                       "[Fixed Arg][open][warning][TRX Temperature][48.75][C][2026-12-12T11:00:20Z][7]",
                       "[Fixed Arg][return][critical][Batt Voltage][8.00][V][2026-12-12T11:00:30Z][8]",
                       "[Fixed Arg][return][warning][TRX Temperature][10.00][C][2026-12-12T11:00:30Z][8]",
                   }));
    QCOMPARE(watch.Notifier().Shown(), 5);

    std::vector<Beacon> second = hoursLater(2);
    second.push_back(Later(second.back(), "12:20:00"));
    AppendLive(window.store, second);  // five events at once
    QVERIFY(QTest::qWaitFor([&] { return watch.Program().Running() == 0 && watch.Program().Waiting() == 0; },
                            20000));
    QCOMPARE(Lines(file).size(), 10);
    QCOMPARE(watch.Program().DroppedReturns() + watch.Program().DroppedUrgent(), std::uint64_t{0});
    QVERIFY2(!form.Text4()->text().contains("alarm program"), qPrintable(form.Text4()->text()));
    QCOMPARE(watch.Notifier().Shown(), 10);
  }

  // Reload limits under a live link: the list is worked out again from the
  // new file, silently; the link's next records go on from there.
  void reloadedLimitsRecomputeSilently() {
    const TempFolder calls;
    const QString file = Q(calls / "calls.txt");
    TestWindow window(RecordingAlarmConf(file), true, kLimits);
    Form1& form = *window.form;
    Quiet(form);
    std::vector<Beacon> live = PassBeacons();
    AppendLive(window.store, {live[0], live[1]});  // 7.5 V: a warning opens
    QVERIFY(QTest::qWaitFor([&] { return Lines(file).size() == 1; }, 20000));
    QCOMPARE(form.Alarms().Watch().Notifier().Shown(), 0);

    WriteFile(window.program.path() / "limits.ini", "[Batt Voltage]\ncrit_low = 7.8\n");
    form.MnuReloadLimits()->trigger();
    const AlarmsWindow& alarms = OpenAlarms(form);
    QCOMPARE(alarms.Table()->model()->rowCount(), 1);
    QCOMPARE(Cell(*alarms.Table(), 0, 2), QString("critical"));
    QCOMPARE(Cell(*alarms.Table(), 0, 5), QString("2026-12-12 10:00:10"));
    AppendLive(window.store, {live[2], live[3], Later(live[3], "10:20:00")});
    QVERIFY(QTest::qWaitFor([&] { return Lines(file).size() == 2; }, 20000));
    // A further run would have written its line once every run has ended.
    const AlarmProgram& program = form.Alarms().Watch().Program();
    QVERIFY(QTest::qWaitFor([&] { return program.Running() == 0 && program.Waiting() == 0; }, 20000));
    QCOMPARE(Lines(file).last(),
             QString("[return][critical][Batt Voltage][8.00][V][2026-12-12T10:00:30Z][4]"));
    QCOMPARE(Lines(file).size(), 2);
  }

  // On a live link a return is told once the gap has passed on the clock
  // since it arrived; until then the alarm is "returning" and counted.
  void aLiveReturnIsToldOnceItHeldOnTheClock() {
    const TempFolder calls;
    const QString file = Q(calls / "calls.txt");
    TestWindow window(RecordingAlarmConf(file), true, kLimits);
    Form1& form = *window.form;
    Quiet(form);
    AlarmWatch& watch = form.Alarms().Watch();
    watch.SetGapMinutes(0.02);  // 1.2 s
    const std::vector<Beacon> live = PassBeacons();
    AppendLive(window.store, {live[0], live[1], Later(live[3], "10:00:11")});  // a warning opens and returns
    // Checked before the event loop runs again, so before the clock can confirm.
    QCOMPARE(watch.Alarms().at(0).state, AlarmState::Returning);
    QCOMPARE(form.Alarms().CountButton()->text(), QString("1 alarm"));
    {
      // The list shows it "returning" in the return colour, readable on the table.
      const AlarmsModel model(watch);
      const QModelIndex state = model.index(0, AlarmsModel::State);
      QCOMPARE(state.data().toString(), QString("returning"));
      const QColor colour = state.data(Qt::ForegroundRole).value<QBrush>().color();
      QCOMPARE(colour, ReturningTextColour());
      QVERIFY(ContrastRatio(colour, QPalette().color(QPalette::Base)) >= 4.5);
      QCOMPARE(model.index(0, AlarmsModel::Level).data(Qt::ForegroundRole).value<QBrush>().color(),
               WarningTextColour());
    }

    QVERIFY(QTest::qWaitFor([&] { return Lines(file).size() == 2; }, 20000));
    QCOMPARE(Lines(file), QStringList({"[open][warning][Batt Voltage][7.50][V][2026-12-12T10:00:10Z][2]",
                                       "[return][warning][Batt Voltage][8.00][V][2026-12-12T10:00:11Z][3]"}));
    const AlarmsWindow& alarms = OpenAlarms(form);
    QCOMPARE(Cell(*alarms.Table(), 0, 0), QString("returned"));
  }

  // An acknowledged warning raised to critical needs its own
  // acknowledgement; a re-opening within the gap keeps it.
  void anEscalationNeedsItsOwnAcknowledgement() {
    TestWindow window("", true, kLimits);
    Form1& form = *window.form;
    Quiet(form);
    AlarmWatch& watch = form.Alarms().Watch();
    const std::vector<Beacon> live = PassBeacons();
    AppendLive(window.store, {live[0], live[1]});  // a warning
    watch.Acknowledge(0);
    QVERIFY(watch.Acknowledged(0));
    QVERIFY(!form.Alarms().CountButton()->isVisible());
    AppendLive(window.store, {live[3], Later(live[1], "10:00:40")});  // back, and out again within the gap
    QVERIFY(watch.Acknowledged(0));
    Beacon critical = Later(live[2], "10:00:50");
    critical.channels[5] = 100;  // the temperature stays inside
    AppendLive(window.store, {critical});
    QCOMPARE(watch.Alarms().size(), std::size_t{1});
    QVERIFY(!watch.Acknowledged(0));
    QVERIFY(form.Alarms().CountButton()->isVisible());
    QCOMPARE(form.Alarms().CountButton()->text(), QString("1 alarm"));
    QCOMPARE(form.Alarms().CountButton()->palette().color(QPalette::ButtonText), CriticalColour());
    const AlarmsWindow& alarms = OpenAlarms(form);
    QCOMPARE(Cell(*alarms.Table(), 0, 1), QString("no"));
    watch.Acknowledge(0);
    QCOMPARE(Cell(*alarms.Table(), 0, 1), QString("yes"));
  }

  // The View menu's switches are remembered.
  void switchesAreRemembered() {
    {
      TestWindow window;
      QVERIFY(window.form->Alarms().MnuAlarmNotifications->isChecked());
      QVERIFY(window.form->Alarms().MnuAlarmSound->isChecked());
      window.form->Alarms().MnuAlarmSound->trigger();
    }
    TestWindow window;
    QVERIFY(window.form->Alarms().MnuAlarmNotifications->isChecked());
    QVERIFY(!window.form->Alarms().MnuAlarmSound->isChecked());
    QCOMPARE(window.form->MnuView()->actions().last(), window.form->Alarms().MnuAlarmSound);
  }

 private:
  static double MillisAfter(int seconds) { return (1797069600.0 + seconds) * 1000.0; }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(Alarms, vornel::testing::AlarmsTest)

#include "alarms_test.moc"
