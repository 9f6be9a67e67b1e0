/*
 * Qt Test suites that drive the record-viewing window through TestWindow and check what its
 * widgets and chart show. Each test builds a log with helpers such as LogOf, CountingLog,
 * GenerateLog or Frame, opens it with window.Open(window.Log(...)), then reads the navigator, the
 * value fields, the labels and MSChart1. RecordViewTest covers navigation, the value fields, the
 * keyboard, the menus and channel selection. ChartTest covers the chart's rows, labels, drawing
 * and redrawing, partly against a RecordStore built directly by TwoChunkStore. CommaLocaleTest
 * runs only under a locale whose decimal point is a comma.
 */
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <utility>

#include "ui/record_chart/chart_series.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// Value field backgrounds the view is expected to paint: white for an unselected field and light
// yellow for the selected channel's field once a channel is chosen, and the grey background before
// any channel has been selected.
const QColor kWhite(255, 255, 255);
const QColor kLightYellow(255, 255, 192);
const QColor kBackground(240, 240, 240);

// Reads the palette's Base role, the colour the field's text area is filled with, so the
// highlighting can be compared without grabbing pixels.
QColor FieldColour(const QLineEdit* field) { return field->palette().color(QPalette::Base); }

// Formats with the system locale's short date format, so the expected label text matches whatever
// locale the suite runs under.
QString ShortDate(int year, int month, int day) {
  return QLocale::system().toString(QDate(year, month, day), QLocale::ShortFormat);
}

// Each slot builds its own TestWindow, so no state carries from one test to the next.
class RecordViewTest : public QObject {
  Q_OBJECT

 private slots:
  // Record counts before and after a second open, and what the view shows.
  void navigator_data() {
    // A secondCount of -1 means no second log is opened; 0 opens an empty one.
    QTest::addColumn<int>("firstCount");
    QTest::addColumn<int>("positionBefore");
    QTest::addColumn<int>("secondCount");
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("shownRecord");  // 0: value fields and labels empty
    // With no records the position text stays empty even after the navigator is set to 1.
    QTest::newRow("no records") << 0 << 1 << -1 << "" << 0;
    QTest::newRow("one record") << 1 << 1 << -1 << "#1 / 1" << 1;
    // Position 3 still exists among 4 records, so it is kept: "#3 / 4".
    QTest::newRow("position kept when it fits") << 5 << 3 << 4 << "#3 / 4" << 3;
    // Position 5 is past the 2 records of the second log, so the view moves to the last one, "#2 /
    // 2".
    QTest::newRow("fewer records after a second open") << 5 << 5 << 2 << "#2 / 2" << 2;
    QTest::newRow("last position kept when a second open brings more") << 5 << 5 << 8 << "#5 / 8" << 5;
    QTest::newRow("no records after a second open") << 5 << 4 << 0 << "" << 0;
  }
  void navigator() {
    QFETCH(int, firstCount);
    QFETCH(int, positionBefore);
    QFETCH(int, secondCount);
    QFETCH(QString, position);
    QFETCH(int, shownRecord);
    TestWindow window;
    Form1& form = *window.form;
    // Each log has its own channel 1 byte per record, so the shown record is known.
    auto logOf = [](int count, int base) {
      std::vector<Beacon> beacons;
      for (int i = 1; i <= count; ++i) {
        Beacon beacon;
        beacon.rxTime = "2026-12-12 10:00:0" + std::to_string(i);
        beacon.channels[1] = static_cast<std::uint8_t>(base + i);
        beacons.push_back(beacon);
      }
      return LogOf(beacons);
    };
    window.Open(window.Log("first.kss", logOf(firstCount, 0)));
    form.HScroll1()->setValue(positionBefore);
    int base = 0;
    // The second log uses base 100, so a value taken from the first log could not pass for one
    // from the second.
    if (secondCount >= 0) {
      base = 100;
      window.Open(window.Log("second.kss", logOf(secondCount, base)));
    }
    QCOMPARE(form.Text2()->text(), position);
    if (shownRecord == 0) {
      for (const QLineEdit* field : form.Text1()) {
        QCOMPARE(field->text(), QString());
      }
      QCOMPARE(form.Label1()->text(), QString());
      QCOMPARE(form.Label6()->text(), QString());
    } else {
      QCOMPARE(form.HScroll1()->value(), shownRecord);
      // Channel 1 shows (raw + 60) / 20 volts; for example, in "position kept when it fits" the
      // raw byte is 100 + 3 = 103, which gives 163 / 20 = 8.15 V.
      const double volts = (base + shownRecord + 60) / 20.0;
      QCOMPARE(form.Text1(1)->text(), Q(ValueFieldText(1, volts, ".")));
      QCOMPARE(form.Label6()->text(), "2026-12-12 10:00:0" + QString::number(shownRecord));
    }
  }

