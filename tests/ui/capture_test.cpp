/*
 * Tests the main window's capture button, which saves the client area as a bitmap named after the
 * open log and then turns it into a PNG. Each test points PATH either at a folder holding a fake
 * nconvert script or at an empty folder, so the converter is either found or not. The fake script
 * writes its arguments to the file named by NCONVERT_LOG, which lets a test read back exactly how
 * the converter was started. `init` prepares the tools folder and the log path before each test,
 * and `cleanup` restores PATH afterwards. The pictures are checked pixel by pixel against the live
 * widgets.
 */
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "ui/record_chart/ms_chart.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// A converter stand-in that writes its arguments, one a line, to
// $NCONVERT_LOG.
constexpr const char* kFakeConverter =
    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$NCONVERT_LOG.part\" && mv \"$NCONVERT_LOG.part\" "
    "\"$NCONVERT_LOG\"\n";

// Gives the control's rectangle in central-widget coordinates. The saved image is exactly the
// central widget's size, so this rectangle also locates the control's pixels in the picture.
QRect InClient(const Form1& form, const QWidget* control) {
  return {control->mapTo(form.centralWidget(), QPoint(0, 0)), control->size()};
}

class CaptureTest : public QObject {
  Q_OBJECT

 private slots:
  // The tools folder outlives single tests, so the log left by an earlier converter run is removed
  // here. Otherwise a later test's wait for the log would be satisfied at once.
  void init() {
    savedPath_ = qgetenv("PATH");
    std::filesystem::create_directory(tools_.path() / "bin");
    WriteFile(tools_.path() / "bin" / "nconvert", kFakeConverter);
    // owner_all makes the script executable, so a PATH lookup can start it.
    std::filesystem::permissions(tools_.path() / "bin" / "nconvert", std::filesystem::perms::owner_all);
    std::filesystem::create_directory(tools_.path() / "empty");
    converterLog_ = tools_ / "arguments.txt";
    std::filesystem::remove(converterLog_);
    qputenv("NCONVERT_LOG", QByteArray::fromStdString(converterLog_));
  }
  // Each test replaces PATH, so the saved value must be restored before the next test builds on
  // it.
  void cleanup() { qputenv("PATH", savedPath_); }

