/*
 * Drives the main window's TNC menu, its connect dialog and the live link against real local
 * endpoints: QTcpServer instances act as the TNC, a pseudo-terminal stands in for a serial TNC on
 * Linux, and a scripted SidsServer answers the sharing requests. Each test builds its own
 * TestWindow and waits on the event loop with QTRY macros, because reading the socket, appending
 * to the store, retrying and updating labels all happen in queued events. Several tests save a
 * TncChoice to the persisted settings that the next TestWindow or TncDialog loads, so each ends
 * with TncChoice{}.Save() to leave connect-on-start off for later tests in the suite. Failures are
 * checked through the link label, the status line (Text4), the status window text and the files
 * left in the recording folder.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "common/log_order.hpp"
#include "forward/queue/forward_queue.hpp"
#include "live/sids_server.hpp"
#include "ui/live_link/link_status_window.hpp"
#include "ui/live_link/tnc_dialog.hpp"
#include "ui/live_link/tnc_link.hpp"
#include "ui/live_link/tnc_menu.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"
#ifdef Q_OS_LINUX
#include "live/pseudo_tnc.hpp"
#endif

namespace vornel::testing {
namespace {

// Counts the store's notices.
struct NoticeCounter final : StoreObserver {
  // The appended range is ignored; only the number of notices matters, so a burst's notice count
  // can be bounded.
  void RecordsAppended(std::int32_t /*first*/, std::int32_t /*last*/) override { ++appended; }
  // Resets are not counted; only append notices are compared.
  void StoreReset() override {}
  int appended = 0;
};

// The TNC menu, its dialog and a live link into the window.
class TncTest : public QObject {
  Q_OBJECT

 private slots:
  // A fresh window has no link, so Disconnect and Link status start disabled and the link label is
  // empty.
  void tncMenuHasConnectAndDisconnect() {
    TestWindow window;
    Form1& form = *window.form;
    QCOMPARE(ShownText(form.MnuTnc()->title()), QString("TNC"));
    QList<QAction*> commands = form.MnuTnc()->actions();
    // Separators are dropped so the comparison checks only the three commands and their order, not
    // the menu's grouping.
    commands.removeIf([](const QAction* action) { return action->isSeparator(); });
    QCOMPARE(commands, (QList<QAction*>{form.TncConnect(), form.TncDisconnect(), form.TncStatus()}));
    QCOMPARE(ShownText(form.TncConnect()->text()), QString("Connect..."));
    QCOMPARE(ShownText(form.TncDisconnect()->text()), QString("Disconnect"));
    QCOMPARE(ShownText(form.TncStatus()->text()), QString("Link status"));
    QVERIFY(!form.TncDisconnect()->isEnabled());
    QVERIFY(!form.TncStatus()->isEnabled());
    QVERIFY(form.LinkState()->text().isEmpty());
  }