  // A store of hundreds of thousands of records still shows the whole
  // position text, from its "#" on, readably, and a small store keeps the
  // normal font.
  void positionTextFitsItsField() {
    TestWindow window;
    Form1& form = *window.form;
    // Taken before any log is opened, so the check at the end can tell whether the small store
    // brought back the original font.
    const QFont normal = form.Text2()->font();
    LogGeneratorOptions options;
    options.beacons = 250000;
    // No foreign frames are mixed in, so the store holds exactly options.beacons records and the
    // total reads 250000.
    options.beaconsPerForeignFrame = 0;
    window.Open(window.Log("big.kss", GenerateLog(options)));
    form.HScroll1()->setValue(123456);
    QCOMPARE(form.Text2()->text(), QStringLiteral("#123456 / 250000"));
    // The text's width in the field's current font must fit inside the field, so the view has to
    // shrink the font for long position texts.
    QVERIFY(QFontMetrics(form.Text2()->font()).horizontalAdvance(form.Text2()->text()) <=
            form.Text2()->width());
    // The shrinking stops at 7 points, which keeps the text readable.
    QVERIFY2(form.Text2()->font().pointSizeF() >= 7.0,
             qPrintable(QString::number(form.Text2()->font().pointSizeF())));
    // Ten million records still fit at 7 points, the status line beside
    // the field rather than under it.
    QFont smallest = form.Text2()->font();
    // The widest text for ten million records is measured at the smallest size and at stretch 100,
    // meaning no horizontal condensing.
    smallest.setPointSizeF(7.0);
    smallest.setStretch(100);
    QVERIFY(QFontMetrics(smallest).horizontalAdvance(QStringLiteral("#10000000 / 10000000")) <=
            form.Text2()->width());
    // Text4 must end to the left of where Text2 begins, so the two never overlap.
    QVERIFY(form.Text4()->geometry().right() < form.Text2()->geometry().left());
    window.Open(window.Log("small.kss", CountingLog(3)));
    QCOMPARE(form.Text2()->text(), QStringLiteral("#3 / 3"));
    // A store whose position text fits at the normal size gets the normal font back.
    QCOMPARE(form.Text2()->font(), normal);
  }