  void savesTheClientAreaAndStartsTheConverter() {
    // Puts the fake converter ahead of anything on the real PATH.
    qputenv("PATH", QByteArray::fromStdString((tools_.path() / "bin").string()) + ":" + savedPath_);
    TempFolder captures;
    // The space in the folder name checks that the bitmap path reaches the converter as one
    // argument: the script prints one argument per line.
    const std::string folder = (captures.path() / "caps dir").string() + "/";
    std::filesystem::create_directory(folder);
    TestWindow window("IMAGE_PATH=" + folder + "\r\n");
    QVERIFY(window.exposed);
    Form1& form = *window.form;
    // Only the last extension of "beacon.2018.kss" is replaced, so the pictures are named
    // beacon.2018.bmp and beacon.2018.png.
    window.Open(window.Log("beacon.2018.kss", CountingLog(30)));

    QTest::mouseClick(form.Command1(), Qt::LeftButton);

    const std::string bitmap = folder + "beacon.2018.bmp";
    // The status already names the PNG, although the converter runs on its own and has not yet
    // finished.
    QCOMPARE(form.Text4()->text(), Q(folder + "beacon.2018.png converted and saved"));
    // The box and the button are left out of the picture but must be shown again after the
    // capture.
    QVERIFY(form.Check1()->isVisible());
    QVERIFY(form.Command1()->isVisible());

    const QImage image(Q(bitmap), "BMP");
    QCOMPARE(image.size(), form.centralWidget()->size());
    QCOMPARE(image.size(), QSize(689, 434));
    // Where the button stands the picture shows the plain window.
    const QRect button = InClient(form, form.Command1());
    // The button's area is painted 240,240,240, the same colour passed to the converter as
    // -transpcolor.
    for (int y = button.top(); y <= button.bottom(); ++y) {
      for (int x = button.left(); x <= button.right(); ++x) {
        QCOMPARE(image.pixelColor(x, y), QColor(240, 240, 240));
      }
    }
    // Where the "B" box stands it shows the chart beneath it.
    const QImage chart = form.MSChart1()->grab().toImage();
    const QRect box = InClient(form, form.Check1());
    const QPoint chartAt = InClient(form, form.MSChart1()).topLeft();
    const QImage shown = form.centralWidget()->grab().toImage();
    bool boxVisibleInWindow = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        QCOMPARE(image.pixelColor(x, y), chart.pixelColor(QPoint(x, y) - chartAt));
        // This guards the check above: if the box did not differ from the chart in the live
        // window, the comparison could pass without the box ever having been hidden.
        boxVisibleInWindow = boxVisibleInWindow || shown.pixelColor(x, y) != image.pixelColor(x, y);
      }
    }
    QVERIFY(boxVisibleInWindow);

    // The script writes to a .part file and then renames it, so the log appears only once it is
    // complete. The wait covers the converter starting late.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(converterLog_), 10000);
    const QStringList arguments = Q(ReadFile(converterLog_)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(arguments, (QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256",
                                     "-quiet", "-D", Q(bitmap)}));
    QVERIFY(window.messages.boxes.empty());
    // The converter writes the PNG, not the window.
    QVERIFY(!std::filesystem::exists(folder + "beacon.2018.png"));
  }

  // Hiding the pressed button moves neither focus nor selection: the
  // status line is not shown selected in the picture, and focus stays on
  // the button.
  void captureLeavesFocusAndSelection() {
    // An empty PATH hides every converter, so the window falls back to writing the PNG itself.
    qputenv("PATH", QByteArray::fromStdString((tools_.path() / "empty").string()));
    TempFolder captures;
    const std::string folder = captures.path().string() + "/";
    TestWindow window("IMAGE_PATH=" + folder + "\r\n");
    Form1& form = *window.form;
    // Focus can only be checked once the window is active.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    window.Open(window.Log("BEACON.KSS", CountingLog(3)));
    form.Command1()->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(form.Command1(), Qt::LeftButton);

    const QImage image(Q(folder + "BEACON.bmp"), "BMP");
    QVERIFY(!image.isNull());
    const QColor highlight = form.Text4()->palette().color(QPalette::Highlight);
    const QRect status = InClient(form, form.Text4());
    for (int y = status.top(); y <= status.bottom(); ++y) {
      for (int x = status.left(); x <= status.right(); ++x) {
        QVERIFY2(image.pixelColor(x, y) != highlight,
                 qPrintable(QString("highlight at %1,%2").arg(x).arg(y)));
      }
    }
    QCOMPARE(QApplication::focusWidget(), form.Command1());
    QVERIFY(!form.Text4()->hasSelectedText());
  }

  // Without the converter the window writes the PNG itself; the bitmap stays.
  void withoutConverterThePngIsWrittenHere() {
    qputenv("PATH", QByteArray::fromStdString((tools_.path() / "empty").string()));
    TempFolder captures;
    const std::string folder = captures.path().string() + "/";
    TestWindow window("IMAGE_PATH=" + folder + "\r\n");
    Form1& form = *window.form;
    window.Open(window.Log("BEACON.KSS", CountingLog(3)));
    QTest::mouseClick(form.Command1(), Qt::LeftButton);

    QVERIFY(window.messages.boxes.empty());
    QCOMPARE(form.Text4()->text(), Q(folder + "BEACON.png converted and saved"));
    const QImage bitmap(Q(folder + "BEACON.bmp"), "BMP");
    const QImage picture(Q(folder + "BEACON.png"), "PNG");
    QVERIFY(!bitmap.isNull());
    // Both images are converted to RGB32 because a PNG can be read back in a different pixel
    // format than the bitmap. The contents must still match.
    QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), bitmap.convertToFormat(QImage::Format_RGB32));
    QVERIFY(form.Check1()->isVisible());
    QVERIFY(form.Command1()->isVisible());
  }

  // Where the PNG cannot be written either, the box tells of the converter
  // and the bitmap stays.
  void withoutConverterAndAnUnwritablePngTheBoxComes() {
    qputenv("PATH", QByteArray::fromStdString((tools_.path() / "empty").string()));
    TempFolder captures;
    const std::string folder = captures.path().string() + "/";
    // A folder holding the PNG's name makes the window's own PNG write fail, which forces the
    // error path.
    std::filesystem::create_directory(folder + "BEACON.png");  // no file can take its name
    TestWindow window("IMAGE_PATH=" + folder + "\r\n");
    Form1& form = *window.form;
    window.Open(window.Log("BEACON.KSS", CountingLog(3)));
    QTest::mouseClick(form.Command1(), Qt::LeftButton);

    // Exactly one message box is expected: it is an information box with the title "Error".
    QCOMPARE(window.messages.boxes.size(), std::size_t{1});
    QCOMPARE(window.messages.boxes[0].text, QString("nconvert.exe not found"));
    QCOMPARE(window.messages.boxes[0].title, QString("Error"));
    QCOMPARE(window.messages.boxes[0].icon, QMessageBox::Information);
    // Only the bitmap is reported as saved.
    QCOMPARE(form.Text4()->text(), Q(folder + "BEACON.bmp saved"));
    QVERIFY(std::filesystem::is_regular_file(folder + "BEACON.bmp"));
    QVERIFY(std::filesystem::is_directory(folder + "BEACON.png"));
    QVERIFY(form.Check1()->isVisible());
    QVERIFY(form.Command1()->isVisible());
  }

  // The pictures are named after the log, but never over a log, nor over a
  // file that is no picture of that format: both get "-records" then.
  // Earlier captures are replaced.
  void neverOverALogNorAFileOfAnotherKind() {
    qputenv("PATH", QByteArray::fromStdString((tools_.path() / "empty").string()));
    TempFolder captures;  // the logs lie in the picture folder
    const std::string folder = captures.path().string() + "/";
    TestWindow window("IMAGE_PATH=" + folder + "\r\n");
    Form1& form = *window.form;
    const std::string log = CountingLog(3);
    const std::string notes = "notes, not a picture\n";
    WriteFile(folder + "shot.bmp", log);
    WriteFile(folder + "notes.kss", log);
    WriteFile(folder + "notes.png", notes);
    // notes.kss is opened twice; the second capture must replace the "-records" pictures of the
    // first instead of adding new ones. shot.bmp holds a log, and notes.png is no PNG, so both
    // stems get "-records".
    for (const auto& [name, stem] :
         {std::pair{"shot.bmp", "shot-records"}, std::pair{"notes.kss", "notes-records"},
          std::pair{"notes.kss", "notes-records"}}) {
      window.Open(folder + name);
      QTest::mouseClick(form.Command1(), Qt::LeftButton);
      QCOMPARE(form.Text4()->text(), Q(folder + stem + ".png converted and saved"));
      QVERIFY(!QImage(Q(folder + stem + ".bmp"), "BMP").isNull());
      QVERIFY(!QImage(Q(folder + stem + ".png"), "PNG").isNull());
    }
    QCOMPARE(ReadFile(folder + "shot.bmp"), log);
    QCOMPARE(ReadFile(folder + "notes.png"), notes);
    // The folder listing shows that no original was overwritten and no extra file was left.
    QCOMPARE(FilesIn(captures.path()),
             (std::vector<std::string>{"notes-records.bmp", "notes-records.png", "notes.kss", "notes.png",
                                       "shot-records.bmp", "shot-records.png", "shot.bmp"}));
  }

  // With no log opened, nothing is captured, even though a converter is on PATH.
  void withoutALogNothingIsSaved() {
    qputenv("PATH", QByteArray::fromStdString((tools_.path() / "bin").string()) + ":" + savedPath_);
    TempFolder captures;
    TestWindow window("IMAGE_PATH=" + captures.path().string() + "/\r\n");
    QTest::mouseClick(window.form->Command1(), Qt::LeftButton);
    QCOMPARE(window.form->Text4()->text(), QString("no input file"));
    QVERIFY(std::filesystem::is_empty(captures.path()));
    QVERIFY(window.form->Command1()->isVisible());
    QVERIFY(window.form->Check1()->isVisible());
    // The pause gives a wrongly started converter time to write its log before the absence is
    // checked.
    QTest::qWait(100);
    QVERIFY(!std::filesystem::exists(converterLog_));
  }

  void aBitmapThatCannotBeSavedIsReported() {
    qputenv("PATH", QByteArray::fromStdString((tools_.path() / "bin").string()) + ":" + savedPath_);
    TempFolder captures;
    // The "missing" subfolder is never created, so writing the bitmap fails.
    const std::string folder = captures.path().string() + "/missing/";
    TestWindow window("IMAGE_PATH=" + folder + "\r\n");
    Form1& form = *window.form;
    window.Open(window.Log("a.kss", CountingLog(3)));
    QTest::mouseClick(form.Command1(), Qt::LeftButton);

    const QString status = form.Text4()->text();
    const QString prefix = Q(folder + "a.bmp could not be saved: ");
    // After the fixed prefix, the status must also carry a reason.
    QVERIFY2(status.startsWith(prefix) && status.size() > prefix.size(), qPrintable(status));
    QVERIFY(form.Check1()->isVisible());
    QVERIFY(form.Command1()->isVisible());
    QVERIFY(window.messages.boxes.empty());
    QTest::qWait(100);
    QVERIFY(!std::filesystem::exists(converterLog_));
  }

 private:
  // Holds the fake converter's bin folder, the empty folder and the converter's argument log.
  TempFolder tools_;
  // Path of the argument log, handed to the script through NCONVERT_LOG.
  std::string converterLog_;
  // PATH as it was before the test, read in `init` and restored in `cleanup`.
  QByteArray savedPath_;
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(Capture, vornel::testing::CaptureTest)

#include "capture_test.moc"
