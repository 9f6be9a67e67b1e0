#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include "ui/main_window/ms_chart.hpp"
#include "ui/main_window/tnc_dialog.hpp"
#include "ui/main_window/tnc_link.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// Counts the store's notices.
struct NoticeCounter final : StoreObserver {
  void RecordsAppended(std::int32_t /*first*/, std::int32_t /*last*/) override { ++appended; }
  void StoreReset() override {}
  int appended = 0;
};

// The TNC menu, its dialog and a live link into the window.
class TncTest : public QObject {
  Q_OBJECT

 private slots:
  void tncMenuHasConnectAndDisconnect() {
    TestWindow window;
    Form1& form = *window.form;
    QCOMPARE(ShownText(form.MnuTnc->title()), QString("TNC"));
    QCOMPARE(form.MnuTnc->actions(), (QList<QAction*>{form.TncConnect, form.TncDisconnect}));
    QCOMPARE(ShownText(form.TncConnect->text()), QString("Connect..."));
    QCOMPARE(ShownText(form.TncDisconnect->text()), QString("Disconnect"));
    QVERIFY(!form.TncDisconnect->isEnabled());
    QVERIFY(form.LinkState->text().isEmpty());
  }

  void liveBeaconsReachTheViewsInFewRedrawsAndTheExportsAreNamedAfterTheRecording() {
    TestWindow window;
    Form1& form = *window.form;
    std::string frames;
    for (int i = 0; i < 2000; ++i) {
      frames += BinaryStamp(1797033600000 + i * 1000);
      frames += Frame(BeaconData28({1, 2, 3, static_cast<std::uint8_t>(i), 5, 6, 7, 8}, 1));
    }
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, &server, [&] {
      server.nextPendingConnection()->write(frames.data(), static_cast<qint64>(frames.size()));
    });
    NoticeCounter notices;
    window.store.AddObserver(&notices);

    TncChoice choice;
    choice.port = server.serverPort();
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    form.Tnc().Connect(choice);
    QTRY_COMPARE_WITH_TIMEOUT(window.store.RecordCount(), 2000, 20000);
    // A burst reaches the views in a few notices, not one per beacon.
    QVERIFY2(notices.appended < 100, std::to_string(notices.appended).c_str());
    QCOMPARE(form.Text2->text(), QString("#2000 / 2000"));
    QCOMPARE(form.MSChart1->RowCount(), 2000);
    QCOMPARE(form.Label6->text(), QString("2026-12-12 00:33:19"));
    QTRY_VERIFY(form.LinkState->text().startsWith("TNC: connected to 127.0.0.1:"));

    const std::string recording = (window.data.path() / "recordings" / "vornel-2026-12-12.kss").string();
    QCOMPARE(form.CurrentFile(), recording);
    form.WriteCSVFile->trigger();
    QVERIFY(std::filesystem::exists(window.data.path() / "recordings" / "vornel-2026-12-12.csv"));

    form.Tnc().Disconnect();
    QCOMPARE(form.LinkState->text(), QString("TNC: disconnected - 2000 frames, 2000 beacons"));
    window.store.RemoveObserver(&notices);
    // What was shown live is what the recording holds.
    TestDecoder reopened;
    QVERIFY(reopened.DecodeKissFile(recording).complete());
    QCOMPARE(reopened.RecordCount(), 2000);
    QCOMPARE(reopened.Records.ReceptionMillis(2000), window.store.ReceptionMillis(2000));
    // However many batches the burst took, the session is one source.
    QCOMPARE(window.store.SourceCount(), std::size_t{1});
  }

  void anUnwritableRecordingFolderIsReportedInTheStatusLine() {
    TestWindow window;
    Form1& form = *window.form;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const std::string frame = Frame(BeaconData28());
    connect(&server, &QTcpServer::newConnection, &server,
            [&] { server.nextPendingConnection()->write(frame.data(), static_cast<qint64>(frame.size())); });
    const auto folder = window.data.path() / "recordings";
    WriteFile(folder, "a file, no folder");
    TncChoice choice;
    choice.port = server.serverPort();
    choice.recordingFolder = Q(folder.string());
    form.Tnc().Connect(choice);
    QTRY_COMPARE_WITH_TIMEOUT(window.store.RecordCount(), 1, 20000);
    QVERIFY2(form.Text4->text().startsWith("Recording folder could not be made: " + Q(folder.string())),
             qPrintable(form.Text4->text()));
    QTRY_VERIFY(form.LinkState->text().endsWith("recording: 1 waiting, 0 dropped"));
    form.Tnc().Disconnect();
  }

  void connectOnStartConnectsOnceTheWindowIsUp() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const TempFolder recordings;
    TncChoice choice;
    choice.port = server.serverPort();
    choice.recordingFolder = Q(recordings.path().string());
    choice.connectOnStart = true;
    choice.Save();
    {
      TestWindow window;
      Form1& form = *window.form;
      QTRY_VERIFY(form.LinkState->text().startsWith("TNC: connected to 127.0.0.1:"));
      QVERIFY(form.TncDisconnect->isEnabled());
      form.TncDisconnect->trigger();
      QVERIFY(form.LinkState->text().startsWith("TNC: disconnected"));
      QVERIFY(!form.TncDisconnect->isEnabled());
    }
    TncChoice{}.Save();  // later windows do not connect on start
  }

  void theDialogRemembersTheChoice() {
    TncChoice saved;
    saved.host = "radio.local";
    saved.port = 8100;
    saved.kissPort = 3;
    saved.recordingFolder = "/srv/vornel";
    saved.connectOnStart = true;
    saved.Save();
    TncDialog dialog(TncChoice::Load());
    QCOMPARE(dialog.Host->text(), QString("radio.local"));
    QCOMPARE(dialog.Port->currentText(), QString("8100 (gr-satellites, soundmodems)"));
    QCOMPARE(dialog.KissPort->currentText(), QString("3"));
    const TncChoice shown = dialog.Choice();
    QCOMPARE(shown.port, quint16{8100});
    QCOMPARE(shown.kissPort, std::optional<std::uint8_t>(3));
    QCOMPARE(shown.recordingFolder, QString("/srv/vornel"));
    QVERIFY(shown.connectOnStart);

    auto* connectButton = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // A port that is none greys Connect out, and the hint beside it says why.
    const struct {
      const char* typed;
      bool accepted;
      const char* hint;
    } ports[] = {
        {"no port", false, "not a number: a port is 1 to 65535"},
        {"70000", false, "70000 is no port: 1 to 65535"},
        {"0", false, "0 is no port: 1 to 65535"},
        {"", false, "enter a port from 1 to 65535"},
        {"8200", true, ""},
    };
    for (const auto& port : ports) {
      dialog.Port->setEditText(port.typed);
      QCOMPARE(connectButton->isEnabled(), port.accepted);
      QCOMPARE(dialog.PortHint->text(), QString(port.hint));
    }
    QCOMPARE(dialog.Choice().port, quint16{8200});
    dialog.KissPort->setCurrentIndex(0);
    QCOMPARE(dialog.Choice().kissPort, std::nullopt);

    TncChoice{}.Save();  // later windows do not connect on start
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(Tnc, vornel::testing::TncTest)

#include "tnc_test.moc"