  // Every value a channel can take is shown whole in its field, sign
  // first, with room left before the border: the raw bytes at both ends and
  // on either side of each sign change, and the beacon that showed
  // "1000.00" for -1000.00 mA.
  void valueFieldsShowWholeValues_data() {
    QTest::addColumn<QByteArray>("data");  // the 28 data bytes
    auto allChannels = [](std::array<std::uint8_t, 8> channels) {
      // BeaconData28 builds the frame's data bytes from eight raw channel values, one per channel.
      return QByteArray::fromStdString(BeaconData28(channels));
    };
    QTest::newRow("raw 0") << allChannels({0, 0, 0, 0, 0, 0, 0, 0});
    QTest::newRow("raw 255") << allChannels({255, 255, 255, 255, 255, 255, 255, 255});
    // The three rows sit one below, at and one above each signed channel's raw zero; for example,
    // 127 reads 0.00 on channel 2 and 60 reads zero on channel 5.
    QTest::newRow("just below zero") << allChannels({2, 1, 126, 1, 1, 59, 0, 59});
    QTest::newRow("zero") << allChannels({0, 0, 127, 0, 0, 60, 0, 60});
    QTest::newRow("just above zero") << allChannels({1, 2, 128, 2, 2, 61, 0, 61});
    QTest::newRow("reported beacon") << QByteArray::fromHex(
        "86A24040404060A2A46EB094406103F001000000020000FFFF00FF00");
  }
  void valueFieldsShowWholeValues() {
    QFETCH(QByteArray, data);
    TestWindow window;
    Form1& form = *window.form;
    // Frame wraps the bytes into a single frame, so the store must end up with exactly one record.
    window.Open(window.Log("a.kss", Frame(data.toStdString())));
    QCOMPARE(form.Store().RecordCount(), 1);
    for (int i = 0; i < kChannelCount; ++i) {
      // The hidden channel's field is left out of the check.
      if (i == kHiddenChannel) {
        continue;
      }
      QLineEdit* field = form.Text1(static_cast<std::size_t>(i));
      const QString text = field->text();
      QVERIFY(!text.isEmpty());
      // The text starts with a minus sign exactly when the stored value is negative, which catches
      // a minus sign dropped while the digits still fit.
      QCOMPARE(text.startsWith('-'), form.Store().Value(1, i) < 0);
      // Frame, QLineEdit's inner margin of 2 pixels a side and the cursor.
      const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
      // Usable width is the field width less the frame on both sides, 2 pixels of inner margin per
      // side and 1 pixel for the cursor; for example, 80 − 2·1 − 4 − 1 = 73 pixels with a 1-pixel
      // frame.
      const int room = field->width() - 2 * frame - 4 - 1;
      QVERIFY2(QFontMetrics(field->font()).horizontalAdvance(text) <= room,
               qPrintable(QString("channel %1: %2").arg(i).arg(text)));
      // The text's last dark pixel keeps clear of the right border.
      const QImage shot = field->grab().toImage();
      int rightmost = -1;
      // Columns are scanned left to right inside the frame, so rightmost ends at the largest x
      // that holds any dark pixel (lightness below 100).
      for (int x = frame; x < shot.width() - frame; ++x) {
        for (int y = frame; y < shot.height() - frame; ++y) {
          if (shot.pixelColor(x, y).lightness() < 100) {
            rightmost = x;
          }
        }
      }
      // rightmost ≥ 0 also proves that some text was drawn, and the ink must stop at least 2
      // pixels before the inner edge of the right frame.
      QVERIFY2(rightmost >= 0 && rightmost < shot.width() - frame - 2,
               qPrintable(QString("channel %1: %2 drawn up to x=%3").arg(i).arg(text).arg(rightmost)));
    }
  }

  // The navigation keys move through the records from whichever control
  // has focus; a click on the navigator gives it focus.
  void keyboard_data() {
    // focus names the widget that gets the key: the navigator, a read-only value field or an
    // option button.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("right") << "navigator" << 50 << int(Qt::Key_Right) << 51;
    QTest::newRow("left") << "navigator" << 50 << int(Qt::Key_Left) << 49;
    // With 100 records a page step moves 10 records, and Home and End go to records 1 and 100.
    QTest::newRow("page down") << "navigator" << 50 << int(Qt::Key_PageDown) << 60;
    QTest::newRow("page up") << "navigator" << 50 << int(Qt::Key_PageUp) << 40;
    QTest::newRow("home") << "navigator" << 50 << int(Qt::Key_Home) << 1;
    QTest::newRow("end") << "navigator" << 50 << int(Qt::Key_End) << 100;
    // At either end the position is clamped: Left at 1 stays 1, and Page Up from 5 stops at 1.
    QTest::newRow("left at the first") << "navigator" << 1 << int(Qt::Key_Left) << 1;
    QTest::newRow("page up near the first") << "navigator" << 5 << int(Qt::Key_PageUp) << 1;
    QTest::newRow("page down near the last") << "navigator" << 95 << int(Qt::Key_PageDown) << 100;
    QTest::newRow("right at the last") << "navigator" << 100 << int(Qt::Key_Right) << 100;
    // Keys pressed in a value field or on an option button still move the navigator.
    QTest::newRow("read-only value field, left") << "value field" << 50 << int(Qt::Key_Left) << 49;
    QTest::newRow("read-only value field, end") << "value field" << 50 << int(Qt::Key_End) << 100;
    QTest::newRow("option button, right") << "option" << 50 << int(Qt::Key_Right) << 51;
    QTest::newRow("option button, page down") << "option" << 50 << int(Qt::Key_PageDown) << 60;
  }
  void keyboard() {
    QFETCH(QString, focus);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    TestWindow window;
    Form1& form = *window.form;
    form.activateWindow();
    // Focus and key events reach widgets only in an active window, so the test waits until the
    // window is active before going on.
    QVERIFY(QTest::qWaitForWindowActive(form.windowHandle()));
    window.Open(window.Log("a.kss", CountingLog(100)));
    form.HScroll1()->setValue(from);
    QWidget* target = form.HScroll1();
    if (focus == "navigator") {
      QTest::mouseClick(form.HScroll1(), Qt::LeftButton, Qt::NoModifier, form.HScroll1()->rect().center());
      // The click at the scroll bar's centre can itself move the position, so the starting record
      // is set again after the click.
      form.HScroll1()->setValue(from);
    } else {
      // The cast gives both branches of the conditional the same type, QWidget*, because a radio
      // button and a line edit differ in type.
      target = focus == "option" ? static_cast<QWidget*>(form.Option1(3)) : form.Text1(3);
      target->setFocus(Qt::OtherFocusReason);
    }
    // Checking focus first means a failure shows that focus went astray, not that the key was
    // mishandled.
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    QCOMPARE(form.HScroll1()->value(), to);
    // The position text must follow the navigator, not just its value.
    QCOMPARE(form.Text2()->text(), QString("#%1 / 100").arg(to));
  }

