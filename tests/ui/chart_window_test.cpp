#include <qcustomplot.h>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "export/exports.hpp"
#include "ui/chart_window/chart_window.hpp"
#include "ui/common/limit_colours.hpp"
#include "ui/common/tool_windows.hpp"
#include "ui/common/window_settings.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// Batt Voltage of a raw byte: (raw + 60) / 20 V.
constexpr std::uint8_t VoltsRaw(double volts) {
  return static_cast<std::uint8_t>(std::lround(volts * 20 - 60));
}

// "2026-12-12 hh:mm:ss" for seconds after 10:00:00.
std::string TimeAfterTen(int seconds) {
  const int total = 10 * 3600 + seconds;
  char text[32];
  std::snprintf(text, sizeof text, "2026-12-12 %02d:%02d:%02d", total / 3600, total / 60 % 60, total % 60);
  return text;
}

// Beacons at the given seconds after 10:00:00 (below 0: no time stamp)
// with these Batt Voltage values.
std::string VoltsLog(const std::vector<std::pair<int, double>>& samples) {
  std::vector<Beacon> beacons;
  for (const auto& [seconds, volts] : samples) {
    Beacon beacon;
    beacon.rxTime = seconds >= 0 ? TimeAfterTen(seconds) : std::string();
    beacon.channels[1] = VoltsRaw(volts);
    beacons.push_back(beacon);
  }
  return LogOf(beacons);
}

double MillisAfterTen(int seconds) { return (1797069600.0 + seconds) * 1000.0; }  // 2026-12-12 10:00:00 UTC

// The pen colour of the trace named after `channel`.
QColor ChannelColourOf(const QCustomPlot& plot, const char* channel) {
  for (int i = 0; i < plot.graphCount(); ++i) {
    if (plot.graph(i)->name().startsWith(QString::fromUtf8(channel))) {
      return plot.graph(i)->pen().color();
    }
  }
  return {};
}

bool Near(const QColor& a, const QColor& b, int tolerance = 30) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Ranges equal to a millisecond, with both in the message when they differ.
bool NearRange(std::pair<double, double> shown, std::pair<double, double> expected) {
  const bool near =
      std::abs(shown.first - expected.first) < 1 && std::abs(shown.second - expected.second) < 1;
  if (!near) {
    qWarning("range %.1f to %.1f, expected %.1f to %.1f", shown.first, shown.second, expected.first,
             expected.second);
  }
  return near;
}

// Opens the chart window from the View menu, Batt Voltage alone shown.
ChartWindow& OpenChart(Form1& form) {
  form.MnuChartWindow()->trigger();
  ChartWindow& chart = *form.Chart();
  chart.resize(900, 600);
  if (!QTest::qWaitForWindowExposed(&chart)) {
    qWarning("the chart window was not exposed");
  }
  chart.SetChannelShown(3, false);
  chart.SetChannelShown(1, true);
  chart.Refresh();
  return chart;
}

QImage PlotImage(ChartWindow& chart) {
  chart.Refresh();
  return chart.Plot()->toPixmap().toImage();
}

class ChartWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // Each test starts with the settings of a first start, and leaves them so.
  void init() { WindowSettings().clear(); }
  void cleanup() { init(); }

  // A value beyond a critical bound is marked by a filled diamond, beyond a
  // warning bound by an open triangle, both in the channel's colour (so a
  // mark says whose it is); in the main window the field text takes the
  // level's colour and the selected field keeps its yellow background.
  void valuesOutsideLimitsTakeTheirColour() {
    TestWindow window({}, false, "[Batt Voltage]\nwarn_high = 8.3\ncrit_high = 8.4\n");
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log(
        "a.kss",
        VoltsLog(
            {{0, 8.0}, {30, 8.1}, {60, 8.2}, {90, 8.5}, {120, 8.2}, {150, 8.3}, {180, 8.35}, {210, 8.0}}))));
    form.Option1_Click(1);
    ChartWindow& chart = OpenChart(form);
    chart.SetChannelShown(2, true);
    chart.Refresh();
    const QColor volts = chart.Plot()->graph(0)->pen().color();
    // The marks drawn at `record`: their shapes, each in Batt Voltage's colour.
    const auto marksAt = [&](int record) {
      const double x = chart.Index().X(*chart.Index().PositionOf(window.store, record));
      QList<int> shapes;
      for (int i = 0; i < chart.Plot()->graphCount(); ++i) {
        const QCPGraph* graph = chart.Plot()->graph(i);
        const QCPScatterStyle style = graph->scatterStyle();
        if (graph->lineStyle() != QCPGraph::lsNone || style.isNone() ||
            graph->data()->findBegin(x, false) == graph->data()->constEnd() ||
            graph->data()->findBegin(x, false)->key != x) {
          continue;
        }
        const QColor colour =
            style.shape() == QCPScatterStyle::ssDiamond ? style.brush().color() : style.pen().color();
        if (colour != volts) {
          qWarning("record %d: a mark in %s", record, qPrintable(colour.name()));
          return QList<int>{-1};
        }
        shapes << int(style.shape());
      }
      return shapes;
    };
    QCOMPARE(marksAt(4), QList<int>{int(QCPScatterStyle::ssDiamond)});
    QCOMPARE(marksAt(7), QList<int>{int(QCPScatterStyle::ssTriangle)});
    for (const int record : {2, 6}) {  // 8.3 lies on the bound: inside
      QCOMPARE(marksAt(record), QList<int>{});
    }
    // The diamond is drawn: black outline pixels around the channel's colour.
    const QImage image = PlotImage(chart);
    const QPoint at = chart.PixelOf(4, 1);
    int outline = 0;
    for (int dy = -5; dy <= 5; ++dy) {
      for (int dx = -5; dx <= 5; ++dx) {
        outline += Near(image.pixelColor(at + QPoint(dx, dy)), QColor(0, 0, 0), 40) ? 1 : 0;
      }
    }
    QVERIFY2(outline >= 4, qPrintable(QString::number(outline)));

    struct FieldCase {
      int record;
      QColor text;
    };
    for (const FieldCase& c :
         {FieldCase{4, CriticalColour()}, FieldCase{7, WarningTextColour()}, FieldCase{6, QColor(0, 0, 0)}}) {
      form.HScroll1()->setValue(c.record);
      const QPalette selected = form.Text1(1)->palette();
      QCOMPARE(selected.color(QPalette::Text), c.text);
      QCOMPARE(selected.color(QPalette::Base), QColor(255, 255, 192));
      // Readable (4.5:1) on the selected channel's yellow and on a plain field.
      QVERIFY2(ContrastRatio(c.text, selected.color(QPalette::Base)) >= 4.5, qPrintable(c.text.name()));
      QVERIFY2(ContrastRatio(c.text, form.Text1(2)->palette().color(QPalette::Base)) >= 4.5,
               qPrintable(c.text.name()));
    }
  }

  // Two passes two hours apart: no line across the gap, unless the
  // threshold is raised above it.
  void gapBreaksTheLine() {
    TestWindow window;
    Form1& form = *window.form;
    std::vector<std::pair<int, double>> samples;
    for (int minute = 0; minute <= 30; ++minute) {
      samples.emplace_back(minute * 60, 8.0);
      samples.emplace_back((minute + 150) * 60, 8.0);
    }
    std::sort(samples.begin(), samples.end());
    QVERIFY(window.Open(window.Log("passes.kss", VoltsLog(samples))));
    ChartWindow& chart = OpenChart(form);
    const auto tracePixels = [&](int fromRecord, int toRecord) {
      const QImage image = PlotImage(chart);
      const QPoint from = chart.PixelOf(fromRecord, 1);
      const QPoint to = chart.PixelOf(toRecord, 1);
      int count = 0;
      for (int x = from.x() + 3; x < to.x() - 3; ++x) {
        for (int y = from.y() - 1; y <= from.y() + 1; ++y) {
          // The trace's blue, blended at its edges; grid and axes are grey.
          const QColor pixel = image.pixelColor(x, y);
          count += pixel.blue() - pixel.red() > 80 ? 1 : 0;
        }
      }
      return count;
    };
    QVERIFY(tracePixels(1, 31) > 50);  // the first pass is drawn
    QCOMPARE(tracePixels(31, 32), 0);
    chart.SetGapMinutes(180);
    QVERIFY(tracePixels(31, 32) > 50);
  }

  // Records in the store out of time order: a click picks the record drawn
  // there and moves the navigator to it; the navigator's record is marked;
  // hovering names time, values and log.
  void clickHoverAndMarker() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog({{300, 8.0}, {0, 8.1}, {600, 8.2}}))));
    ChartWindow& chart = OpenChart(form);
    for (const int record : {2, 3, 1}) {
      QTest::mouseClick(chart.Plot(), Qt::LeftButton, {}, chart.PixelOf(record, 1));
      QCOMPARE(form.HScroll1()->value(), record);
      QCOMPARE(chart.MarkerX(),
               std::optional<double>(chart.Index().X(*chart.Index().PositionOf(window.store, record))));
    }
    const QPointF over(chart.PixelOf(2, 1));
    QMouseEvent move(QEvent::MouseMove, over, chart.Plot()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart.Plot(), &move);
    QCOMPARE(chart.HoverLabel()->text(),
             QString("2026-12-12 10:00:00 UTC   #2   Batt Voltage 8.10 V   from a.kss"));
    // A second station's log with the same beacon 3 s later, its repeat
    // dropped: the hover names both stations.
    window.store.SetDuplicateWindow(std::int64_t{10} * 60 * 1000);
    RecordBatch second({SourceInfo::Kind::File, window.Log("b.kss", "")});
    second.AppendBeacon(
        window.store.Data(2).data(),
        StampInForce(*ReceptionStamp::FromMillis(*window.store.ReceptionMillis(2) + 3000), 1));
    window.store.Append(std::move(second));
    QCOMPARE(window.store.RecordCount(), 3);
    QCoreApplication::sendEvent(chart.Plot(), &move);
    QCOMPARE(chart.HoverLabel()->text(),
             QString("2026-12-12 10:00:00 UTC   #2   Batt Voltage 8.10 V   heard by a.kss, b.kss"));
    // A click is no zoom step: undo has nothing to undo.
    const auto range = chart.VisibleRange();
    chart.UndoZoom();
    QCOMPARE(chart.VisibleRange(), range);
  }

  // "Move to a record" from the main window: the view keeps its width, takes
  // one zoom step, and stays where the record has no place on the axis.
  void centreOnARecord() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog({{-1, 8.0}, {0, 8.1}, {60, 8.2}, {600, 8.3}}))));
    ChartWindow& chart = OpenChart(form);
    chart.SetVisibleRange(MillisAfterTen(0), MillisAfterTen(100));
    const auto zoomed = chart.VisibleRange();
    chart.CentreOn(4);
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(550), MillisAfterTen(650)}));
    chart.UndoZoom();
    QCOMPARE(chart.VisibleRange(), zoomed);
    chart.CentreOn(1);  // no reception time
    QCOMPARE(chart.VisibleRange(), zoomed);
    chart.SetAxis(TimeAxis::RecordNumber);
    chart.SetVisibleRange(1, 2);
    chart.CentreOn(3);
    QVERIFY(NearRange(chart.VisibleRange(), {2.5, 3.5}));
  }

  // The statistics table follows the visible range.
  void statisticsOfTheVisibleRange_data() {
    QTest::addColumn<int>("from");  // seconds after 10:00:00
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("cells");
    // The values with the record view's two decimals and the channel's unit.
    QTest::newRow("all") << -10 << 300 << QStringList{"Batt Voltage", "5",
                                                      "7.80 V",       "2026-12-12 10:02:00 UTC",
                                                      "8.50 V",       "2026-12-12 10:03:00 UTC",
                                                      "8.10 V",       "0.26 V"};
    QTest::newRow("two records") << 30 << 150 << QStringList{"Batt Voltage", "2",
                                                             "7.80 V",       "2026-12-12 10:02:00 UTC",
                                                             "8.20 V",       "2026-12-12 10:01:00 UTC",
                                                             "8.00 V",       "0.28 V"};
    QTest::newRow("first of equal extremes")
        << 0 << 60 << QStringList{"Batt Voltage", "2",
                                  "8.00 V",       "2026-12-12 10:00:00 UTC",
                                  "8.20 V",       "2026-12-12 10:01:00 UTC",
                                  "8.10 V",       "0.14 V"};
    QTest::newRow("none") << 5 << 50 << QStringList{"Batt Voltage", "0", "", "", "", "", "", ""};
  }
  void statisticsOfTheVisibleRange() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, cells);
    TestWindow window;
    Form1& form = *window.form;
    // The first beacon has no time: it is counted out and noted.
    QVERIFY(window.Open(window.Log(
        "known.kss", VoltsLog({{-1, 9.0}, {0, 8.0}, {60, 8.2}, {120, 7.8}, {180, 8.5}, {240, 8.0}}))));
    ChartWindow& chart = OpenChart(form);
    QCOMPARE(chart.NoteLabel()->text(), QString("1 record without reception time is not shown."));
    chart.SetVisibleRange(MillisAfterTen(from), MillisAfterTen(to));
    const QTableWidget& table = *chart.StatisticsTable();
    QCOMPARE(table.rowCount(), 1);
    QStringList shown;
    for (int column = 0; column < table.columnCount(); ++column) {
      shown << table.item(0, column)->text();
    }
    QCOMPARE(shown, cells);
  }

  // The wheel zooms the time axis, a drag pans it, a right-button drag
  // zooms to its band; each is one step of "Undo zoom".
  void mouseZoomAndPan() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog({{0, 8.0}, {600, 8.1}, {1200, 8.2}, {1800, 8.0}}))));
    ChartWindow& chart = OpenChart(form);
    QWidget* plot = chart.Plot();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent event(type, QPointF(at), plot->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(plot, &event);
    };
    const QPoint middle = plot->rect().center();
    const auto all = chart.VisibleRange();
    const double width = all.second - all.first;

    QWheelEvent wheel(QPointF(middle), plot->mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setTimestamp(10'000);  // the user's times, as the events carry them
    QCoreApplication::sendEvent(plot, &wheel);
    const auto oneNotch = chart.VisibleRange();
    QVERIFY(oneNotch.second - oneNotch.first < width * 0.95);
    // A second notch 0.4 s later is the same zoom step; one after a pause is a step of its own.
    wheel.setTimestamp(10'400);
    QCoreApplication::sendEvent(plot, &wheel);
    const auto twoNotches = chart.VisibleRange();
    QVERIFY(twoNotches.second - twoNotches.first < (oneNotch.second - oneNotch.first) * 0.95);
    wheel.setTimestamp(11'000);
    QCoreApplication::sendEvent(plot, &wheel);
    const auto zoomed = chart.VisibleRange();
    QVERIFY(zoomed.second - zoomed.first < (twoNotches.second - twoNotches.first) * 0.95);

    send(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, middle + QPoint(100, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, middle + QPoint(100, 0), Qt::LeftButton, Qt::NoButton);
    const auto panned = chart.VisibleRange();
    QVERIFY(panned.first < zoomed.first);  // dragged right: earlier times come in
    QVERIFY(std::abs((panned.second - panned.first) - (zoomed.second - zoomed.first)) < 1.0);

    send(QEvent::MouseButtonPress, middle, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, middle + QPoint(60, 30), Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, middle + QPoint(60, 30), Qt::RightButton, Qt::NoButton);
    const auto banded = chart.VisibleRange();
    QVERIFY(banded.second - banded.first < (panned.second - panned.first) / 4);
    QCOMPARE(form.HScroll1()->value(), 1);  // no drag is a click

    for (const auto& expected : {panned, zoomed, twoNotches, all}) {
      chart.UndoZoom();
      QCOMPARE(chart.VisibleRange(), expected);
    }
  }

  // The other axes: the on-board clock and the record number take every
  // record, the untimed one too; the hover names the axis's value.
  void otherAxes_data() {
    QTest::addColumn<int>("axis");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("hoverStart");
    QTest::newRow("reception") << int(TimeAxis::Reception) << QList<int>{3, 2}
                               << "1 record without reception time is not shown."
                               << "2026-12-12 10:00:00 UTC";
    QTest::newRow("on-board clock") << int(TimeAxis::OnBoard) << QList<int>{1, 3, 2} << ""
                                    << "2000-01-01 00:00:05 OBC";
    QTest::newRow("record number") << int(TimeAxis::RecordNumber) << QList<int>{1, 2, 3} << ""
                                   << "#1   Batt Voltage";
  }
  void otherAxes() {
    QFETCH(int, axis);
    QFETCH(QList<int>, order);
    QFETCH(QString, note);
    QFETCH(QString, hoverStart);
    TestWindow window;
    Form1& form = *window.form;
    // Record 1 comes before any time stamp: it has no reception time.
    std::vector<Beacon> beacons(3);
    beacons[0].obc = 5;
    beacons[1].rxTime = TimeAfterTen(300);
    beacons[1].obc = 9;
    beacons[2].rxTime = TimeAfterTen(0);
    beacons[2].obc = 7;
    const std::string log = LogOf(beacons);
    QVERIFY(window.Open(window.Log("a.kss", log)));
    ChartWindow& chart = OpenChart(form);
    chart.SetAxis(static_cast<TimeAxis>(axis));
    chart.Refresh();
    QList<int> shown;
    for (std::size_t i = 0; i < chart.Index().size(); ++i) {
      shown << chart.Index().Record(i);
    }
    QCOMPARE(shown, order);
    QCOMPARE(chart.NoteLabel()->text(), note);
    const QPointF over(chart.PixelOf(order.front(), 1));
    QMouseEvent move(QEvent::MouseMove, over, chart.Plot()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart.Plot(), &move);
    QVERIFY2(chart.HoverLabel()->text().startsWith(hoverStart), qPrintable(chart.HoverLabel()->text()));
  }

  // A bad line is reported with file, line and reason, and the other lines
  // apply; "Reload limits" reads the file again.
  void badLimitsLineAndReload() {
    TestWindow window({}, false, "[Batt Voltage]\nwarn_hi = 8\ncrit_high = 8.4\n");
    Form1& form = *window.form;
    const QString file = Q((window.program.path() / "limits.ini").string());
    const QString message =
        file + ", line 2: unknown key \"warn_hi\" (warn_low, warn_high, crit_low or crit_high)";
    QCOMPARE(form.Text4()->text(), message);
    QCOMPARE(form.Limits()[1].critHigh, std::optional<double>(8.4));
    ChartWindow& chart = OpenChart(form);
    QCOMPARE(chart.NoteLabel()->text(), message);

    WriteFile(window.program.path() / "limits.ini", "[Batt Voltage]\nwarn_high = 8\n");
    form.MnuReloadLimits()->trigger();
    QCOMPARE(form.Text4()->text(), QString("limits reloaded"));
    QCOMPARE(form.Limits()[1].critHigh, std::nullopt);
    QCOMPARE(form.Limits()[1].warnHigh, std::optional<double>(8.0));
    QVERIFY(chart.NoteLabel()->text().isEmpty());

    std::filesystem::remove(window.program.path() / "limits.ini");
    form.MnuReloadLimits()->trigger();
    QCOMPARE(form.Text4()->text(), QString("no limits.ini beside conf.ini: no limits"));
    QVERIFY(!form.Limits()[1].Any());
  }

  // Double-clicking the main chart opens the window; zoom steps undo one
  // by one; new records show, the view following the newest end.
  void openZoomAndFollow() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog({{0, 8.0}, {60, 8.1}, {120, 8.2}}))));
    QTest::mouseDClick(form.MSChart1(), Qt::LeftButton);
    QVERIFY(form.Chart() != nullptr && form.Chart()->isVisible());
    ChartWindow& chart = *form.Chart();
    const auto all = chart.VisibleRange();
    chart.SetVisibleRange(MillisAfterTen(10), MillisAfterTen(100));
    chart.SetVisibleRange(MillisAfterTen(20), MillisAfterTen(50));
    chart.UndoZoom();
    QCOMPARE(chart.VisibleRange(), std::make_pair(MillisAfterTen(10), MillisAfterTen(100)));
    chart.UndoZoom();
    QCOMPARE(chart.VisibleRange(), all);

    QTest::keyClick(&chart, Qt::Key_Z, Qt::ControlModifier);  // nothing left to undo
    QCOMPARE(chart.VisibleRange(), all);
    chart.SetVisibleRange(MillisAfterTen(10), MillisAfterTen(100));
    chart.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chart));
    QTest::keyClick(&chart, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(chart.VisibleRange(), all);
  }

  // A live link's newest records, while the view shows the newest end: the
  // view shows what was chosen to follow, the choice remembered; a view of
  // an older part stays; a log added scrolls along. Emptied with the store.
  void followTheNewest_data() {
    QTest::addColumn<int>("follow");
    QTest::addColumn<double>("first");  // seconds after 10:00:00
    QTest::addColumn<double>("last");
    // Records at 0, 60 and 120 s, then one at 1000 s: a new pass.
    QTest::newRow("the current pass from its start")
        << int(ChartWindow::Follow::CurrentPass) << 970.0 << 1030.0;
    QTest::newRow("last 10 min") << int(ChartWindow::Follow::LastTenMinutes) << 388.0 << 1012.0;
    QTest::newRow("last 1 h") << int(ChartWindow::Follow::LastHour) << -2672.0 << 1072.0;
    QTest::newRow("all") << int(ChartWindow::Follow::All) << -20.0 << 1020.0;
  }
  void followTheNewest() {
    QFETCH(int, follow);
    QFETCH(double, first);
    QFETCH(double, last);
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog({{0, 8.0}, {60, 8.1}, {120, 8.2}}))));
    ChartWindow& chart = OpenChart(form);
    chart.SetFollow(static_cast<ChartWindow::Follow>(follow));
    chart.SetVisibleRange(MillisAfterTen(60), MillisAfterTen(130));  // shows the newest end
    window.store.BeginSource({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
    BeaconData data{};
    window.store.Append(data, *ReceptionStamp::FromMillis(static_cast<std::int64_t>(MillisAfterTen(1000))));
    chart.Refresh();
    QCOMPARE(chart.Index().size(), std::size_t{4});
    QCOMPARE(chart.Passes().size(), std::size_t{2});
    QVERIFY(
        NearRange(chart.VisibleRange(), {MillisAfterTen(0) + first * 1000, MillisAfterTen(0) + last * 1000}));

    chart.SetVisibleRange(MillisAfterTen(0), MillisAfterTen(30));  // an older part stays
    window.store.Append(data, *ReceptionStamp::FromMillis(static_cast<std::int64_t>(MillisAfterTen(1100))));
    chart.Refresh();
    QCOMPARE(chart.VisibleRange(), std::make_pair(MillisAfterTen(0), MillisAfterTen(30)));

    chart.close();
    QTRY_VERIFY(form.Chart() == nullptr);
    ChartWindow& again = OpenChart(form);
    QCOMPARE(int(again.FollowChoice()), follow);

    // A log added is not followed: the view moves along by what came.
    again.SetVisibleRange(MillisAfterTen(1000), MillisAfterTen(1200));
    form.AddLogFiles({Q(window.Log("b.kss", VoltsLog({{1300, 8.0}})))});
    QVERIFY(window.WaitForBatch());
    again.Refresh();
    QCOMPARE(again.VisibleRange(), std::make_pair(MillisAfterTen(1200), MillisAfterTen(1400)));

    // Emptied with the store: no old ranges, passes or statistics.
    window.store.Reset();
    again.Refresh();
    QVERIFY(again.Index().empty());
    QVERIFY(again.Passes().empty());
    QCOMPARE(again.Statistics().front().count, 0);
    QCOMPARE(again.VisibleRange(), std::make_pair(0.0, 1.0));
    QCOMPARE(again.Plot()->yAxis->range(), QCPRange(0, 1));
  }

  // Three channels, the picked one's limit bands, a view inside the data
  // and value axes fixed narrower than the values: in the saved SVG, as
  // rsvg-convert draws it, no trace or band colour lies outside the axis
  // rectangle (the legend below it aside).
  void svgIsCutToTheAxisRectangle() {
    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (renderer.isEmpty()) {
      QSKIP("rsvg-convert (librsvg2-bin) is not installed");
    }
    TestWindow window({}, false, "[Batt Voltage]\nwarn_low = 7.5\nwarn_high = 8.1\ncrit_high = 8.3\n");
    Form1& form = *window.form;
    std::vector<std::pair<int, double>> samples;
    for (int i = 0; i < 200; ++i) {
      samples.emplace_back(i * 60 + (i >= 100 ? 7200 : 0), 7.2 + (i % 7) * 0.2);
    }
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog(samples))));
    ChartWindow& chart = OpenChart(form);
    for (const int channel : {2, 5}) {
      chart.SetChannelShown(channel, true);
    }
    chart.SetPickedChannel(1);
    chart.SetVisibleRange(MillisAfterTen(3000), MillisAfterTen(14000));
    chart.SetValueAxesFixed(true);
    chart.Refresh();
    // The values reach 7.2 to 8.4 (none on an edge, where a mark would be
    // drawn whole); both warning bands show.
    chart.Plot()->yAxis->setRange(7.45, 8.25);
    chart.Refresh();
    int bands = 0;
    for (int i = 0; i < chart.Plot()->itemCount(); ++i) {
      bands +=
          qobject_cast<QCPItemRect*>(chart.Plot()->item(i)) != nullptr && chart.Plot()->item(i)->visible()
              ? 1
              : 0;
    }
    QCOMPARE(bands, 2);
    const auto svg = window.data.path() / "chart.svg";
    const auto png = window.data.path() / "chart.png";
    QCOMPARE(chart.SaveImage(Q(svg.string())), QString());
    const QSize size = chart.Plot()->size();
    QCOMPARE(QProcess::execute(renderer, {QStringLiteral("-w"), QString::number(size.width()),
                                          QStringLiteral("-h"), QString::number(size.height()),
                                          QStringLiteral("-o"), Q(png.string()), Q(svg.string())}),
             0);
    const QImage image(Q(png.string()));
    QCOMPARE(image.size(), size);
    // Half a pen's width and its smoothing may reach past the edge.
    const QRect inside = chart.Plot()->axisRect()->rect().adjusted(-2, -2, 2, 2);
    const QRect legend = chart.Plot()->legend->outerRect();
    int coloured = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor colour = image.pixelColor(x, y);
        const int spread = std::max({colour.red(), colour.green(), colour.blue()}) -
                           std::min({colour.red(), colour.green(), colour.blue()});
        if (spread < 20 || colour.alpha() < 20) {
          continue;  // white, grey or black: text, axes and grid
        }
        ++coloured;
        if (!inside.contains(x, y) && !legend.contains(x, y)) {
          ++outside;
        }
      }
    }
    QVERIFY(coloured > 1000);
    QCOMPARE(outside, 0);
  }

  // Time labels every 80 to 140 pixels at any zoom, the date under the
  // first one and wherever the day changes.
  void timeLabels_data() {
    QTest::addColumn<int>("span");  // seconds
    QTest::newRow("10 minutes") << 600;
    QTest::newRow("1.5 days") << 129600;
    QTest::newRow("6 months") << 15552000;
  }
  void timeLabels() {
    QFETCH(int, span);
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog({{0, 8.0}, {60, 8.1}}))));
    ChartWindow& chart = OpenChart(form);
    chart.resize(860, 600);
    QTest::qWait(1);
    chart.SetVisibleRange(MillisAfterTen(-span / 3), MillisAfterTen(span - span / 3));
    chart.Refresh();
    QCPAxis* axis = chart.Plot()->xAxis;
    const QVector<double> ticks = axis->tickVector();
    const QVector<QString> labels = axis->tickVectorLabels();
    QVERIFY2(ticks.size() >= 4, qPrintable(QString::number(ticks.size())));
    for (qsizetype i = 1; i < ticks.size(); ++i) {
      const double apart = axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1]);
      QVERIFY2(apart >= 79.5 && apart <= 140, qPrintable(QString::number(apart)));
    }
    QVERIFY2(labels.front().contains(QStringLiteral("2026-")), qPrintable(labels.front()));
    for (qsizetype i = 1; i < labels.size(); ++i) {
      const bool newDay =
          labels[i].contains(QStringLiteral("2026-")) || labels[i].contains(QStringLiteral("2027-"));
      const bool dayChanged = std::floor(ticks[i] / 86400000.0) != std::floor(ticks[i - 1] / 86400000.0);
      QCOMPARE(newDay, dayChanged);
    }
  }

  // Several channels: the bands of the channels chosen for them, in each
  // channel's colour and named in the legend; the legend outside the plot,
  // running averages dashed, the value axes with room around the values;
  // the window on the screen; the statistics of all seven channels
  // without scrolling at the usual size.
  void severalChannels() {
    TestWindow window({}, false,
                      "[Batt Voltage]\nwarn_high = 8.1\ncrit_high = 8.3\n[Batt Current]\nwarn_low = 50\n");
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog({{0, 7.0}, {60, 8.5}, {120, 7.5}}))));
    form.MnuChartWindow()->trigger();
    ChartWindow& chart = *form.Chart();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // The test screen is smaller than the window can be: its corner at least.
    QVERIFY(chart.screen()->availableGeometry().contains(chart.frameGeometry().topLeft()));
    chart.resize(1000, 700);
    // One channel: the plot has at least two thirds of the height.
    QTRY_VERIFY2(
        chart.Plot()->parentWidget()->height() >= 2 * chart.Tabs()->height(),
        qPrintable(
            QString("%1 over %2").arg(chart.Plot()->parentWidget()->height()).arg(chart.Tabs()->height())));
    for (const int channel : kChartChannels) {
      chart.SetChannelShown(channel, true);
      chart.SetBandsShown(channel, false);
    }
    chart.SetAverage(1, 2);
    chart.Refresh();
    QCustomPlot& plot = *chart.Plot();
    // The visible bands, by their fill's colour without its alpha.
    const auto bandColours = [&] {
      QList<QRgb> colours;
      for (int i = 0; i < plot.itemCount(); ++i) {
        const auto* band = qobject_cast<QCPItemRect*>(plot.item(i));
        if (band != nullptr && band->visible()) {
          colours << band->brush().color().rgb();
        }
      }
      return colours;
    };
    const auto legendHas = [&](const QString& name) {
      for (int i = 0; i < plot.legend->itemCount(); ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(plot.legend->item(i));
        if (item != nullptr && item->plottable()->name() == name) {
          return true;
        }
      }
      return false;
    };
    QCOMPARE(bandColours(), QList<QRgb>{});
    const QRgb voltsColour = ChannelColourOf(plot, "Batt Voltage").rgb();
    const QRgb currentColour = ChannelColourOf(plot, "Batt Current").rgb();
    QVERIFY(voltsColour != currentColour);
    chart.SetBandsShown(2, true);
    chart.Refresh();
    QCOMPARE(bandColours(), QList<QRgb>{currentColour});
    QVERIFY(legendHas("Batt Current limits") && !legendHas("Batt Voltage limits"));
    chart.SetBandsShown(1, true);
    chart.Refresh();
    QList<QRgb> both = bandColours();
    std::sort(both.begin(), both.end());
    QList<QRgb> expected{currentColour, voltsColour, voltsColour};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(both, expected);
    QVERIFY(legendHas("Batt Current limits") && legendHas("Batt Voltage limits"));
    // Behind the traces: on the grid's layer, under the graphs'.
    for (int i = 0; i < plot.itemCount(); ++i) {
      if (qobject_cast<QCPItemRect*>(plot.item(i)) != nullptr) {
        QCOMPARE(plot.item(i)->layer()->name(), QString("grid"));
      }
    }
    QVERIFY(!plot.legend->outerRect().intersects(plot.axisRect()->rect()));
    // Seven channels, an average and bands: the legend is short of room and
    // names the average "avg 2".
    bool dashed = false;
    for (int i = 0; i < plot.graphCount(); ++i) {
      dashed = dashed || (plot.graph(i)->name() == QStringLiteral("Batt Voltage avg 2") &&
                          plot.graph(i)->pen().style() == Qt::DashLine &&
                          plot.legend->hasItemWithPlottable(plot.graph(i)));
    }
    QVERIFY(dashed);
    const QPoint highest = chart.PixelOf(2, 1);
    QVERIFY2(highest.y() >= plot.axisRect()->top() + 4, qPrintable(QString::number(highest.y())));

    QTableWidget& table = *chart.StatisticsTable();
    QCOMPARE(table.rowCount(), int(kChartChannels.size()));
    QCoreApplication::processEvents();
    QVERIFY(!table.verticalScrollBar()->isVisible());
    QVERIFY(!table.horizontalScrollBar()->isVisible());
  }

  // Reopened, the window shows what it showed: channels, averages, gap,
  // style, axis, picked channel, band channels, tab and visible span; the
  // gap is read with the window closed.
  // A new axis keeps the records in view in view.
  void remembersAndKeepsTheSpan() {
    TestWindow window;
    Form1& form = *window.form;
    std::vector<std::pair<int, double>> samples;
    for (int i = 0; i < 10; ++i) {
      samples.emplace_back(i * 60, 8.0);
    }
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog(samples))));
    std::pair<double, double> span;
    {
      ChartWindow& chart = OpenChart(form);
      chart.SetChannelShown(2, true);
      chart.SetAverage(2, 5);
      chart.SetGapMinutes(3);
      chart.SetTraceStyle(ChartWindow::TraceStyle::Points);
      chart.SetPickedChannel(2);
      chart.SetBandsShown(5, false);
      chart.Tabs()->setCurrentIndex(1);
      chart.SetVisibleRange(MillisAfterTen(110), MillisAfterTen(250));  // records 3 to 5
      chart.SetAxis(TimeAxis::RecordNumber);
      span = chart.VisibleRange();
      QCOMPARE(chart.Index().X(chart.Index().LowerBound(chart.VisibleRange().first)), 3.0);
      QCOMPARE(chart.Index().X(chart.Index().UpperBound(chart.VisibleRange().second) - 1), 5.0);
      chart.close();
    }
    QTRY_VERIFY(form.Chart() == nullptr);
    QCOMPARE(ReadGapMinutes(), 3.0);
    form.MnuChartWindow()->trigger();
    ChartWindow& chart = *form.Chart();
    QCOMPARE(chart.Index().axis(), TimeAxis::RecordNumber);
    QCOMPARE(ShownChannels(chart.Choice()), (std::vector<int>{1, 2}));
    QCOMPARE(chart.Choice().average[2], 5);
    QCOMPARE(chart.Choice().gapMillis, 3 * 60000.0);
    QCOMPARE(chart.Style(), ChartWindow::TraceStyle::Points);
    QCOMPARE(chart.PickedChannel(), 2);
    QVERIFY(!chart.Choice().bands[5] && chart.Choice().bands[1]);
    QCOMPARE(chart.Tabs()->currentIndex(), 1);
    QCOMPARE(chart.VisibleRange(), span);

    WindowSettings().setValue(QStringLiteral("ChartWindow/gapMinutes"), QStringLiteral("soon"));
    QString error;
    QCOMPARE(ReadGapMinutes(&error), 10.0);
    QVERIFY2(error.contains(QStringLiteral("ChartWindow/gapMinutes \"soon\"")), qPrintable(error));
  }

  // Passes of two stations: the table of the visible ones, numbered over all
  // of them; a double click and Page Up, Page Down zoom to a pass.
  void passes() {
    TestWindow window;
    Form1& form = *window.form;
    // Three passes: 10:00 to 10:02, 11:00 to 11:01 (also heard by b.kss), 12:00.
    QVERIFY(window.Open(QStringList{
        Q(window.Log("a.kss", VoltsLog({{0, 7.5}, {60, 8.5}, {120, 8.0}, {3600, 7.0}, {7200, 8.0}}))),
        Q(window.Log("b.kss", VoltsLog({{3660, 7.25}})))}));
    ChartWindow& chart = OpenChart(form);
    QCOMPARE(chart.Passes().size(), std::size_t{3});
    chart.Tabs()->setCurrentWidget(chart.PassTable());
    chart.SetPickedChannel(1);
    QAbstractItemModel& model = *chart.PassTable()->model();
    const auto row = [&](int r) {
      QStringList cells;
      for (int column = 0; column < model.columnCount(); ++column) {
        cells << model.data(model.index(r, column)).toString();
      }
      return cells;
    };
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(row(0), (QStringList{"1", "2026-12-12 10:00:00 UTC", "2026-12-12 10:02:00 UTC", "2:00", "3",
                                  "a.kss", "7.50 V", "8.50 V"}));
    QCOMPARE(row(1), (QStringList{"2", "2026-12-12 11:00:00 UTC", "2026-12-12 11:01:00 UTC", "1:00", "2",
                                  "a.kss, b.kss", "7.00 V", "7.25 V"}));

    chart.SetVisibleRange(MillisAfterTen(3000), MillisAfterTen(7300));  // passes 2 and 3: numbers kept
    chart.Refresh();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(row(0).front(), QString("2"));

    emit chart.PassTable()->doubleClicked(model.index(1, 0));
    chart.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chart));
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(7200) - 30000, MillisAfterTen(7200) + 30000}));
    QTest::keyClick(&chart, Qt::Key_PageUp);
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(3597), MillisAfterTen(3663)}));
    QTest::keyClick(&chart, Qt::Key_PageUp);
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(-6), MillisAfterTen(126)}));
    QTest::keyClick(&chart, Qt::Key_PageDown);
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(3597), MillisAfterTen(3663)}));
    chart.UndoZoom();
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(-6), MillisAfterTen(126)}));

    chart.ShowAll();
    QTest::keyClick(&chart, Qt::Key_PageDown);  // from the whole view: the first pass
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(-6), MillisAfterTen(126)}));
    chart.ShowAll();
    QTest::keyClick(&chart, Qt::Key_PageUp);  // and the last
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(7200) - 30000, MillisAfterTen(7200) + 30000}));
    chart.ShowAll();
    const QPoint onPass = chart.PixelOf(4, 1);
    QTest::mouseDClick(chart.Plot(), Qt::LeftButton, {}, onPass);
    QVERIFY(NearRange(chart.VisibleRange(), {MillisAfterTen(3597), MillisAfterTen(3663)}));
  }

  // Images in each format; the visible records as the CSV export writes them.
  void saving() {
    TestWindow window;
    Form1& form = *window.form;
    const std::string log = window.Log("a.kss", VoltsLog({{0, 8.0}, {60, 8.1}, {120, 8.2}}));
    QVERIFY(window.Open(log));
    ChartWindow& chart = OpenChart(form);
    struct Case {
      const char* name;
      std::string start;
    };
    for (const Case& c :
         {Case{"chart.png", "\x89PNG"}, Case{"chart.svg", "<?xml"}, Case{"chart.pdf", "%PDF"}}) {
      const auto path = window.data.path() / c.name;
      QCOMPARE(chart.SaveImage(Q(path.string())), QString());
      QCOMPARE(ReadFile(path).substr(0, c.start.size()), c.start);
    }
    QVERIFY(chart.SaveImage(Q((window.data.path() / "chart.gif").string())).contains("gif"));
    // A name the user chose is never a log the chart shows.
    const std::string logBytes = ReadFile(log);
    QCOMPARE(chart.SaveImage(Q(log)), Q("it is one of the logs read (" + log + ")"));
    QCOMPARE(chart.SaveCsv(log).statusText,
             log + " could not be written: it is one of the logs read (" + log + ")");
    QCOMPARE(ReadFile(log), logBytes);

    const ExportOutcome whole = ExportCsv(log, window.store, DefaultChannelNames(), ".");
    QVERIFY(whole.written);
    const auto visible = window.data.path() / "visible.csv";
    QVERIFY(chart.SaveCsv(visible.string()).written);
    QCOMPARE(ReadFile(visible), ReadFile(whole.path));
    chart.SetVisibleRange(MillisAfterTen(30), MillisAfterTen(90));
    QVERIFY(chart.SaveCsv(visible.string()).written);
    const std::string all = ReadFile(whole.path);
    const std::size_t header = all.find('\n') + 1;
    const std::size_t second = all.find('\n', header) + 1;
    QCOMPARE(ReadFile(visible),
             all.substr(0, header) + all.substr(second, all.find('\n', second) + 1 - second));

    // "Save image...": the dialog proposes a name beside the log; a failure
    // is said below the chart until the next action.
    QString proposed;
    QTimer::singleShot(0, &chart, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      proposed = dialog->selectedFiles().value(0);
      dialog->selectFile(Q((window.data.path() / "missing" / "chart.png").string()));
      QMetaObject::invokeMethod(dialog, "accept");
    });
    chart.findChild<QPushButton*>(QStringLiteral("saveImage"))->click();
    QCOMPARE(proposed, Q((window.data.path() / "a-chart.png").string()));
    QVERIFY2(chart.MessageLabel()->text().contains("could not be saved"),
             qPrintable(chart.MessageLabel()->text()));
    chart.SetVisibleRange(MillisAfterTen(0), MillisAfterTen(60));
    QVERIFY(chart.MessageLabel()->text().isEmpty());
    QCOMPARE(chart.ProposedPath("-visible.csv"), Q((window.data.path() / "a-visible.csv").string()));
    QVERIFY(!chart.SaveImage(Q((window.data.path() / "missing" / "chart.png").string())).isEmpty());
  }

  // At the default size, four channels, a running average and two
  // channels' bands: every legend entry shows its whole text inside the
  // plot, in the window and in the saved picture (drawn from the same
  // layout).
  void legendIsNeverCut() {
    TestWindow window({}, false, "[Batt Voltage]\nwarn_high = 8.1\n[Batt Current]\nwarn_low = 50\n");
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", VoltsLog({{0, 7.0}, {60, 8.5}, {120, 7.5}}))));
    form.MnuChartWindow()->trigger();
    ChartWindow& chart = *form.Chart();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    for (const int channel : {1, 2, 3, 5}) {
      chart.SetChannelShown(channel, true);
    }
    chart.SetAverage(1, 20);
    chart.SetAverage(2, 20);
    chart.Refresh();
    QCustomPlot& plot = *chart.Plot();
    const QImage saved = [&] {
      const auto path = window.data.path() / "legend.png";
      if (!chart.SaveImage(Q(path.string())).isEmpty()) {
        return QImage();
      }
      return QImage(Q(path.string()));
    }();
    QCOMPARE(saved.size(), plot.size());
    QCOMPARE(plot.legend->itemCount(), 8);  // 4 traces, 2 averages, 2 bands
    for (int i = 0; i < plot.legend->itemCount(); ++i) {
      auto* item = qobject_cast<QCPPlottableLegendItem*>(plot.legend->item(i));
      QVERIFY(item != nullptr);
      const QString text = item->plottable()->name();
      const QRect place = item->rect();
      const int room = place.width() - plot.legend->iconSize().width() - plot.legend->iconTextPadding();
      const int needed = QFontMetrics(item->font()).horizontalAdvance(text);
      QVERIFY2(needed <= room, qPrintable(QString("\"%1\": %2 px in %3").arg(text).arg(needed).arg(room)));
      QVERIFY2(plot.rect().contains(item->outerRect()), qPrintable(text));
      QVERIFY2(!item->outerRect().intersects(plot.axisRect()->rect()), qPrintable(text));
      // The saved picture has the text's ink where the window has it.
      int ink = 0;
      for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.right() - room + 1; x <= place.right(); ++x) {
          ink += saved.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        }
      }
      QVERIFY2(ink > 0, qPrintable(text));
    }
  }

  // A chart with nothing to draw says why in the plot, without the 1970
  // axis; the note on records without time stands right under the plot.
  void emptyChartSaysSo() {
    TestWindow window;
    Form1& form = *window.form;
    form.MnuChartWindow()->trigger();
    ChartWindow& chart = *form.Chart();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.Refresh();
    QVERIFY2(chart.EmptyChartText().startsWith("No records yet"), qPrintable(chart.EmptyChartText()));
    QVERIFY(!chart.Plot()->xAxis->tickLabels());
    QVERIFY(!chart.Plot()->yAxis->tickLabels());

    QVERIFY(window.Open(window.Log("untimed.kss", VoltsLog({{-1, 8.0}, {-1, 8.1}}))));
    chart.Refresh();
    QCOMPARE(chart.EmptyChartText(),
             QString("None of the 2 records has a reception time: choose the on-board "
                     "time or the record number as the axis."));
    QCOMPARE(chart.NoteLabel()->text(), QString("2 records without reception time are not shown."));
    const QRect note(chart.NoteLabel()->mapTo(&chart, QPoint(0, 0)), chart.NoteLabel()->size());
    const QRect plotPlace(chart.Plot()->mapTo(&chart, QPoint(0, 0)), chart.Plot()->size());
    QVERIFY2(note.top() >= plotPlace.bottom() && note.top() - plotPlace.bottom() < 20,
             qPrintable(QString("%1 under %2").arg(note.top()).arg(plotPlace.bottom())));
    chart.SetAxis(TimeAxis::RecordNumber);
    chart.Refresh();
    QCOMPARE(chart.EmptyChartText(), QString());
    QVERIFY(chart.Plot()->xAxis->tickLabels());
    for (const int channel : kChartChannels) {
      chart.SetChannelShown(channel, false);
    }
    chart.Refresh();
    QCOMPARE(chart.EmptyChartText(), QString("No channel chosen: tick one on the left."));
  }

  // The hover line names only what is: cleared by a new log and an axis
  // change; in a gap it says how far the named record lies.
  void hoverStaysCurrent() {
    TestWindow window;
    Form1& form = *window.form;
    // Two passes, 10:00 to 10:02 and 11:00 to 11:02.
    QVERIFY(window.Open(window.Log(
        "week.kss", VoltsLog({{0, 8.0}, {60, 8.1}, {120, 8.2}, {3600, 7.9}, {3660, 8.0}, {3720, 8.1}}))));
    ChartWindow& chart = OpenChart(form);
    const auto hover = [&](QPoint at) {
      QMouseEvent move(QEvent::MouseMove, QPointF(at), chart.Plot()->mapToGlobal(QPointF(at)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(chart.Plot(), &move);
      return chart.HoverLabel()->text();
    };
    QVERIFY(hover(chart.PixelOf(2, 1)).startsWith("2026-12-12 10:01:00 UTC   #2"));
    // 15 minutes after the first pass's last record, in the gap.
    chart.SetVisibleRange(MillisAfterTen(-600), MillisAfterTen(4200));
    chart.Refresh();
    const int inGap =
        static_cast<int>(std::lround(chart.Plot()->xAxis->coordToPixel(MillisAfterTen(120 + 900))));
    const QPoint gapPoint(inGap, chart.PixelOf(3, 1).y());
    QVERIFY2(hover(gapPoint).startsWith("nearest record 15 min earlier   2026-12-12 10:02:00 UTC   #3"),
             qPrintable(chart.HoverLabel()->text()));
    const int beforeSecond =
        static_cast<int>(std::lround(chart.Plot()->xAxis->coordToPixel(MillisAfterTen(3600 - 1200))));
    QVERIFY2(hover({beforeSecond, gapPoint.y()}).startsWith("nearest record 20 min later   "),
             qPrintable(chart.HoverLabel()->text()));
    chart.SetAxis(TimeAxis::RecordNumber);
    QCOMPARE(chart.HoverLabel()->text(), QString());
    QVERIFY(hover(chart.PixelOf(2, 1)).startsWith("#2   Batt Voltage"));
    QVERIFY(window.Open(window.Log("other.kss", VoltsLog({{0, 7.5}}))));
    QCOMPARE(chart.HoverLabel()->text(), QString());
  }

  // Every move to a record brings the chart to it: Go to (also a pass),
  // the main window's stepping, a pass chosen in the Passes tab (which
  // moves the main window too).
  void everyMoveToARecordCentresTheChart() {
    TestWindow window;
    Form1& form = *window.form;
    // Three passes: records 1 to 3 at 10:00, 4 and 5 at 11:00, 6 at 12:00.
    QVERIFY(window.Open(window.Log(
        "a.kss", VoltsLog({{0, 7.5}, {60, 8.5}, {120, 8.0}, {3600, 7.0}, {3660, 7.2}, {7200, 8.0}}))));
    ChartWindow& chart = OpenChart(form);
    const auto shows = [&](int record) {
      const double x = chart.Index().X(*chart.Index().PositionOf(window.store, record));
      return chart.VisibleRange().first <= x && x <= chart.VisibleRange().second;
    };
    chart.SetVisibleRange(MillisAfterTen(-30), MillisAfterTen(150));
    QCOMPARE(form.GoToRecordOrTime("pass 3"), QString());
    QCOMPARE(form.HScroll1()->value(), 6);
    QVERIFY(shows(6) && !shows(1));
    QCOMPARE(form.GoToRecordOrTime("4"), QString());
    QVERIFY(shows(4) && !shows(6));
    form.HScroll1()->setValue(1);
    QVERIFY(shows(1) && !shows(4));
    const auto width = chart.VisibleRange().second - chart.VisibleRange().first;
    QVERIFY(std::abs(width - MillisAfterTen(150) + MillisAfterTen(-30)) < 1);
    // Stepping within the view leaves it where it is.
    const auto before = chart.VisibleRange();
    form.HScroll1()->setValue(2);
    QCOMPARE(chart.VisibleRange(), before);
    chart.Tabs()->setCurrentWidget(chart.PassTable());
    chart.ShowAll();
    chart.Refresh();
    emit chart.PassTable()->doubleClicked(chart.PassTable()->model()->index(1, 0));
    QCOMPARE(form.HScroll1()->value(), 4);
    QVERIFY(shows(4) && shows(5) && !shows(6));
  }

  // A first open goes beside the main window where the screen has room,
  // else below it, and always wholly on the screen.
  void placementBesideTheMainWindow_data() {
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("placed");
    const QRect wide(0, 0, 1920, 1080);
    QTest::newRow("right of it") << QRect(10, 10, 700, 500) << QSize(1000, 700) << wide
                                 << QRect(710, 10, 1000, 700);
    QTest::newRow("left of it") << QRect(1100, 10, 700, 500) << QSize(1000, 700) << wide
                                << QRect(100, 10, 1000, 700);
    QTest::newRow("below, moved up onto the screen") << QRect(400, 10, 700, 300) << QSize(1000, 700)
                                                     << QRect(0, 0, 1366, 768) << QRect(366, 68, 1000, 700);
    QTest::newRow("below") << QRect(400, 10, 700, 300) << QSize(900, 400) << QRect(0, 0, 1366, 768)
                           << QRect(400, 310, 900, 400);
    QTest::newRow("larger than the screen: shrunk to it")
        << QRect(0, 0, 700, 500) << QSize(1000, 700) << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600);
    QTest::newRow("a screen not at the origin") << QRect(1930, 40, 600, 400) << QSize(900, 600)
                                                << QRect(1920, 30, 1600, 1000) << QRect(2530, 40, 900, 600);
  }
  void placementBesideTheMainWindow() {
    QFETCH(QRect, main);
    QFETCH(QSize, size);
    QFETCH(QRect, screen);
    QFETCH(QRect, placed);
    const QRect shown = PlaceBeside(main, size, screen);
    QCOMPARE(shown, placed);
    QVERIFY(screen.contains(shown));
  }

  // The main window's record chart marks the record on view; its "B" box
  // says what it does and shows its caption whole.
  void recordChartMarksTheRecordOnView() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", CountingLog(40))));
    MSChart& chart = *form.MSChart1();
    std::optional<int> previous;
    for (const int record : {1, 20, 40}) {
      form.HScroll1()->setValue(record);
      QCOMPARE(chart.MarkedRow(), record);
      chart.grab();
      QVERIFY(chart.MarkerX().has_value());
      QVERIFY(!previous || *chart.MarkerX() > *previous);
      previous = chart.MarkerX();
    }
    QCheckBox& box = *form.Check1();
    QCOMPARE(box.toolTip(), QString("bars or a line"));
    const int needed = box.style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                       box.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) +
                       box.fontMetrics().horizontalAdvance(box.text());
    QVERIFY2(box.width() >= needed, qPrintable(QString("%1 < %2").arg(box.width()).arg(needed)));
    // Still flush with the chart's right edge, inside the frame.
    QCOMPARE(box.geometry().right(), chart.geometry().right());
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(ChartWindow, vornel::testing::ChartWindowTest)

#include "chart_window_test.moc"
