/*
 * Exercises the main window through TestWindow, which writes any conf.ini into a fresh program
 * folder, shows the form on the offscreen screen and hands it a FakeDialog and FakeMessages in
 * place of real dialogs and boxes. StartupTest covers what the window reads and shows when it
 * starts: the settings file, captions, fixed layout, menus, the canvas, and logs given on the
 * command line or dropped. InfoWindowTest checks that "Info" keeps one modeless window and that
 * "Exit" closes it too. PixelTest grabs the drawn window to check a shortened status path and the
 * field colours. Each test builds its own window, so no state carries over between them.
 */
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <filesystem>

#include "ui/main_window/info.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// How the window starts: its settings file, texts, geometry, menus, and files handed to it before
// or after it is shown.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  // conf.ini beside the program decides the capture button and folder.
  void settingsFile_data() {
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("buttonShown");
    QTest::addColumn<QString>("imagePath");  // empty: the program folder
    QTest::newRow("no settings file") << false << "" << true << "";
    // A line starting with "#" is a comment, so the button keeps its default of shown.
    QTest::newRow("comments only") << true << "# SCREENSHOT=NO\r\n\r\n" << true << "";
    QTest::newRow("button hidden") << true << "SCREENSHOT=NO\r\n" << false << "";
    QTest::newRow("button shown, lower case") << true << "screenshot = yes\n" << true << "";
    // The expected folder gains a trailing "/" that the file's value lacks.
    QTest::newRow("capture folder, case kept") << true << "IMAGE_PATH=/srv/Captures\r\n"
                                               << true << "/srv/Captures/";
  }
  void settingsFile() {
    QFETCH(bool, withFile);
    QFETCH(QString, text);
    QFETCH(bool, buttonShown);
    QFETCH(QString, imagePath);
    // With withFile false and an empty text no conf.ini is written at all; every other row writes
    // the text as the file.
    TestWindow window(text.toStdString(), withFile);
    const Form1& form = *window.form;
    QCOMPARE(form.Command1()->isVisible(), buttonShown);
    // The program folder is expected with "/" appended, matching the form of the configured case.
    const std::string expected =
        imagePath.isEmpty() ? window.program.path().string() + "/" : imagePath.toStdString();
    QCOMPARE(form.ImagePath(), expected);
  }

  void captionsAndLayout() {
    TestWindow window;
    Form1& form = *window.form;
    // The three trailing spaces are part of the expected title.
    QCOMPARE(form.windowTitle(), QString("VORNEL Telemetry Beacon Decoder (QR7XJ)   "));
    QCOMPARE(form.centralWidget()->size(), QSize(689, 434));
    // Equal minimum and maximum sizes plus no maximize button mean the window cannot be resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

    const QStringList names{"SU Mode",        "Batt Voltage",    "Batt Current", "3V3 Bus Current",
                            "5V Bus Current", "TRX Temperature", "NULL",         "Battery Temperature"};
    const QStringList units{"", "V", "mA", "mA", "mA", "C", "", "C"};
    // names and units are indexed by i, so both must hold at least kChannelCount entries.
    for (int i = 0; i < kChannelCount; ++i) {
      const auto index = static_cast<std::size_t>(i);
      QCOMPARE(form.Option1(index)->text(), names[i]);
      if (i == 0) {
        // Channel 0 has no unit label at all, not an empty one.
        QCOMPARE(form.Label2(index), nullptr);
      } else {
        QCOMPARE(form.Label2(index)->text(), units[i]);
      }
      // Only channel 6 lies outside the visible area.
      QCOMPARE(form.Option1(index)->isVisible(), i != 6);
      QCOMPARE(form.Text1(index)->isVisible(), i != 6);
      QVERIFY(form.Text1(index)->isReadOnly());
    }
    QCOMPARE(form.Frame2()->title(), QString("Beacon"));
    QCOMPARE(form.Label4()->text(), QString("OBC Time"));
    QCOMPARE(form.Label5()->text(), QString("RX Time"));
    QVERIFY(form.Label5()->toolTip().contains("UTC"));
    QVERIFY(form.Label6()->toolTip().contains("UTC"));
    QCOMPARE(form.Check1()->text(), QString("B"));
    QCOMPARE(form.Command1()->text(), QString("S"));
    QCOMPARE(form.MSChart1()->toolTip(), QString("graphical value"));
    QCOMPARE(form.Text4()->text(), QString());
    QCOMPARE(form.Text2()->text(), QString());
    // The channel grid: 3V3 Bus Current below SU Mode, its value field
    // 1920 twips (128 pixels) to the right of its button.
    QCOMPARE(form.Option1(3)->geometry().topLeft(), QPoint(8, 40));
    QCOMPARE(form.Text1(3)->geometry().left() - form.Option1(3)->geometry().left(), 128);
    // The scroll bar's place and size are checked to the pixel.
    QCOMPARE(form.HScroll1()->geometry(), QRect(592, 400, 89, 25));

    // The menus as shown, access keys aside.
    QCOMPARE(ShownText(form.MnuFile()->title()), QString("File"));
    QCOMPARE(ShownText(form.MenuFileOpen()->text()), QString("Open Kissfile"));
    QCOMPARE(ShownText(form.MenuFileExit()->text()), QString("Exit"));
    QCOMPARE(ShownText(form.MnuSettings()->title()), QString("TLM File"));
    QCOMPARE(ShownText(form.WriteCSVFile()->text()), QString("Write CSV File"));
    QCOMPARE(ShownText(form.WriteTLMFile()->text()), QString("Write TLM File"));
    QCOMPARE(ShownText(form.MnuInfo()->text()), QString("Info"));
    QStringList fileMenu;
    for (const QAction* action : form.MnuFile()->actions()) {
      fileMenu << (action->isSeparator() ? QString("-") : ShownText(action->text()));
    }
    // Separators appear as "-", so the list checks both the order of commands and where the groups
    // break.
    QCOMPARE(fileMenu, (QStringList{"Open Kissfile", "Open Serverlog", "Add Kissfile...", "-",
                                    "Go to record or time...", "-", "Drop duplicate beacons",
                                    "Duplicate window", "-", "Exit"}));
    // The chart window's menu and the TNC menu come after the window's own.
    QCOMPARE(form.menuBar()->actions(),
             (QList<QAction*>{form.MnuFile()->menuAction(), form.MnuSettings()->menuAction(), form.MnuInfo(),
                              form.MnuView()->menuAction(), form.MnuTnc()->menuAction()}));
    QCOMPARE(ShownText(form.MnuView()->title()), QString("View"));
    QStringList viewMenu;
    for (const QAction* action : form.MnuView()->actions()) {
      viewMenu << (action->isSeparator() ? QString("-") : ShownText(action->text()));
    }
    QCOMPARE(viewMenu, (QStringList{"Chart window", "Reload limits", "-", "Alarms", "Alarm notifications",
                                    "Alarm sound"}));
    // These compare the action objects themselves, not only their texts.
    QCOMPARE(form.MnuView()->actions().first(), form.MnuChartWindow());
    QCOMPARE(form.MnuView()->actions().at(1), form.MnuReloadLimits());
    QCOMPARE(ShownText(form.MnuTnc()->title()), QString("TNC"));
  }

  void canvasCoversTheClientAreaAfterMinimizeAndRestore() {
    TestWindow window;
    Form1& form = *window.form;
    // The client area starts at the central widget's origin and has its full size.
    const QRect client(QPoint(0, 0), form.centralWidget()->size());
    QCOMPARE(form.Picture2().geometry, client);
    // The canvas is expected to cover the client area from the start while still hidden.
    QVERIFY(!form.Picture2().visible);
    form.showMinimized();
    form.showNormal();
    // QTRY waits because the resize after a restore arrives through queued events.
    QTRY_COMPARE(form.Picture2().geometry, client);
  }

  // Paths on the command line and dropped files open as one selection.
  void commandLineAndDroppedFiles() {
    TestWindow window;
    Form1& form = *window.form;
    const std::string a = window.Log("a.kss", CountingLog(2));
    const std::string b = window.Log("b.kss", CountingLog(1));
    const QString savedFolder = QDir::currentPath();
    // Relative names resolve against the data folder only while it is current; it is restored
    // right after the call, so the paths must be resolved within OpenLogFiles.
    QDir::setCurrent(Q(window.data.path().string()));
    form.OpenLogFiles({"b.kss", "a.kss"});
    QDir::setCurrent(savedFolder);
    QVERIFY(window.WaitForBatch());
    // Given as b, a, the selection is kept as full paths in sorted order, so the last file, and
    // the current one, is b.
    QCOMPARE(form.List3(), (std::vector<std::string>{a, b}));
    QCOMPARE(form.CurrentFile(), b);
    // Two records from a.kss plus one from b.kss.
    QCOMPARE(form.Store().RecordCount(), 3);
    // Paths given directly never ask the file dialog.
    QCOMPARE(window.dialog.calls, 0);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(a))});
    // The drag must be accepted on entry, or the drop that follows would not be delivered to the
    // window.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.centralWidget(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.centralWidget(), &drop);
    // A drop opens its files later, hence the wait; the drop replaces the records with a.kss's
    // two.
    QTRY_COMPARE(form.CurrentFile(), a);
    QVERIFY(window.WaitForBatch());
    QCOMPARE(form.Store().RecordCount(), 2);
  }

  // A log given before the window is on screen (the command line) is
  // opened once it is: its "Open Error" box stands over the window.
  void logsGivenBeforeTheWindowShowsOpenAfterIt() {
    // The parts are built by hand rather than through TestWindow so that the form is not shown
    // yet.
    RecordStore store;
    FakeDialog dialog;
    FakeMessages messages;
    TempFolder program;
    TempFolder data;
    Form1 form(store, dialog, messages, Q(program.path().string()));
    const std::string log = data / "a.kss";
    WriteFile(log, CountingLog(2));
    const std::string missing = data / "b-missing.kss";
    // One readable log and one that does not exist, so the batch has to report an error.
    form.OpenLogFiles({Q(log), Q(missing)});
    // Whatever was queued has run: nothing opened before the window shows.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!form.BatchRunning());
    QCOMPARE(store.RecordCount(), 0);
    QVERIFY(messages.boxes.empty());

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Only the missing file raises a box.
    QTRY_COMPARE(messages.boxes.size(), std::size_t{1});
    QCOMPARE(messages.boxes[0].title, QString("Open Error"));
    QCOMPARE(messages.boxes[0].parent, &form);
    // The box came while its parent was visible and exposed, so it stands over the shown window.
    QVERIFY(messages.boxes[0].parentOnScreen);
    QTRY_VERIFY(!form.BatchRunning());
    // The failed file does not stop the readable one from loading its two records.
    QCOMPARE(form.Store().RecordCount(), 2);
  }
};