  void menuShortcuts() {
    TestWindow window;
    Form1& form = *window.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.windowHandle()));
    // The key goes to the form itself, so Ctrl+O has to work as a window-wide shortcut;
    // dialog.calls counts how often the open dialog is asked for.
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(window.dialog.calls, 1);
    QCOMPARE(ShownText(form.MenuFileOpen()->text()), QString("Open Kissfile"));
    QCOMPARE(form.MenuFileExit()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(ShownText(form.MenuFileExit()->text()), QString("Exit"));
  }

  void recordFields() {
    TestWindow window;
    Beacon first;
    first.rxTime = "2026-12-12 10:11:12";
    // Worked values: channel 1 raw 0 gives 0 + 60 over 20 = 3.00, channel 3 raw 255 gives 255 × 25
    // = 6375.00, and channel 5 raw 49 gives (49 − 60) / 4 = −2.75.
    first.channels = {0, 0, 0, 255, 4, 49, 9, 60};
    first.obc = 0;  // 2000-01-01 00:00:00: the date alone
    Beacon second;
    // The stamp label shows only its first 19 characters, so the trailing text is dropped.
    second.rxTime = "2026-12-12 10:11:17 UTC and more";
    second.channels = {1, 10, 127, 11, 0, 60, 0, 0};
    second.obc = 1;
    Beacon third;
    // The third beacon has no time stamp of its own.
    third.channels[0] = 7;
    window.Open(window.Log("a.kss", LogOf({first, second, third})));
    Form1& form = *window.form;

    form.HScroll1()->setValue(1);
    QCOMPARE(form.Text2()->text(), QString("#1 / 3"));
    const QStringList firstTexts{
        "no science measurement", "3.00", "-1000.00", "6375.00", "100.00", "-2.75", "9.00", "0.00"};
    for (int i = 0; i < kChannelCount; ++i) {
      QCOMPARE(form.Text1(static_cast<std::size_t>(i))->text(), firstTexts[i]);
    }
    QCOMPARE(form.Label1()->text(), QString("ABCDEF -> CQ    "));
    QCOMPARE(form.Label3()->text(), ShortDate(2000, 1, 1));
    QCOMPARE(form.Label6()->text(), QString("2026-12-12 10:11:12"));

    form.HScroll1()->setValue(2);
    QCOMPARE(form.Text1(0)->text(), QString("normal operation"));
    QCOMPARE(form.Text1(1)->text(), QString("3.50"));
    QCOMPARE(form.Text1(2)->text(), QString("0.00"));
    // obc 1 adds one second, so the time appears after the date; with obc 0 the date is shown
    // alone.
    QCOMPARE(form.Label3()->text(), ShortDate(2000, 1, 1) + " 00:00:01");
    QCOMPARE(form.Label6()->text(), QString("2026-12-12 10:11:17"));

    // A mode code other than 0 and 1 shows as its number, not the text of
    // the record shown before.
    form.HScroll1()->setValue(3);
    QCOMPARE(form.Text1(0)->text(), QString("7"));
    // The third beacon carries no stamp, so the one in force, the second's, is shown.
    QCOMPARE(form.Label6()->text(), QString("2026-12-12 10:11:17"));
  }

  void channelSelection_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("caption");
    // The group caption is the channel's name followed by its unit in brackets, the brackets left
    // off where there is no unit.
    QTest::newRow("0 has no unit") << 0 << "SU Mode";
    QTest::newRow("1") << 1 << "Batt Voltage (V)";
    QTest::newRow("2") << 2 << "Batt Current (mA)";
    QTest::newRow("3") << 3 << "3V3 Bus Current (mA)";
    QTest::newRow("4") << 4 << "5V Bus Current (mA)";
    QTest::newRow("5") << 5 << "TRX Temperature (C)";
    QTest::newRow("6 has an empty unit") << 6 << "NULL";
    QTest::newRow("7") << 7 << "Battery Temperature (C)";
  }
  void channelSelection() {
    QFETCH(int, channel);
    QFETCH(QString, caption);
    TestWindow window;
    Form1& form = *window.form;
    window.Open(window.Log("a.kss", CountingLog(4)));
    // Channel 3 is already selected once a log has been opened.
    QVERIFY(form.Option1(3)->isChecked());
    const auto index = static_cast<std::size_t>(channel);
    if (channel == 6) {
      // Channel 6 cannot be clicked; its handler still works.
      QVERIFY(form.Option1(index)->isHidden());
      form.Option1_Click(channel);
    } else {
      QTest::mouseClick(form.Option1(index), Qt::LeftButton);
    }
    QCOMPARE(form.SelectedChannel(), channel);
    QCOMPARE(form.Frame1()->title(), caption);
    for (std::size_t i = 0; i < form.Text1().size(); ++i) {
      // Once records are loaded, only the selected channel's field is light yellow and every other
      // field is white.
      QCOMPARE(FieldColour(form.Text1(i)), i == index ? kLightYellow : kWhite);
      // The hidden option 6 is never checked, even while its channel is selected.
      QCOMPARE(form.Option1(i)->isChecked(), i == index && channel != 6);
    }
    // The chart plots the selected channel, so row 4 matches the store's value for that record and
    // channel.
    QCOMPARE(form.MSChart1()->Data(4), form.Store().Value(4, channel));
  }

  void selectingTheSelectedChannelRunsAgain() {
    TestWindow window;
    Form1& form = *window.form;
    window.Open(window.Log("a.kss", CountingLog(4)));
    // setChecked without a click changes only the box, so the chart keeps its bars.
    form.Check1()->setChecked(false);  // no click: nothing redrawn yet
    QCOMPARE(form.MSChart1()->ChartType(), MSChart::kBar2d);
    // Clicking the option that is already checked runs the selection again, and the redraw picks
    // up the unchecked box as a line chart.
    QTest::mouseClick(form.Option1(3), Qt::LeftButton);
    QVERIFY(form.Option1(3)->isChecked());
    QCOMPARE(form.MSChart1()->ChartType(), MSChart::kLine2d);
  }

  void startStateAndSelectionWithoutRecords() {
    TestWindow window;
    Form1& form = *window.form;
    // Before anything is opened, fields are grey, no option is checked, the caption is empty, the
    // bar box is checked and the navigator is at 1.
    for (std::size_t i = 0; i < form.Text1().size(); ++i) {
      QCOMPARE(FieldColour(form.Text1(i)), kBackground);
      QVERIFY(!form.Option1(i)->isChecked());
    }
    QCOMPARE(form.Frame1()->title(), QString());
    QVERIFY(form.Check1()->isChecked());
    QCOMPARE(form.HScroll1()->value(), 1);

    // A channel can be selected with no records loaded: the caption and the highlight are set,
    // while fields, labels and chart stay empty.
    QTest::mouseClick(form.Option1(1), Qt::LeftButton);
    QCOMPARE(form.Frame1()->title(), QString("Batt Voltage (V)"));
    QCOMPARE(FieldColour(form.Text1(1)), kLightYellow);
    for (const QLineEdit* field : form.Text1()) {
      QCOMPARE(field->text(), QString());
    }
    QCOMPARE(form.Label1()->text(), QString());
    QCOMPARE(form.Text2()->text(), QString());
    QCOMPARE(form.MSChart1()->RowCount(), 0);
  }
};

