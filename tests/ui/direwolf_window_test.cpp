// The window against a real Dire Wolf, as an operator runs it: connect, a
// pass heard, the TNC gone and back, the window closed.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>

#include "ui/live_link/link_status_window.hpp"
#include "ui/live_link/tnc_menu.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"
#ifdef Q_OS_UNIX
#include "live/direwolf_support.hpp"
#endif

namespace vornel::testing {
namespace {

class DireWolfWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void liveSessionAgainstDireWolf() {
#ifndef Q_OS_UNIX
    QSKIP("Dire Wolf is fed through a FIFO: POSIX only");
#else
    if (!direwolf::Installed()) {
      QSKIP("direwolf is not installed (deps/debian-packages.txt)");
    }
    constexpr int kWait = direwolf::kWaitMillis;
    TestWindow window;
    Form1& form = *window.form;
    const quint16 port = direwolf::FreePort();
    QVERIFY(port != 0);
    const TempFolder tnc;
    auto direWolf = std::make_unique<direwolf::DireWolf>(tnc.path(), port);
    QVERIFY2(direWolf->Problem().empty(), direWolf->Problem().c_str());

    TncChoice choice;
    choice.port = port;
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    form.TncCommands().Connect(choice);
    QVERIFY(direWolf->WaitForClients(1));
    form.MnuChartWindow()->trigger();
    const QPointer<ChartWindow> chart = form.Chart();

    // A pass: the label counts the beacons, the navigator stands on the
    // newest with its thumb at the right.
    direWolf->FeedBeacons(direwolf::Beacons(100, 3));
    QVERIFY2(direWolf->Problem().empty(), direWolf->Problem().c_str());
    QTRY_COMPARE_WITH_TIMEOUT(window.store.RecordCount(), 3, kWait);
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 3 beacons"));
    QCOMPARE(form.HScroll1()->maximum(), 3);
    QCOMPARE(form.HScroll1()->value(), 3);
    QCOMPARE(form.Text2()->text(), QString("#3 / 3"));

    // The TNC goes away: lost, counting down; the status window says why.
    direWolf.reset();
    QTRY_VERIFY_WITH_TIMEOUT(form.LinkState()->text().startsWith("TNC: lost, retrying in "), kWait);
    form.TncStatus()->trigger();
    const QPointer<LinkStatusWindow> status = form.TncCommands().StatusWindow();
    QVERIFY(status->Text().contains("\nLost because: "));
    QVERIFY(status->Text().contains("\nBeacons: 3\n"));

    // And comes back: the link takes up again by itself.
    direWolf = std::make_unique<direwolf::DireWolf>(tnc.path(), port);
    QVERIFY(direWolf->WaitForClients(1));
    QTRY_COMPARE_WITH_TIMEOUT(form.LinkState()->text(), QString("TNC: connected, 3 beacons"), kWait);
    direWolf->FeedBeacons(direwolf::Beacons(200, 2));
    QTRY_COMPARE_WITH_TIMEOUT(window.store.RecordCount(), 5, kWait);
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 5 beacons"));
    QCOMPARE(form.HScroll1()->value(), 5);
    QTRY_VERIFY(status->Text().contains("\nBeacons: 5\n"));

    // Closing the window ends the link and closes its tool windows.
    QVERIFY(form.close());
    QVERIFY(!form.Tnc().Active());
    QVERIFY(chart.isNull() || !chart->isVisible());
    QVERIFY(status.isNull() || !status->isVisible());
    TestDecoder recording;
    QVERIFY(recording.DecodeKissFile(form.CurrentFile()).complete());
    QCOMPARE(recording.RecordCount(), 5);
#endif
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(DireWolfWindow, vornel::testing::DireWolfWindowTest)

#include "direwolf_window_test.moc"