// The Info window opened from the menu: one at a time, modeless and unparented, and gone again on
// close.
class InfoWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void oneModelessInstance() {
    TestWindow window;
    Form1& form = *window.form;
    form.MnuInfo()->trigger();
    // A QPointer turns null once the window is deleted, which the close check below relies on.
    QPointer<Info> first = form.InfoWindow();
    QVERIFY(first != nullptr);
    form.MnuInfo()->trigger();
    QCOMPARE(form.InfoWindow(), first.data());
    int infoWindows = 0;
    // Counting Info windows among all top-level widgets shows that a second trigger reused the
    // first rather than making another.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      infoWindows += qobject_cast<Info*>(widget) != nullptr ? 1 : 0;
    }
    QCOMPARE(infoWindows, 1);
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QCOMPARE(first->parentWidget(), nullptr);
    QCOMPARE(first->windowTitle(), QString("Info"));
    QCOMPARE(first->Label1->text(), QString("VORNEL Telemetry Decoder"));
    QCOMPARE(first->Label2->text(), QString("Version 0.1    (16 April 2018)"));
    const QString disclaimer = first->Label11->text();
    // The disclaimer's exact length guards the middle of the text, which the start and end checks
    // leave unchecked.
    QCOMPARE(disclaimer.size(), 485);
    QVERIFY(disclaimer.startsWith("THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS"));
    QVERIFY(
        disclaimer.endsWith("ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE."));

    // Closing unloads it; the next "Info" loads it again with the same texts.
    first->close();
    // The deletion may happen after close() returns, so the test waits for the pointer to clear.
    QTRY_VERIFY(first.isNull());
    form.MnuInfo()->trigger();
    QVERIFY(form.InfoWindow() != nullptr);
    QCOMPARE(form.InfoWindow()->Label2->text(), QString("Version 0.1    (16 April 2018)"));
  }

  void exitClosesBothWindows() {
    TestWindow window;
    Form1& form = *window.form;
    form.MnuInfo()->trigger();
    QPointer<Info> info = form.InfoWindow();
    form.MenuFileExit()->trigger();
    QVERIFY(!form.isVisible());
    // Either outcome counts: the Info window deleted, or still there but hidden.
    QTRY_VERIFY(info.isNull() || !info->isVisible());
  }
};