// 40,000 records in two chunks (each file's batch is taken whole), channel 3
// scattered, and time stamps that count the records.
RecordStore TwoChunkStore() {
  RecordStore store;
  int record = 0;
  for (int file = 0; file < 2; ++file) {
    // Each file's records go into one RecordBatch appended whole, giving chunk boundaries between
    // records 20000 and 20001.
    RecordBatch batch({SourceInfo::Kind::File, "log" + std::to_string(file)});
    for (int i = 0; i < 20000; ++i, ++record) {
      BeaconFields fields;
      // Multiplying by 37 modulo 251 scatters the raw values over 0..250, so different row ranges
      // have different minimums and maximums; for example, record 7 gives 259 % 251 = 8.
      fields.channels[3] = static_cast<std::uint8_t>(record * 37 % 251);
      // Stamps advance 1000 ms per record, so each row's time label differs from the next by one
      // second.
      const auto stamp = ReceptionStamp::FromMillis(std::int64_t{1797033600000} + record * 1000LL);
      batch.AppendBeacon(MakeBeaconData(fields).data(),
                         StampInForce(*stamp, static_cast<std::uint64_t>(record)));
    }
    store.Append(std::move(batch));
  }
  return store;
}

class ChartTest : public QObject {
  Q_OBJECT

 private slots:
  // The chart's rows read through runs of the store's chunks: every row and
  // every range of rows, within a block, across blocks and across chunks,
  // reads as the store itself.
  void seriesReadsTheStore_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // The ranges start, end or cross block edges and the chunk boundary, and the last two reach
    // the final row.
    QTest::newRow("one row") << 7 << 7;
    QTest::newRow("inside a block") << 3 << 200;
    QTest::newRow("across a block boundary") << 250 << 260;
    QTest::newRow("whole blocks") << 257 << 1280;
    QTest::newRow("across the chunks") << 19990 << 20010;
    QTest::newRow("the second chunk") << 20001 << 40000;
    QTest::newRow("everything") << 1 << 40000;
  }
  void seriesReadsTheStore() {
    QFETCH(int, first);
    QFETCH(int, last);
    const RecordStore store = TwoChunkStore();
    RecordRuns runs;
    // The runs split between rows 19999 and 20000, one row before the chunk boundary, so a run
    // edge and a chunk edge both fall inside "across the chunks".
    runs.Append(store.Ranges(1, 19999));
    runs.Append(store.Ranges(20000, store.RecordCount()));
    QCOMPARE(runs.size(), 40000);
    // Series over channel 3, the channel that TwoChunkStore scatters.
    const ChartSeries series(runs, 3);
    double low = store.Value(first, 3);
    double high = low;
    for (int row = first; row <= last; ++row) {
      QCOMPARE(series.Value(row), store.Value(row, 3));
      low = std::min(low, store.Value(row, 3));
      high = std::max(high, store.Value(row, 3));
    }
    // ValueRange must give the smallest and largest values of the same rows, folded here from the
    // store row by row.
    QCOMPARE(series.ValueRange(first, last), std::make_pair(low, high));
    // A row label is the 8 characters from position 11 of the reception time, the hh:mm:ss part.
    QCOMPARE(series.Label(last), std::string(store.RxTime(last).view().substr(11, 8)));
  }

  void rowsValuesAndLabels() {
    TestWindow window;
    Beacon noStamp;  // before any time stamp: empty label
    noStamp.channels[3] = 1;
    Beacon shortStamp;
    shortStamp.rxTime = "2018-01-02 03:04";
    shortStamp.channels[3] = 2;
    Beacon tenChars;
    tenChars.rxTime = "2018-01-02";
    Beacon full;
    full.rxTime = "2026-12-12 10:11:12 and more";
    full.channels[3] = 3;
    // Channel 3 is shown by default, and its raw values 1, 2 and 3 chart as 25, 50 and 75 mA.
    window.Open(window.Log("a.kss", LogOf({noStamp, shortStamp, tenChars, full})));
    const MSChart& chart = *window.form->MSChart1();
    QCOMPARE(chart.RowCount(), 4);
    // A stamp shorter than a full time gives whatever part lies past position 11: "03:04" for the
    // short one and nothing for the date alone.
    QCOMPARE(chart.RowLabel(1), QString());
    QCOMPARE(chart.RowLabel(2), QString("03:04"));
    QCOMPARE(chart.RowLabel(3), QString());
    QCOMPARE(chart.RowLabel(4), QString("10:11:12"));
    QCOMPARE(chart.Data(1), 25.0);
    QCOMPARE(chart.Data(2), 50.0);
    QCOMPARE(chart.Data(4), 75.0);

    // Channel 0 is drawn as its raw mode numbers.
    window.form->Option1_Click(0);
    QCOMPARE(chart.Data(1), 1.0);
  }

  void labelStep_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("step");
    // Up to 40 rows the category scale is automatic with step 1; beyond that the expected step is
    // rows / 40, rounded to nearest with halves to even: 60 gives 1.5 → 2, 100 gives 2.5 → 2, 140
    // gives 3.5 → 4.
    QTest::newRow("40") << 40 << true << 1;
    QTest::newRow("41") << 41 << false << 1;
    QTest::newRow("60") << 60 << false << 2;
    QTest::newRow("100: 2.5 goes to 2") << 100 << false << 2;
    QTest::newRow("101") << 101 << false << 3;
    QTest::newRow("140: 3.5 goes to 4") << 140 << false << 4;
    QTest::newRow("1000") << 1000 << false << 25;
  }
  void labelStep() {
    QFETCH(int, rows);
    QFETCH(bool, automatic);
    QFETCH(int, step);
    TestWindow window;
    window.Open(window.Log("a.kss", CountingLog(rows)));
    const MSChart& chart = *window.form->MSChart1();
    QCOMPARE(chart.RowCount(), rows);
    QCOMPARE(chart.CategoryScaleAuto(), automatic);
    // The label and tick divisions are set only when the scale is not automatic; LabelStep is
    // checked either way.
    if (!automatic) {
      QCOMPARE(chart.DivisionsPerLabel(), step);
      QCOMPARE(chart.DivisionsPerTick(), step);
    }
    QCOMPARE(chart.LabelStep(), step);
  }

  // Bars or a line, every record shows: a line of one record is a marker
  // wide and tall enough to be seen.
  void everyRecordIsDrawn_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("bars");
    QTest::addColumn<int>("smallestSide");  // of the series' ink
    // A single-record line must draw a marker at least 9 pixels on each side; bars and two-point
    // lines need only 1.
    QTest::newRow("one record, line") << 1 << false << 9;
    QTest::newRow("one record, bars") << 1 << true << 1;
    QTest::newRow("two records, line") << 2 << false << 1;
  }
  void everyRecordIsDrawn() {
    QFETCH(int, records);
    QFETCH(bool, bars);
    QFETCH(int, smallestSide);
    TestWindow window;
    Form1& form = *window.form;
    window.Open(window.Log("a.kss", CountingLog(records)));
    if (!bars) {
      // The box starts checked (bars), so one click switches to a line.
      QTest::mouseClick(form.Check1(), Qt::LeftButton);
    }
    QCOMPARE(form.MSChart1()->ChartType(), bars ? MSChart::kBar2d : MSChart::kLine2d);
    const QImage shot = form.MSChart1()->grab().toImage();
    int seriesPixels = 0;
    QRect ink;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        // Only pixels exactly in the series colour count, and ink grows to their bounding
        // rectangle.
        if (shot.pixelColor(x, y) == QColor(28, 86, 160)) {
          ++seriesPixels;
          ink |= QRect(x, y, 1, 1);
        }
      }
    }
    QVERIFY2(seriesPixels >= 4, qPrintable(QString::number(seriesPixels)));
    QVERIFY2(std::min(ink.width(), ink.height()) >= smallestSide,
             qPrintable(QString("%1 x %2").arg(ink.width()).arg(ink.height())));
  }

  // The "B" box covers no category label: flat labels of few rows,
  // upright ones of many, thinned ones of very many; and the newest
  // labelled row keeps its label beside it.
  void bBoxCoversNoLabel_data() {
    QTest::addColumn<int>("records");
    // The record counts cover flat, upright and thinned labels.
    for (const int records : {1, 5, 12, 20, 33, 40, 100, 360, 3000}) {
      QTest::addRow("%d records", records) << records;
    }
  }
  void bBoxCoversNoLabel() {
    QFETCH(int, records);
    TestWindow window;
    Form1& form = *window.form;
    window.Open(window.Log("a.kss", CountingLog(records)));
    // The chart alone: the box is its sibling.
    const QImage chart = form.MSChart1()->grab().toImage();
    // The box and the chart are siblings, so the box's geometry in parent coordinates is shifted
    // by the chart's position into the chart's own coordinates.
    const QRect box = form.Check1()->geometry().translated(-form.MSChart1()->pos());
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        // Every pixel under the box must stay light (lightness above 200), meaning no label or
        // series ink lies there.
        QVERIFY2(chart.pixelColor(x, y).lightness() > 200, qPrintable(QString("ink at %1,%2").arg(x).arg(y)));
      }
    }
    const std::vector<int>& drawn = form.MSChart1()->DrawnLabelRows();
    QVERIFY(!drawn.empty());
    QCOMPARE(drawn.front(), 1);
    // Labelled rows come at one stride: none lies past the last one drawn.
    const int stride = drawn.size() > 1 ? drawn[1] - drawn[0] : records;
    // The next stride step must fall past the last record; for example, with 100 records, stride 3
    // and the last label at 100, 100 + 3 > 100 passes.
    QVERIFY2(drawn.back() + stride > records, qPrintable(QString("last label at row %1").arg(drawn.back())));
  }

  void barsAndLine() {
    TestWindow window;
    Form1& form = *window.form;
    window.Open(window.Log("a.kss", CountingLog(5)));
    QTest::mouseClick(form.Option1(2), Qt::LeftButton);
    const MSChart& chart = *form.MSChart1();
    QCOMPARE(chart.ChartType(), MSChart::kBar2d);
    // The series attribute reads 1 for bars and 30 for the line, and goes back with the chart
    // type.
    QCOMPARE(chart.SeriesDrawingAttribute(1), 1.0F);

    QTest::mouseClick(form.Check1(), Qt::LeftButton);
    QVERIFY(!form.Check1()->isChecked());
    QCOMPARE(chart.ChartType(), MSChart::kLine2d);
    QCOMPARE(chart.SeriesDrawingAttribute(1), 30.0F);
    QCOMPARE(chart.RowCount(), 5);
    // Switching to a line keeps the selected channel, channel 2, in the chart.
    QCOMPARE(chart.Data(5), form.Store().Value(5, 2));  // still the selected channel

    QTest::mouseClick(form.Check1(), Qt::LeftButton);
    QCOMPARE(chart.ChartType(), MSChart::kBar2d);
    QCOMPARE(chart.SeriesDrawingAttribute(1), 1.0F);
  }

  // A later drawing with fewer rows keeps nothing of the earlier rows.
  void redrawWithFewerRows() {
    TestWindow window;
    window.Open(window.Log("a.kss", CountingLog(50)));
    window.Open(window.Log("b.kss", CountingLog(3)));
    const MSChart& chart = *window.form->MSChart1();
    QCOMPARE(chart.RowCount(), 3);
    // Three rows are within the automatic-scale limit, so the manual steps set for 50 rows are
    // dropped.
    QVERIFY(chart.CategoryScaleAuto());
    // Rows past the new count read 0 with empty labels, so nothing of the 50-row drawing remains.
    QCOMPARE(chart.Data(4), 0.0);
    QCOMPARE(chart.RowLabel(4), QString());
  }
};