  // The whole burst of 2000 stamped frames is written at once on connect, so the store must
  // receive many beacons per read and the notice count shows how they were grouped.
  void liveBeaconsReachTheViewsInFewRedrawsAndTheExportsAreNamedAfterTheRecording() {
    TestWindow window;
    Form1& form = *window.form;
    std::string frames;
    for (int i = 0; i < 2000; ++i) {
      // Stamps are 1000 ms apart, so frame 1999 is 1999 s, or 33 min 19 s, after the first; the
      // time label later shows 00:33:19 for the last record.
      frames += BinaryStamp(1797033600000 + i * 1000);
      // The fourth channel byte takes i cast to uint8_t, which wraps every 256 frames, so
      // consecutive beacons differ.
      frames += Frame(BeaconData28({1, 2, 3, static_cast<std::uint8_t>(i), 5, 6, 7, 8}, 1));
    }
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // The lambda captures frames by reference and writes the whole burst to the connecting socket.
    connect(&server, &QTcpServer::newConnection, &server, [&] {
      server.nextPendingConnection()->write(frames.data(), static_cast<qint64>(frames.size()));
    });
    NoticeCounter notices;
    // The observer is added before Connect so every append notice of the burst is counted.
    window.store.AddObserver(&notices);

    TncChoice choice;
    choice.port = server.serverPort();
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    // Connect goes through the menu's command object, as the Connect dialog would.
    form.TncCommands().Connect(choice);
    // Polls the event loop for up to 20000 ms until all 2000 beacons are in the store.
    QTRY_COMPARE_WITH_TIMEOUT(window.store.RecordCount(), 2000, 20000);
    // A burst reaches the views in a few notices, not one per beacon.
    QVERIFY2(notices.appended < 100, std::to_string(notices.appended).c_str());
    // The navigator starts on the last record of an empty store and keeps following the newest
    // record.
    QCOMPARE(form.Text2()->text(), QString("#2000 / 2000"));
    QCOMPARE(form.MSChart1()->RowCount(), 2000);
    QCOMPARE(form.Label6()->text(), QString("2026-12-12 00:33:19"));
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 2000 beacons"));
    // An empty result means the label reads whole in the menu bar; otherwise the text is the
    // failure message.
    const QString unreadable = UnreadableInMenuBar(form, *form.LinkState(), form.LinkState()->text());
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable));

    // The day file is named after the day of arrival by this machine's
    // clock, whatever day the TNC's stamps say.
    const std::filesystem::path folder = window.data.path() / "recordings";
    // CurrentFile is the recording the link writes; it must sit directly in the chosen folder.
    const std::string recording = form.CurrentFile();
    QCOMPARE(std::filesystem::path(recording).parent_path(), folder);
    // Only the shape of the day in the name is checked, so the test passes on any day it is run.
    QVERIFY2(
        QString::fromStdString(recording).contains(QRegularExpression("/vornel-\\d{4}-\\d\\d-\\d\\d\\.kss$")),
        recording.c_str());
    // The CSV export is written next to the recording, with the same stem and a .csv extension.
    form.WriteCSVFile()->trigger();
    QVERIFY(std::filesystem::exists(std::filesystem::path(recording).replace_extension(".csv")));

    // The label is compared right after Disconnect without polling, so it changes before
    // Disconnect returns.
    form.Tnc().Disconnect();
    QCOMPARE(form.LinkState()->text(), QString("TNC: disconnected, 2000 beacons"));
    // The whole state stays in the status window.
    form.TncStatus()->trigger();
    // The status window is created by the trigger above and holds the final counts after the
    // disconnect.
    QCOMPARE(form.TncCommands().StatusWindow()->Text(),
             QString("Link: disconnected from 127.0.0.1:%1\nFrames: 2000\nBeacons: 2000\nRecording to: %2\n"
                     "Recorded: 2000 frames written")
                 .arg(server.serverPort())
                 .arg(Q(recording)));
    // notices is declared after window and is destroyed first, so it must leave the store before
    // the test returns.
    window.store.RemoveObserver(&notices);
    // What was shown live is what the recording holds (in two day files
    // should a midnight have come between the frames).
    std::vector<std::string> recordings;
    // Every .kss file in the folder is collected, which covers a midnight splitting the recording
    // into two day files.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".kss") {
        recordings.push_back(entry.path().string());
      }
    }
    // The paths are put in log order so the records are decoded in the order they were written.
    SortLogPaths(recordings);
    TestDecoder reopened;
    for (const std::string& path : recordings) {
      // Each file must decode completely; a partly written frame would fail here.
      QVERIFY(reopened.DecodeKissFile(path).complete());
    }
    QCOMPARE(reopened.RecordCount(), 2000);
    // Record 2000 is the last one, indexed from 1; its reception time must match what the live
    // store holds.
    QCOMPARE(reopened.Records.ReceptionMillis(2000), window.store.ReceptionMillis(2000));
    // However many batches the burst took, the session is one source.
    QCOMPARE(window.store.SourceCount(), std::size_t{1});
  }

  // A file placed where the recording folder should be makes the folder impossible to create,
  // while the beacon still reaches the store.
  void anUnwritableRecordingFolderIsReportedInTheStatusLine() {
    TestWindow window;
    Form1& form = *window.form;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const std::string frame = Frame(BeaconData28());
    connect(&server, &QTcpServer::newConnection, &server,
            [&] { server.nextPendingConnection()->write(frame.data(), static_cast<qint64>(frame.size())); });
    const auto folder = window.data.path() / "recordings";
    // WriteFile creates a plain file at the folder's path.
    WriteFile(folder, "a file, no folder");
    TncChoice choice;
    choice.port = server.serverPort();
    choice.recordingFolder = Q(folder.string());
    form.TncCommands().Connect(choice);
    QTRY_COMPARE_WITH_TIMEOUT(window.store.RecordCount(), 1, 20000);
    QVERIFY2(form.Text4()->text().startsWith("Recording folder could not be made: " + Q(folder.string())),
             qPrintable(form.Text4()->text()));
    // The frame that could not be written is counted as waiting on the label.
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: recording fails, 1 waiting"));
    // A click on the link label opens the same status window as the Link status command.
    QTest::mouseClick(form.LinkState(), Qt::LeftButton);
    const QString status = form.TncCommands().StatusWindow()->Text();
    // Nothing was written and nothing is lost yet: the frame waits for the recording to work.
    QVERIFY2(status.contains("\nRecorded: 0 frames written, 1 waiting, 0 lost\n"), qPrintable(status));
    QVERIFY2(status.contains("\nRecording fails: Recording folder could not be made: " + Q(folder.string())),
             qPrintable(status));
    // The frame still waiting at the disconnect is lost: said, and kept in sight.
    form.Tnc().Disconnect();
    // Disconnecting with a frame still waiting turns it into a lost frame, counted on the label.
    QCOMPARE(form.LinkState()->text(), QString("TNC: disconnected, 1 beacon, 1 lost"));
    QVERIFY2(form.Text4()->text().startsWith("1 frame lost, never recorded: " + Q(folder.string()) + ": "),
             qPrintable(form.Text4()->text()));
  }

  // The label stays short and whole through every state; the status
  // window, one however often it is asked for, follows the link while open.
  void linkLabelAndStatusWindowFollowTheLink() {
    // This TCP server never writes; it only keeps the accepted socket in peer so the test can send
    // frames and cut the link.
    TestWindow window;
    Form1& form = *window.form;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* peer = nullptr;
    connect(&server, &QTcpServer::newConnection, &server, [&] { peer = server.nextPendingConnection(); });
    TncChoice choice;
    choice.port = server.serverPort();
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    form.TncCommands().Connect(choice);
    // peer stays null until the server's newConnection handler runs in the event loop.
    QTRY_VERIFY(peer != nullptr);
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 0 beacons"));

    form.TncStatus()->trigger();
    // QPointer turns null if the window is deleted, so later uses fail cleanly instead of touching
    // freed memory.
    QPointer<LinkStatusWindow> status = form.TncCommands().StatusWindow();
    QVERIFY(status != nullptr && status->isVisible());
    QCOMPARE(status->windowTitle(), QString("Link status"));
    QTest::mouseClick(form.LinkState(), Qt::LeftButton);
    // Asking again, here by clicking the label, returns the same window instead of a second one.
    QCOMPARE(form.TncCommands().StatusWindow(), status.data());
    QVERIFY(status->Text().startsWith(QString("Link: connected to 127.0.0.1:%1\n").arg(server.serverPort())));

    // Beacons that come while it is open show in it.
    std::string frames;
    for (int i = 0; i < 3; ++i) {
      frames += Frame(BeaconData28());
    }
    // Three frames are written together; the label and the open status window must both reach 3
    // beacons.
    peer->write(frames.data(), static_cast<qint64>(frames.size()));
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 3 beacons"));
    QTRY_VERIFY2(status->Text().contains("\nBeacons: 3\n"), qPrintable(status->Text()));

    // A lost link: the label counts down, the window tells why.
    server.close();
    // The server is closed first so reconnect attempts are refused; abort drops the accepted
    // socket at once.
    peer->abort();
    QTRY_VERIFY(form.LinkState()->text().startsWith("TNC: lost, retrying in "));
    QVERIFY(form.LinkState()->text().endsWith(" s"));
    QTRY_VERIFY2(status->Text().contains("\nLost because: "), qPrintable(status->Text()));
    // choice.port is the server's port, so this is the same endpoint the link connected to.
    QVERIFY(status->Text().contains(QString("Link: 127.0.0.1:%1 lost, retrying in ").arg(choice.port)));
    // The status line tells the loss once, and the link back.
    const QString endpoint = QString("127.0.0.1:%1").arg(choice.port);
    QTRY_VERIFY2(form.Text4()->text().startsWith("TNC link to " + endpoint + " lost: "),
                 qPrintable(form.Text4()->text()));
    QVERIFY(form.Text4()->text().endsWith("; trying again until it is back"));
    // Listening again on the same port lets the next retry succeed.
    QVERIFY(server.listen(QHostAddress::LocalHost, choice.port));
    // Up to 20000 ms are allowed because the reconnect waits for the retry countdown.
    QTRY_COMPARE_WITH_TIMEOUT(form.Text4()->text(), "TNC link back: connected to " + endpoint, 20000);
    // The beacon count survives the reconnect: still 3.
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 3 beacons"));
    server.close();
    peer->abort();
    QTRY_VERIFY(form.LinkState()->text().startsWith("TNC: lost, retrying in "));
    // Shown whole, never elided.
    QCOMPARE(form.LinkState()->text().contains(QChar(0x2026)), false);
    QVERIFY(form.LinkState()->fontMetrics().horizontalAdvance(form.LinkState()->text()) <=
            form.LinkState()->contentsRect().width());
    // Disconnect stops the retry timer before the window is destroyed.
    form.Tnc().Disconnect();
  }

  // A TNC that never answers: the label says so with the reason, the
  // status line once however often it is tried again.
  void aTncNeverReachedSaysWhyOnce() {
    TestWindow window;
    Form1& form = *window.form;
    // downPort is set from a probe server that closes at the end of the block, so nothing listens
    // there and connects are refused.
    quint16 downPort = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      downPort = probe.serverPort();
    }
    TncChoice choice;
    choice.port = downPort;
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    // The spy is attached before Connect so the first refusal message is caught.
    QSignalSpy messages(&form.Tnc(), &TncLink::statusMessage);
    form.TncCommands().Connect(choice);
    QVERIFY(form.Tnc().Link() != nullptr);
    // The link exists right after Connect, so its client's state changes can be spied on from the
    // first attempt.
    const QSignalSpy attempts(&form.Tnc().Link()->Client(), &KissTcpClient::stateChanged);
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: never reached: Connection refused"));
    // The wait lets more refused attempts happen before the messages are counted.
    QVERIFY(QTest::qWaitFor([&] { return attempts.count() >= 4; }, 20000));  // two attempts more
    QStringList told;
    for (const QList<QVariant>& message : messages) {
      // Only TNC messages are kept; one is expected however many attempts were refused.
      if (message[0].toString().startsWith("TNC")) {
        told << message[0].toString();
      }
    }
    QCOMPARE(told,
             QStringList{
                 QString("TNC at 127.0.0.1:%1 not reached: Connection refused; trying again").arg(downPort)});
    // Link status gives the reason while it waits for the next attempt.
    const auto whyShown = [&form] {
      // Status is read anew on each call because it changes between attempts; QTRY_VERIFY calls it
      // until it holds.
      const std::vector<LinkStatusLine> lines = LinkStatusLines(form.Tnc().Status());
      return std::find(lines.begin(), lines.end(),
                       LinkStatusLine{"Not reached because", "Connection refused"}) != lines.end();
    };
    QTRY_VERIFY(whyShown());
    // Disconnect stops the retries before the window goes.
    form.Tnc().Disconnect();
  }

  // Closing the main window ends the link as Exit does, and its tool
  // windows close with it; an Info window stays until it is closed too.
  void closingTheMainWindowClosesTheLinkAndItsToolWindows() {
    // The server only keeps the accepted socket, so the test can check that the link's side
    // closes.
    TestWindow window;
    Form1& form = *window.form;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* peer = nullptr;
    connect(&server, &QTcpServer::newConnection, &server, [&] { peer = server.nextPendingConnection(); });
    TncChoice choice;
    choice.port = server.serverPort();
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    form.TncCommands().Connect(choice);
    // Disconnect is enabled as soon as Connect is called, before the connection is accepted.
    QVERIFY(form.TncDisconnect()->isEnabled());
    QTRY_VERIFY(peer != nullptr);
    form.MnuChartWindow()->trigger();
    form.TncStatus()->trigger();
    form.MnuInfo()->trigger();
    const QPointer<ChartWindow> chart = form.Chart();
    const QPointer<LinkStatusWindow> status = form.TncCommands().StatusWindow();
    const QPointer<Info> info = form.InfoWindow();
    QVERIFY(chart->isVisible() && status->isVisible() && info->isVisible());

    // close returns true when the close is accepted; the link and its tool windows end with it.
    QVERIFY(form.close());
    // The chart and status windows may be deleted or only hidden; QPointer allows either.
    QVERIFY(chart.isNull() || !chart->isVisible());
    QVERIFY(status.isNull() || !status->isVisible());
    // The Info window is not tied to the link and stays open.
    QVERIFY(info->isVisible());
    QVERIFY(!form.Tnc().Active());
    QVERIFY(!form.TncDisconnect()->isEnabled());
    // The peer socket sees the link end once the disconnect reaches it through the event loop.
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    // The Info window is closed by hand so it does not outlive the test.
    info->close();
  }

  // The choice is saved before the window is built, because the window reads it at startup and
  // connects once it is up.
  void connectOnStartConnectsOnceTheWindowIsUp() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const TempFolder recordings;
    TncChoice choice;
    choice.port = server.serverPort();
    choice.recordingFolder = Q(recordings.path().string());
    choice.connectOnStart = true;
    // These settings persist for later windows; they are reset at the end of the test.
    choice.Save();
    {
      TestWindow window;
      Form1& form = *window.form;
      // The scope ends the window before the settings are reset.
      QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 0 beacons"));
      QVERIFY(form.TncDisconnect()->isEnabled());
      // The Disconnect command updates the label at once and disables itself.
      form.TncDisconnect()->trigger();
      QVERIFY(form.LinkState()->text().startsWith("TNC: disconnected"));
      QVERIFY(!form.TncDisconnect()->isEnabled());
    }
    // Resets the saved settings shared by later tests.
    TncChoice{}.Save();  // later windows do not connect on start
  }

  // Every field is saved, then a dialog built from the loaded choice must show them and give them
  // back through Choice().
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
    // Port 8100 is shown as its list entry with its description, not as the bare number.
    QCOMPARE(dialog.Port->currentText(), QString("8100 (gr-satellites, soundmodems)"));
    QCOMPARE(dialog.KissPort->currentText(), QString("3"));
    const TncChoice shown = dialog.Choice();
    QCOMPARE(shown.port, quint16{8100});
    // kissPort is optional; 3 comes back as an engaged optional.
    QCOMPARE(shown.kissPort, std::optional<std::uint8_t>(3));
    QCOMPARE(shown.recordingFolder, QString("/srv/vornel"));
    QVERIFY(shown.connectOnStart);

    // The dialog's Ok button is its Connect button; its enabled state shows whether the choice is
    // accepted.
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
    // Rows are applied in order, so the last, 8200, stays in the field for the checks below.
    for (const auto& port : ports) {
      dialog.Port->setEditText(port.typed);
      QCOMPARE(connectButton->isEnabled(), port.accepted);
      QCOMPARE(dialog.PortHint->text(), QString(port.hint));
    }
    QCOMPARE(dialog.Choice().port, quint16{8200});
    // Index 0 of the KISS port list means no KISS port, which Choice() gives as nullopt.
    dialog.KissPort->setCurrentIndex(0);
    QCOMPARE(dialog.Choice().kissPort, std::nullopt);

    // Resets the saved settings shared by later tests.
    TncChoice{}.Save();  // later windows do not connect on start
  }

  void theSharingGroupIsOffUntilSwitchedOnAndChecksItsSettings() {
    // Starts from default settings so the sharing group is off.
    TncChoice{}.Save();
    TncDialog dialog(TncChoice::Load());
    QCOMPARE(dialog.Sids->title(), QString("Share with a telemetry server (SIDS)"));
    QVERIFY(!dialog.Sids->isChecked());
    auto* connectButton = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(connectButton->isEnabled());

    // Checking the group with an empty NORAD ID disables Connect and names the missing field.
    dialog.Sids->setChecked(true);
    QVERIFY(!connectButton->isEnabled());
    QCOMPARE(dialog.Sids->ProblemLabel->text(), QString("The NORAD ID is missing"));
    dialog.Sids->NoradId->setText("99999");
    dialog.Sids->Callsign->setText("OK1ABC-7");
    dialog.Sids->Latitude->setText("50.0755");
    // A longitude of -181 keeps Connect disabled even with the other fields filled.
    dialog.Sids->Longitude->setText("-181");
    QVERIFY(!connectButton->isEnabled());
    QVERIFY(dialog.Sids->ProblemLabel->text().startsWith("The longitude \"-181\""));

    // Problems are read whole in the dialog as shown: long ones wrap.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.Port->setEditText("no port");
    dialog.Sids->Longitude->setText("-11.58");
    // A long URL with a space in its path gives a long problem text that must wrap.
    dialog.Sids->Url->setText(
        "https://a.telemetry.server.example.org/a/very/long/path/to/the/api/tele metry/");
    QVERIFY(dialog.Sids->ProblemLabel->text().startsWith("The server URL"));
    // The port hint and the sharing problem must both be shown whole in the window.
    for (const QLabel* problem : {dialog.PortHint, dialog.Sids->ProblemLabel}) {
      QTRY_VERIFY2(ClippedInWindow(dialog, *problem).isEmpty(),
                   qPrintable(ClippedInWindow(dialog, *problem)));
    }
    dialog.Port->setEditText("8001");
    // The default SidsChoice URL puts the field back to a valid server.
    dialog.Sids->Url->setText(SidsChoice{}.url);
    dialog.hide();
    dialog.Sids->Longitude->setText("-11.58");
    // With the port, URL and longitude valid again, Connect is enabled and no problem is shown.
    QVERIFY(connectButton->isEnabled());
    QVERIFY(dialog.Sids->ProblemLabel->text().isEmpty());

    // The saved choice must load back with sharing on and give forwarding settings without a
    // problem.
    dialog.Choice().Save();
    const TncChoice loaded = TncChoice::Load();
    QVERIFY(loaded.sids.share);
    QCOMPARE(loaded.sids.callsign, QString("OK1ABC-7"));
    QString problem;
    const std::optional<SidsForwarding> forwarding = loaded.sids.Forwarding(problem);
    QVERIFY(forwarding.has_value());
    // The URL field was reset to the default, so forwarding goes to the default server.
    QCOMPARE(forwarding->url.toString(), QString("https://db.satnogs.org/api/telemetry/"));
    TncChoice{}.Save();
  }

  void aServerThatIsDownShowsInTheLinkLabelAndOnceInTheStatusLine() {
    TestWindow window;
    Form1& form = *window.form;
    QTcpServer tnc;
    // The TNC server writes one beacon to each connection; sharing it is what fails.
    QVERIFY(tnc.listen(QHostAddress::LocalHost, 0));
    const std::string frame = Frame(BeaconData28());
    connect(&tnc, &QTcpServer::newConnection, &tnc,
            [&] { tnc.nextPendingConnection()->write(frame.data(), static_cast<qint64>(frame.size())); });
    // A probe server is opened and closed to get a port where no telemetry server listens.
    quint16 downPort = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      downPort = probe.serverPort();
    }
    TncChoice choice;
    choice.port = tnc.serverPort();
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    // Sharing is on with a server URL on the port nobody listens to.
    choice.sids =
        SidsChoice{true, "99999", "OK1ABC", "50", "14", QString("http://127.0.0.1:%1/").arg(downPort)};
    QSignalSpy messages(&form.Tnc(), &TncLink::statusMessage);
    // Connect is called on the link directly, without the menu commands.
    form.Tnc().Connect(choice);
    QTRY_COMPARE_WITH_TIMEOUT(window.store.RecordCount(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(form.Text4()->text().startsWith("Sharing with the telemetry server failed: "),
                             20000);
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 1 beacon, sharing fails: 1 waiting"));
    // The figures and the reason are among the link's status lines.
    const std::vector<LinkStatusLine> lines = LinkStatusLines(form.Tnc().Status());
    // Returns the value of the first status line with that name, or an empty string when none has
    // it.
    const auto line = [&lines](const QString& name) {
      for (const LinkStatusLine& each : lines) {
        if (each.name == name) {
          return each.value;
        }
      }
      return QString();
    };
    // The frame is neither forwarded nor rejected; it waits in the queue.
    QCOMPARE(line("Shared"), QString("forwarded 0, waiting 1, rejected 0"));
    QVERIFY(!line("Sharing fails").isEmpty());
    // The next retries fail again without a second message.
    QVERIFY(form.Tnc().Link() != nullptr && form.Tnc().Link()->Forwarder() != nullptr);
    // retryScheduled counts the forwarder's retries; after two more, the failure must still have
    // been told only once.
    const QSignalSpy retries(form.Tnc().Link()->Forwarder(), &SidsForwarder::retryScheduled);
    QVERIFY(QTest::qWaitFor([&] { return retries.count() >= 2; }, 20000));
    int failures = 0;
    for (const QList<QVariant>& message : messages) {
      failures += message[0].toString().startsWith("Sharing") ? 1 : 0;
    }
    QCOMPARE(failures, 1);
    form.Tnc().Disconnect();
    // Frames to share are queued on disk in a forward-queue folder beside the recordings.
    QVERIFY(std::filesystem::exists(window.data.path() / "recordings" / "forward-queue"));
  }

  // A wrong server address keeps the frame, says so once in the status line
  // and on the link label; closing the window then waits for the answer in
  // flight, so the frame counts as sent and does not go again.
  void aWrongServerAddressPausesSharingAndClosingWaitsForTheAnswerInFlight() {
    // One beacon is sent in all, so the retry after reconnecting carries the same frame.
    TestWindow window;
    Form1& form = *window.form;
    QTcpServer tnc;
    QVERIFY(tnc.listen(QHostAddress::LocalHost, 0));
    const std::string frame = Frame(BeaconData28());
    int connections = 0;
    connect(&tnc, &QTcpServer::newConnection, &tnc, [&] {
      QTcpSocket* client = tnc.nextPendingConnection();
      // Only the first connection gets the frame; the later reconnect to the TNC sends nothing
      // new.
      if (connections++ == 0) {  // one beacon in all
        client->write(frame.data(), static_cast<qint64>(frame.size()));
      }
    });
    SidsServer server;
    // The server answers the first request with 404 and holds its answer to the second until
    // released.
    server.Script({ServerAnswer::Status(404), ServerAnswer::Held()});
    TncChoice choice;
    choice.port = tnc.serverPort();
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    choice.sids = SidsChoice{true, "99999", "OK1ABC", "50", "14", server.url()};
    QSignalSpy messages(&form.Tnc(), &TncLink::statusMessage);
    form.Tnc().Connect(choice);
    const QString paused = "Sharing paused: " + server.url() +
                           ": HTTP 404 Not Found; the frames wait. Check the server's address.";
    // A 404 pauses sharing with a message that points at the server address, and the frame stays
    // waiting.
    QTRY_COMPARE_WITH_TIMEOUT(form.Text4()->text(), paused, 20000);
    QTRY_COMPARE(form.LinkState()->text(), QString("TNC: connected, 1 beacon, sharing paused: 1 waiting"));
    const LinkStatus::Sharing sharing = form.Tnc().Status().sharing;
    // One frame waits and none was rejected, so the 404 did not drop it.
    QCOMPARE(sharing.waiting, 1U);
    QCOMPARE(sharing.rejected, 0U);

    // Connecting anew (the settings changed) tries at once; the server holds its answer.
    form.Tnc().Connect(choice);
    // Two requests received means the second, held one is in flight.
    QTRY_COMPARE_WITH_TIMEOUT(server.forms().size(), std::size_t{2}, 20000);
    // The zero timer runs the release only when the event loop turns, which happens while close
    // waits for the answer.
    QTimer::singleShot(0, &tnc, [&server] { server.ReleaseHeld(); });
    // Closing waits for the answer in flight and tells that it does so.
    QVERIFY(form.close());
    bool toldWait = false;
    for (const QList<QVariant>& message : messages) {
      toldWait = toldWait || message[0].toString().startsWith("Waiting up to 5 s for the telemetry server");
    }
    QVERIFY(toldWait);
    // The queue on disk is opened anew; no frame is left waiting, so it will not be sent again.
    ForwardQueue queue(window.data.path() / "recordings" / "forward-queue");
    QVERIFY(!queue.Open());
    QCOMPARE(queue.Waiting(), 0U);
    // The server took exactly one frame: the held request that was released.
    QCOMPARE(server.accepted().size(), std::size_t{1});
  }
  // Serial: the ports found, a device typed by hand, its settings checked
  // and remembered; the host and port are out of sight.
  void theDialogsSerialLineIsCheckedAndRemembered() {
    TncChoice saved;
    saved.serial = true;
    // The saved serial line checked below: device, baud 19200, RTS/CTS on, KISS exit on and the
    // init text with its escapes.
    saved.serialLine = {"/dev/serial/by-id/usb-TNC-if00", 19200, true, "KISS ON\\rRESTART\\r", true};
    saved.Save();
    TncDialog dialog(TncChoice::Load());
    // The dialog is shown so visibility of the host, port and serial fields can be checked.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.Serial->isChecked());
    QVERIFY(dialog.SerialLine->isVisible());
    QVERIFY(!dialog.Host->isVisible());
    QVERIFY(!dialog.Port->isVisible());
    QCOMPARE(dialog.SerialLine->Device->text(), QString("/dev/serial/by-id/usb-TNC-if00"));
    QCOMPARE(dialog.SerialLine->Baud->currentText(), QString("19200"));
    QVERIFY(dialog.SerialLine->RtsCts->isChecked());
    QVERIFY(dialog.SerialLine->KissExit->isChecked());
    QCOMPARE(dialog.SerialLine->Init->text(), QString("KISS ON\\rRESTART\\r"));

    auto* connectButton = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // The saved serial settings are valid, so Connect starts enabled.
    QVERIFY(connectButton->isEnabled());
    const struct {
      const char* device;
      const char* init;
      const char* problem;  // empty: Connect is allowed
    } lines[] = {
        {"", "", "Type or pick the device, such as /dev/ttyUSB0 or COM5"},
        {"COM5", "KISS\\q", "The init text has an unknown escape \\q: use \\r, \\n, \\t, \\\\ or \\xHH"},
        {"COM5", "\\x1", "The init text has \\x without two hex digits after it (\\xC0 is the byte C0)"},
        {"/dev/rfcomm0", "\\xC0\\xFF\\xC0", ""},
    };
    // Each row sets device and init text; the problem label must match and Connect is enabled only
    // when it is empty.
    for (const auto& line : lines) {
      dialog.SerialLine->Device->setText(line.device);
      dialog.SerialLine->Init->setText(line.init);
      QCOMPARE(dialog.SerialLine->ProblemLabel->text(), QString(line.problem));
      QCOMPARE(connectButton->isEnabled(), QString(line.problem).isEmpty());
      // Read whole: a long problem wraps and the dialog grows for it.
      if (!QString(line.problem).isEmpty()) {
        QTRY_VERIFY2(ClippedInWindow(dialog, *dialog.SerialLine->ProblemLabel).isEmpty(),
                     qPrintable(ClippedInWindow(dialog, *dialog.SerialLine->ProblemLabel)));
      }
    }
    // A port found is taken by the name that survives replugging.
    dialog.SerialLine->ListPorts({{"/dev/ttyUSB0", "", "FT232R USB UART", "A50285BI", "FTDI"},
                                  {"/dev/ttyACM0", "/dev/serial/by-id/usb-Mobilinkd_TNC3-if00", "", "", ""}});
    // Item 0 is not a found port; found ports start at index 1 and are shown with description and
    // serial number when known.
    QCOMPARE(dialog.SerialLine->Ports->itemText(1),
             QString("/dev/ttyUSB0 - FT232R USB UART, serial A50285BI"));
    QCOMPARE(dialog.SerialLine->Ports->itemText(2), QString("/dev/ttyACM0"));
    // Picking the second port puts its by-id path in the device field instead of its tty name.
    dialog.SerialLine->Ports->activated(2);
    QCOMPARE(dialog.SerialLine->Device->text(), QString("/dev/serial/by-id/usb-Mobilinkd_TNC3-if00"));

    // TCP shows host and port again; the serial line is kept for later.
    dialog.Tcp->setChecked(true);
    // Choosing TCP shows the host field again and hides the serial line.
    QVERIFY(dialog.Host->isVisible());
    QVERIFY(!dialog.SerialLine->isVisible());
    // Saving with TCP chosen keeps the serial line's fields for a later switch back.
    dialog.Choice().Save();
    const TncChoice loaded = TncChoice::Load();
    QVERIFY(!loaded.serial);
    QCOMPARE(loaded.serialLine.device, QString("/dev/serial/by-id/usb-Mobilinkd_TNC3-if00"));
    QCOMPARE(loaded.serialLine.initText, QString("\\xC0\\xFF\\xC0"));
    // Resets the saved settings shared by later tests.
    TncChoice{}.Save();
  }

  // A TNC on a serial line: the label and Link status name the device, and
  // an unplugged device is a lost link like any other.
  void aSerialTncIsNamedInTheLabelAndLinkStatus() {
#ifdef Q_OS_LINUX
    // Only on Linux, where the pseudo-terminal fixture exists.
    TestWindow window;
    Form1& form = *window.form;
    // The pseudo-terminal is made inside the test's data folder.
    PseudoTnc tnc(window.data.path() / "ttyTNC");
    // An empty problem means the pseudo-terminal was set up.
    QCOMPARE(QString::fromStdString(tnc.Problem()), QString());
    const QString device = Q(tnc.Name().string());
    TncChoice choice;
    choice.serial = true;
    choice.serialLine.device = device;
    choice.recordingFolder = Q((window.data.path() / "recordings").string());
    form.TncCommands().Connect(choice);
    // No baud was chosen, so the label shows 9600 after the device name.
    QTRY_COMPARE(form.LinkState()->text(), "TNC " + device + " at 9600: connected, 0 beacons");
    // Two frames sent in one write both reach the store.
    tnc.Send(Frame(BeaconData28()) + Frame(BeaconData28()));
    QTRY_COMPARE(form.LinkState()->text(), "TNC " + device + " at 9600: connected, 2 beacons");
    // The first status line names the device and baud.
    QCOMPARE(LinkStatusLines(form.Tnc().Status()).front(),
             (LinkStatusLine{"Link", "connected to " + device + " at 9600"}));
    QCOMPARE(window.store.RecordCount(), 2);

    // Unplugging is reported as a lost link with the same retry countdown as TCP.
    tnc.Unplug();
    QTRY_VERIFY2(form.LinkState()->text().startsWith("TNC " + device + " at 9600: lost, retrying in "),
                 qPrintable(form.LinkState()->text()));
    QTRY_VERIFY2(form.Text4()->text().startsWith("TNC link to " + device + " at 9600 lost: "),
                 qPrintable(form.Text4()->text()));
    // Disconnect ends the retries before the window and the pseudo-terminal go.
    form.Tnc().Disconnect();
#else
    // Other systems skip the test.
    QSKIP("pseudo-terminals are a POSIX test fixture");
#endif
  }
};

}  // namespace
}  // namespace vornel::testing

// Registers TncTest under the name Tnc, so the runner can run it as the ui.Tnc suite.
VORNEL_UI_SUITE(Tnc, vornel::testing::TncTest)

#include "tnc_test.moc"