// Checks made on the window as drawn, from widget grabs.
class PixelTest : public QObject {
  Q_OBJECT

 private slots:
  // A status text longer than its line is drawn with its path shortened
  // from the front ("…/" and the file name, whose end goes only because the
  // name alone is longer than the line); the text and its tooltip stay whole.
  void longStatusTextShortensItsPathFromTheFront() {
    TestWindow window;
    // Grabs only show real drawing once the window is exposed.
    QVERIFY(window.exposed);
    Form1& form = *window.form;
    // A 120-character folder and a 120-character file name make the path longer than the status
    // line.
    const std::filesystem::path folder = window.data.path() / std::string(120, 'd');
    std::filesystem::create_directory(folder);
    const std::string path = (folder / (std::string(120, 'e') + ".kss")).string();
    WriteFile(path, CountingLog(1));
    QVERIFY(window.Open(path));
    QCOMPARE(form.Text4()->text(), Q(path));

    const QImage shown = form.Text4()->grab().toImage();
    // A frameless line edit with the status line's font, palette and size serves as the reference
    // drawing of how the start should look.
    QLineEdit start;
    start.setFrame(false);
    start.setFont(form.Text4()->font());
    start.setPalette(form.Text4()->palette());
    start.resize(form.Text4()->size());
    const QString drawn = QString(QChar(0x2026)) + "/" + QString(120, u'e');
    // The reference shows the ellipsis, "/" and ten "e"s.
    start.setText(drawn.left(12));
    const QImage expected = start.grab().toImage();
    // Only the columns up to the first eleven characters plus 2 pixels are compared, so the
    // twelfth character, which may be drawn differently where the text is cut, stays out of the
    // check.
    const int columns = 2 + QFontMetrics(start.font()).horizontalAdvance(drawn.left(11));
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < columns; ++x) {
        QVERIFY2(shown.pixelColor(x, y) == expected.pixelColor(x, y),
                 qPrintable(QString("%1,%2").arg(x).arg(y)));
      }
    }
    // The tooltip keeps the whole path even though the drawing is shortened.
    QCOMPARE(form.Text4()->toolTip(), Q(path));
  }

  // The window's background and the value fields' colours as drawn.
  void backgroundAndHighlight() {
    TestWindow window;
    QVERIFY(window.exposed);
    Form1& form = *window.form;
    const QColor background(240, 240, 240);
    // Samples a field's inside 3 pixels left of its right edge, at its vertical centre, in the
    // central widget's coordinates.
    auto interior = [&](const QImage& image, const QWidget* field) {
      const QRect place(field->mapTo(form.centralWidget(), QPoint(0, 0)), field->size());
      return image.pixelColor(place.right() - 3, place.center().y());
    };

    QImage shot = form.centralWidget()->grab().toImage();
    QCOMPARE(shot.pixelColor(2, 2), background);
    QCOMPARE(shot.pixelColor(686, 430), background);
    // Before any log is open, a value field shows the window's grey.
    QCOMPARE(interior(shot, form.Text1(3)), background);

    QVERIFY(window.Open(window.Log("a.kss", CountingLog(3))));
    // Choosing channel 1 highlights its field light yellow; the other fields turn white once
    // records are shown.
    QTest::mouseClick(form.Option1(1), Qt::LeftButton);
    shot = form.centralWidget()->grab().toImage();
    QCOMPARE(shot.pixelColor(2, 2), background);
    QCOMPARE(interior(shot, form.Text1(1)), QColor(255, 255, 192));
    QCOMPARE(interior(shot, form.Text1(3)), QColor(255, 255, 255));
    QCOMPARE(interior(shot, form.Text1(0)), QColor(255, 255, 255));
    // The route is drawn in dark blue.
    const QRect route(form.Label1()->geometry());
    bool darkBlue = false;
    // Scans Label1's rectangle in the grab and stops at the first dark blue pixel found.
    for (int y = route.top(); y <= route.bottom() && !darkBlue; ++y) {
      for (int x = route.left(); x <= route.right() && !darkBlue; ++x) {
        darkBlue = shot.pixelColor(x, y) == QColor(0, 0, 192);
      }
    }
    QVERIFY(darkBlue);
  }
};

}  // namespace
}  // namespace vornel::testing

// Each test class is registered as its own suite under the name given.
VORNEL_UI_SUITE(Startup, vornel::testing::StartupTest)
VORNEL_UI_SUITE(InfoWindow, vornel::testing::InfoWindowTest)
VORNEL_UI_SUITE(Pixels, vornel::testing::PixelTest)

#include "window_test.moc"
