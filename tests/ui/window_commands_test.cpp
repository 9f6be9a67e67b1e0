#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>
#include <filesystem>

#include "common/output_guard.hpp"
#include "ui/common/window_settings.hpp"
#include "ui/main_window/go_to_dialog.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// The access key of a menu text: the character after a single "&".
QChar AccessKey(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (text[i + 1] != QLatin1Char('&')) {
        return text[i + 1].toLower();
      }
      ++i;
    }
  }
  return {};
}

// Every command of `actions` has an access key, none twice.
void CheckAccessKeys(const QList<QAction*>& actions, const QString& where) {
  QString keys;
  for (const QAction* action : actions) {
    if (action->isSeparator()) {
      continue;
    }
    const QChar key = AccessKey(action->text());
    QVERIFY2(!key.isNull(), qPrintable(where + ": no access key in " + action->text()));
    QVERIFY2(!keys.contains(key), qPrintable(where + ": access key of " + action->text() + " taken"));
    keys += key;
    if (action->menu() != nullptr) {
      CheckAccessKeys(action->menu()->actions(), action->text());
    }
  }
}

// Two beacons of a pass, the second 3 s apart at another station.
Beacon At(const std::string& time, std::uint32_t obc) {
  Beacon beacon;
  beacon.rxTime = time;
  beacon.obc = obc;
  return beacon;
}