// Run with a decimal-comma locale (LC_ALL=de_DE.UTF-8): the value fields and
// the CSV table take the locale's separator, while the CSV fields stay
// separated by ";".
class CommaLocaleTest : public QObject {
  Q_OBJECT

 private slots:
  void valueFieldsAndCsvUseTheLocaleSeparator() {
    // The test cannot set the locale itself, so it skips unless the process was started with a
    // decimal-comma locale.
    if (QLocale::system().decimalPoint() != QStringLiteral(",")) {
      QSKIP("needs a locale with a decimal comma");
    }
    TestWindow window;
    Beacon beacon;
    beacon.rxTime = "2026-12-12 10:11:12";
    beacon.channels = {1, 10, 127, 8, 4, 49, 0, 80};
    window.Open(window.Log("a.kss", LogOf({beacon})));
    Form1& form = *window.form;
    // Channel 1 raw 10 gives (10 + 60) / 20 = 3.5, written with the locale's comma.
    QCOMPARE(form.Text1(1)->text(), QString("3,50"));
    QCOMPARE(form.Text1(5)->text(), QString("-2,75"));
    form.WriteCSVFile()->trigger();
    const std::string csv = ReadFile(window.data / "a.csv");
    // A CSV row is the stamp followed by the eight channel values with one decimal, each ending in
    // ";", and CRLF line ends; for example, channel 3 raw 8 gives 8 × 25 = 200,0 and channel 7 raw
    // 80 gives (80 − 60) / 4 = 5,0.
    QVERIFY2(csv.ends_with("\r\n2026-12-12 10:11:12;1,0;3,5;0,0;200,0;100,0;-2,8;0,0;5,0;\r\n"), csv.c_str());
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(CommaLocale, vornel::testing::CommaLocaleTest)
VORNEL_UI_SUITE(RecordView, vornel::testing::RecordViewTest)
VORNEL_UI_SUITE(Chart, vornel::testing::ChartTest)

#include "record_view_test.moc"