// The go-to commands, adding logs, and dropping repeated beacons.
class WindowCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test starts with the settings of a first start, and leaves them so.
  void init() { WindowSettings().clear(); }
  void cleanup() { init(); }

  void menusHaveAccessKeysWithoutClashes() {
    TestWindow window;
    CheckAccessKeys(window.form->menuBar()->actions(), QStringLiteral("menu bar"));
    QCOMPARE(window.form->MenuGoTo()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QCOMPARE(window.form->MnuChartWindow()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  }

  // The window's part of a go-to: the navigator moves, or the reason comes
  // back and it stays (the inputs themselves are the store's tests).
  void goToRecordOrTime_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("position");  // 0: refused with `message`
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");  // after a move
    QTest::newRow("a number") << "3" << 3 << ""
                              << "";
    QTest::newRow("a time") << "2026-12-12 10:02:00" << 4 << ""
                            << "";
    QTest::newRow("words among blanks")
        << " abc " << 0
        << "\"abc\" is not a record number, a UTC date and time "
           "(YYYY-MM-DD hh:mm:ss, YYYY-MM-DD hh:mm or YYYY-MM-DD) or a pass (pass N)."
        << "";
    // Five beacons a minute apart: one pass at the default gap of 10 minutes.
    QTest::newRow("the first pass") << "pass 1" << 2 << ""
                                    << "";
    QTest::newRow("a pass beyond the last") << "Pass 2" << 0 << "There is no pass 2: the passes are 1 to 1."
                                            << "";
    QTest::newRow("pass 0") << "pass 0" << 0 << "There is no pass 0: the passes are 1 to 1."
                            << "";
    // A time outside the records goes to the nearest and says how far.
    QTest::newRow("nine days after the last")
        << "2026-12-21 13:04" << 6 << ""
        << "2026-12-21 13:04 lies 9 days 3 h after the last record: showing the nearest, #6.";
    QTest::newRow("before the first")
        << "2026-12-12 09:45" << 2 << ""
        << "2026-12-12 09:45 lies 15 min before the first record: showing the nearest, #2.";
  }
  void goToRecordOrTime() {
    QFETCH(QString, input);
    QFETCH(int, position);
    QFETCH(QString, message);
    QFETCH(QString, status);
    TestWindow window;
    Form1& form = *window.form;
    // Record 1 comes before any time stamp; 2 to 6 at 10:00, 10:01, 10:02, 10:03, 10:04.
    std::vector<Beacon> beacons{Beacon{}};
    for (int minute = 0; minute < 5; ++minute) {
      beacons.push_back(At("2026-12-12 10:0" + std::to_string(minute) + ":00", minute + 2));
    }
    QVERIFY(window.Open(window.Log("pass.kss", LogOf(beacons))));
    form.HScroll1()->setValue(2);
    QCOMPARE(form.GoToRecordOrTime(input), message);
    QCOMPARE(form.HScroll1()->value(), position == 0 ? 2 : position);
    QCOMPARE(form.Text2()->text(), QString("#%1 / 6").arg(position == 0 ? 2 : position));
    if (position != 0) {
      QCOMPARE(form.Text4()->text(), status);
    }
  }

  // Without records the command is greyed out, and a go-to is refused.
  void goToWithoutRecords() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(!form.MenuGoTo()->isEnabled());
    QCOMPARE(form.GoToRecordOrTime("1"), QString("No records are loaded."));
    QCOMPARE(form.GoToRecordOrTime("2026-12-12"), QString("No records are loaded."));
    QVERIFY(window.Open(window.Log("a.kss", CountingLog(2))));
    QVERIFY(form.MenuGoTo()->isEnabled());
    QVERIFY(window.Open(window.Log("empty.kss", "")));
    QVERIFY(!form.MenuGoTo()->isEnabled());
    // Records from a live link enable it too.
    window.store.BeginSource({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
    window.store.Append(MakeBeaconData({}), ReceptionStamp::FromText("2026-12-12 11:00:01"));
    QVERIFY(form.MenuGoTo()->isEnabled());
  }

  // Ctrl+G opens the dialog; a refused input keeps it open with the reason.
  void goToDialog() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", CountingLog(9))));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.windowHandle()));
    QString shownMessage;
    bool stayedOpen = false;
    QTimer::singleShot(0, &form, [&] {
      auto* dialog = qobject_cast<GoToDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      QTest::keyClicks(dialog->Input, "12");
      dialog->accept();
      shownMessage = dialog->Message->text();
      stayedOpen = dialog->isVisible();
      dialog->Input->setText("7");
      QTest::keyClick(dialog->Input, Qt::Key_Return);
    });
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(shownMessage, QString("There is no record 12: the records are 1 to 9."));
    QVERIFY(stayedOpen);
    QCOMPARE(form.HScroll1()->value(), 7);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void addAppendsAndKeepsTheView_data() {
    QTest::addColumn<int>("positionBefore");  // of 5
    QTest::addColumn<int>("positionAfter");   // of 9
    QTest::newRow("inside: stays") << 2 << 2;
    QTest::newRow("on the last record: follows") << 5 << 9;
  }
  void addAppendsAndKeepsTheView() {
    QFETCH(int, positionBefore);
    QFETCH(int, positionAfter);
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", CountingLog(5))));  // its last stamp: 10:04:00
    QTest::mouseClick(form.Option1(1), Qt::LeftButton);
    form.HScroll1()->setValue(positionBefore);

    // Given out of order; decoded in sorted order. b1's first beacon comes
    // before any stamp of the selection: no stamp of a.kss reaches it. b2's
    // carries the stamp of b1 over, as within an open.
    Beacon unstamped;
    unstamped.obc = 101;
    const std::string b1 = window.Log("b1.kss", LogOf({unstamped, At("2026-12-12 11:00:00", 102)}));
    const std::string b2 = window.Log("b2.kss", LogOf({{"", {}, 103}, At("2026-12-12 11:05:00", 104)}));
    window.dialog.answers.push_back(SelectionFromPaths({Q(b2), Q(b1)}));
    form.MenuFileAdd()->trigger();
    QVERIFY(window.WaitForBatch());

    const RecordStore& store = form.Store();
    QCOMPARE(store.RecordCount(), 9);
    const std::vector<std::pair<std::uint32_t, std::string>> added = {
        {101, ""}, {102, "2026-12-12 11:00:00"}, {103, "2026-12-12 11:00:00"}, {104, "2026-12-12 11:05:00"}};
    for (std::size_t k = 0; k < added.size(); ++k) {
      const auto index = static_cast<std::int32_t>(6 + k);
      QCOMPARE(ObcSeconds(store.Data(index).data()), added[k].first);
      QCOMPARE(std::string(store.RxTime(index).view()), added[k].second);
    }
    QCOMPARE(form.SelectedChannel(), 1);
    QVERIFY(form.Option1(1)->isChecked());
    QCOMPARE(form.HScroll1()->value(), positionAfter);
    QCOMPARE(form.Text2()->text(), QString("#%1 / 9").arg(positionAfter));
    QCOMPARE(form.MSChart1()->RowCount(), 9);
    QCOMPARE(form.Text4()->text(), Q(b2));
    // The outputs take the name of the latest selection's last file.
    QCOMPARE(form.CurrentFile(), b2);
    form.WriteCSVFile()->trigger();
    QVERIFY(std::filesystem::exists(OutputPathFor(b2, ".csv", {}, IsCsvTableFile)));
    QVERIFY(!std::filesystem::exists(OutputPathFor(window.data / "a.kss", ".csv", {}, IsCsvTableFile)));
  }

  void cancelledAddAddsNothing() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", CountingLog(5))));
    form.HScroll1()->setValue(3);
    form.MenuFileAdd()->trigger();  // the dialog answers with a cancel
    QCOMPARE(window.dialog.calls, 2);
    QCOMPARE(window.dialog.titles, (QStringList{QString(), "Add Kissfile"}));
    QVERIFY(!form.BatchRunning());
    QCOMPARE(form.Store().RecordCount(), 5);
    QCOMPARE(form.Text2()->text(), QString("#3 / 5"));
    QCOMPARE(form.Text4()->text(), Q(window.data / "a.kss"));
  }

  // A log already loaded, under the same or another spelling of its path,
  // is not added again; the status line names it.
  void addSkipsLoadedLogs() {
    TestWindow window;
    Form1& form = *window.form;
    const std::string a = window.Log("a.kss", CountingLog(3));
    const std::string c = window.Log("c.kss", CountingLog(2));
    std::filesystem::create_symlink(a, window.data / "link.kss");
    QVERIFY(window.Open(a));

    const QString otherSpelling = Q(window.data.path().string() + "/./a.kss");
    form.AddLogFiles({otherSpelling, Q(c)});
    QVERIFY(window.WaitForBatch());
    QCOMPARE(form.Store().RecordCount(), 5);
    QCOMPARE(form.Text4()->text(), Q(c) + "; already loaded, not added again: " + Q(window.data / "a.kss"));

    form.AddLogFiles({Q(window.data / "link.kss"), Q(c)});
    QVERIFY(!form.BatchRunning());
    QCOMPARE(form.Store().RecordCount(), 5);
    QCOMPARE(form.Text4()->text(),
             "Add Kissfile: already loaded, not added again: " + Q(c) + ", " + Q(window.data / "link.kss"));
    // "Open Kissfile" still replaces.
    QVERIFY(window.Open(c));
    QCOMPARE(form.Store().RecordCount(), 2);
  }

  // The same beacon at two stations 3 s apart, the same bytes two days
  // later, and a log without time stamps that repeats a beacon: with the
  // option on, each beacon once with its earlier time and both stations
  // remembered; off, every record as today, the status line unchanged.
  void dropDuplicateBeacons_data() {
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("note");
    QTest::newRow("off") << false << 6 << "";
    QTest::newRow("on") << true << 4 << "; 1 duplicate beacon dropped";
  }
  void dropDuplicateBeacons() {
    QFETCH(bool, drop);
    QFETCH(int, records);
    QFETCH(QString, note);
    TestWindow window;
    Form1& form = *window.form;
    if (drop) {
      form.MenuDropDuplicates()->trigger();
    }
    QCOMPARE(form.MenuDropDuplicates()->isChecked(), drop);
    const std::string first = window.Log("1-station-a.kss", LogOf({At("2026-12-12 10:00:00", 7)}));
    const std::string second =
        window.Log("2-station-b.kss", LogOf({At("2026-12-12 10:00:03", 7), At("2026-12-14 10:00:00", 7)}));
    const std::string untimed = window.Log("3-no-stamps.kss", LogOf({{"", {}, 8}, {"", {}, 8}, {"", {}, 9}}));
    QVERIFY(window.Open(QStringList{Q(first), Q(second)}));
    form.AddLogFiles({Q(untimed)});
    QVERIFY(window.WaitForBatch());

    const RecordStore& store = form.Store();
    QCOMPARE(store.RecordCount(), records);
    QCOMPARE(std::string(store.RxTime(1).view()), std::string("2026-12-12 10:00:00"));
    QCOMPARE(store.HeardBy(1).size(), std::size_t{drop ? 2U : 1U});
    QCOMPARE(store.SourceOf(store.HeardBy(1).back()).name, drop ? second : first);
    QCOMPARE(form.Text4()->text(), Q(untimed) + note);
    if (drop) {
      QCOMPARE(std::string(store.RxTime(2).view()), std::string("2026-12-14 10:00:00"));
    }
    // The open's own closing text tells of its own repeats.
    QVERIFY(window.Open(QStringList{Q(first), Q(second)}));
    QCOMPARE(form.Text4()->text(), Q(second) + note);
  }

  // The option and its window are remembered for the next start; a value
  // that cannot be read is named in the status line and the default used.
  void duplicateOptionIsRemembered() {
    {
      TestWindow window;
      window.form->MenuDropDuplicates()->trigger();
      QAction* oneMinute = window.form->MnuDuplicateWindow()->actions().front();
      QCOMPARE(ShownText(oneMinute->text()), QString("1 minute"));
      oneMinute->trigger();
      QCOMPARE(window.store.DuplicateWindow(), std::optional<std::int64_t>(60000));
    }
    {
      TestWindow window;
      QVERIFY(window.form->MenuDropDuplicates()->isChecked());
      QCOMPARE(window.store.DuplicateWindow(), std::optional<std::int64_t>(60000));
      QVERIFY(window.form->MnuDuplicateWindow()->actions().front()->isChecked());
      window.form->MenuDropDuplicates()->trigger();
      QCOMPARE(window.store.DuplicateWindow(), std::nullopt);
    }
    QSettings settings = WindowSettings();
    settings.setValue("duplicates/drop", true);
    settings.setValue("duplicates/windowMinutes", "ten");
    settings.sync();
    TestWindow window;
    QCOMPARE(window.store.DuplicateWindow(), std::optional<std::int64_t>(10 * 60000));
    QCOMPARE(
        window.form->Text4()->text(),
        settings.fileName() +
            ": duplicates/windowMinutes \"ten\" is not a whole number of minutes from 1 to 1440, 10 used");
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(WindowCommands, vornel::testing::WindowCommandsTest)

#include "window_commands_test.moc"
