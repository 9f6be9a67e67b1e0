#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include "common/hex.hpp"
#include "ui/common/path_text.hpp"
#include "ui/common/window_settings.hpp"
#include "ui/log_loading/batch_text.hpp"
#include "ui/log_loading/log_loader.hpp"
#include "ui/record_chart/ms_chart.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// The selection as the dialog's file-name buffer holds it: one path, or
// the folder and each name, separated by NULs.
QString BufferText(const OpenDialogResult& result) {
  if (result.names.isEmpty()) {
    return result.path;
  }
  return (QStringList{result.folder} + result.names).join(QChar(u'\0'));
}

// A log that is a named pipe: the batch stays on it until the test closes
// it. The test holds both ends, so the reader's open does not wait for a
// writer and the test's writes never block.
class PipeLog {
 public:
  explicit PipeLog(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) == 0) {
      fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
    }
  }
  PipeLog(const PipeLog&) = delete;
  PipeLog& operator=(const PipeLog&) = delete;
  ~PipeLog() { Close(); }

  [[nodiscard]] bool ready() const { return fd_ >= 0; }
  [[nodiscard]] const std::string& path() const { return path_; }

  // As much of `bytes` as the pipe takes now.
  std::size_t TryWrite(std::string_view bytes) const {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    return written > 0 ? static_cast<std::size_t>(written) : 0;
  }
  // All of `bytes`, waiting while the reader empties the pipe (bounded).
  void Write(std::string_view bytes) const {
    for (int wait = 0; !bytes.empty() && wait < 10000; ++wait) {
      bytes.remove_prefix(TryWrite(bytes));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The reader then reaches the end of the file.
  void Close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The share in "Decoding file N of M: P%", or -1 for another text.
int ProgressShare(const QString& status, int file, int files) {
  const QRegularExpression pattern(QString("^Decoding file %1 of %2: (\\d+)%$").arg(file).arg(files));
  const QRegularExpressionMatch match = pattern.match(status);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

void CheckValueFieldsEmpty(const Form1& form) {
  for (const QLineEdit* field : form.Text1()) {
    QCOMPARE(field->text(), QString());
  }
}

// No record shown anywhere: value fields, route, times, position, chart.
void CheckViewEmpty(const Form1& form) {
  CheckValueFieldsEmpty(form);
  QCOMPARE(form.Label1()->text(), QString());
  QCOMPARE(form.Label3()->text(), QString());
  QCOMPARE(form.Label6()->text(), QString());
  QCOMPARE(form.Text2()->text(), QString());
  QCOMPARE(form.MSChart1()->RowCount(), 0);
}

class OpenCommandTest : public QObject {
  Q_OBJECT

 private slots:
  // The text the dialog hands back, and where the 2048-character buffer
  // (with one closing NUL after a path, two after a list) overflows.
  void selectionText_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const QString nul(QChar(u'\0'));
    const auto selected = static_cast<int>(OpenDialogResult::Kind::Selected);
    const auto tooLong = static_cast<int>(OpenDialogResult::Kind::TooLong);
    QTest::newRow("one path") << QStringList{"/logs/a.kss"} << selected << "/logs/a.kss";
    QTest::newRow("two names") << QStringList{"/logs/b.kss", "/logs/a.kss"} << selected
                               << "/logs" + nul + "b.kss" + nul + "a.kss";
    const QString path2047 = "/" + QString(2046, u'p');
    QTest::newRow("path of 2047 fits") << QStringList{path2047} << selected << path2047;
    QTest::newRow("path of 2048 overflows") << QStringList{path2047 + "q"} << tooLong << path2047 + "q";
    // "/d" and two names: 2 + 1 + 1 + 1 + 2041 = 2046 characters.
    const QString last = QString(2041, u'n');
    QTest::newRow("list of 2046 fits")
        << QStringList{"/d/a", "/d/" + last} << selected << "/d" + nul + "a" + nul + last;
    QTest::newRow("list of 2047 overflows")
        << QStringList{"/d/a", "/d/" + last + "x"} << tooLong << "/d" + nul + "a" + nul + last + "x";
  }
  void selectionText() {
    QFETCH(QStringList, paths);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const OpenDialogResult result = SelectionFromPaths(paths);
    QCOMPARE(static_cast<int>(result.kind), kind);
    QCOMPARE(BufferText(result), text);
  }

  void progressText_data() {
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("files");
    QTest::addColumn<qulonglong>("bytesRead");
    QTest::addColumn<qulonglong>("totalBytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing read yet") << 1 << 3 << 0ULL << 1000ULL << "Decoding file 1 of 3: 0%";
    QTest::newRow("rounded down") << 2 << 3 << 999ULL << 1000ULL << "Decoding file 2 of 3: 99%";
    QTest::newRow("a file grew while read") << 3 << 3 << 1500ULL << 1000ULL << "Decoding file 3 of 3: 100%";
    QTest::newRow("no size known") << 1 << 1 << 500ULL << 0ULL << "Decoding file 1 of 1: 0%";
  }
  void progressText() {
    QFETCH(int, file);
    QFETCH(int, files);
    QFETCH(qulonglong, bytesRead);
    QFETCH(qulonglong, totalBytes);
    QFETCH(QString, text);
    QCOMPARE(Q(BatchProgressText(static_cast<std::size_t>(file), static_cast<std::size_t>(files), bytesRead,
                                 totalBytes)),
             text);
  }

  // A telemetry server's frames come in by their content whichever way the
  // file does: "Open Serverlog", "Open Kissfile", "Add Kissfile", a name
  // given (a drop, the command line). Each observer is a source; bad lines
  // are named in the closing status text.
  void serverLogsComeInByTheirContent() {
    TestWindow window;
    Form1& form = *window.form;
    const auto beaconHex = [](std::uint8_t mark) {
      const std::string data = BeaconData28({mark, 100, 127, 8, 4, 100, 0, 80});
      std::string hex;
      AppendHex(hex, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
      return hex;
    };
    const std::string csv =
        window.Log("frames.csv", "2026-12-12 20:00:10|" + beaconHex(2) + "||DL1XYZ\r\nbad line\r\n" +
                                     "2026-12-12 20:00:05|" + beaconHex(1) + "||OK1ABC-JO70fd\r\n");
    const std::string json = window.Log("page.kss", R"({"results":[{"frame":")" + beaconHex(3) +
                                                        R"(","timestamp":"2026-12-12T20:00:20.5Z",)" +
                                                        R"("observer":"OK1ABC-JO70fd"}]})");
    const RecordStore& store = form.Store();
    const auto observer = [&store](std::int32_t record) {
      return Q(store.SourceOf(store.Source(record)).name);
    };

    window.dialog.answers.push_back(SelectionFromPaths({Q(csv)}));
    form.MnuOpenServerlog()->trigger();
    QVERIFY(window.WaitForBatch());
    QCOMPARE(store.RecordCount(), 2);
    QCOMPARE(Q(std::string(store.RxTime(1).view())), QString("2026-12-12 20:00:05"));
    QCOMPARE(observer(1), QString("OK1ABC-JO70fd"));
    QCOMPARE(observer(2), QString("DL1XYZ"));
    QCOMPARE(form.Text4()->text(), Q(csv) + "; 1 bad line skipped: " + Q(csv) +
                                       ":2: missing field: a line is TIME|FRAME|...|OBSERVER");
    form.MnuOpenServerlog()->trigger();  // cancelled: nothing changes
    QCOMPARE(store.RecordCount(), 2);

    QVERIFY(window.Open(json));
    QCOMPARE(store.RecordCount(), 1);
    QCOMPARE(Q(std::string(store.RxTime(1).view())), QString("2026-12-12 20:00:20"));
    form.AddLogFiles({Q(csv)});
    QVERIFY(window.WaitForBatch());
    QCOMPARE(store.RecordCount(), 3);
    QCOMPARE(observer(3), QString("DL1XYZ"));
    form.OpenLogFiles({Q(csv)});
    QVERIFY(window.WaitForBatch());
    QCOMPARE(store.RecordCount(), 2);
    QCOMPARE(form.CurrentFile(), csv);
  }

  // While the files are decoded the window stays usable and the status line
  // shows the progress; afterwards it shows the last file, as it always did.
  void statusLineWhileDecodingAndAfterwards() {
    TestWindow window;
    Form1& form = *window.form;
    PipeLog pipe(window.data / "a.kss");
    QVERIFY(pipe.ready());
    const std::string b = window.Log("b.kss", CountingLog(100000));
    const std::string pipeBytes = CountingLog(40000);
    window.StartOpen(QStringList{Q(b), Q(pipe.path())});
    QCOMPARE(form.CurrentFile(), pipe.path());
    QVERIFY(form.BatchRunning());
    QVERIFY(QApplication::overrideCursor() != nullptr);

    pipe.Write(pipeBytes);
    // Only b has a size: the share is of b's bytes, and grows past 0 once
    // the reader has taken a piece of the pipe.
    const auto bSize = static_cast<qint64>(std::filesystem::file_size(b));
    QTRY_VERIFY_WITH_TIMEOUT(ProgressShare(form.Text4()->text(), 1, 2) > 0, 10000);
    QVERIFY(ProgressShare(form.Text4()->text(), 1, 2) <= static_cast<qint64>(pipeBytes.size()) * 100 / bSize);
    QVERIFY(form.BatchRunning());
    QCOMPARE(form.Store().RecordCount(), 0);

    pipe.Close();
    QVERIFY(window.WaitForBatch());
    QCOMPARE(form.Text4()->text(), Q(b));
    QCOMPARE(form.CurrentFile(), b);
    QCOMPARE(form.Store().RecordCount(), 140000);
    QCOMPARE(form.Text2()->text(), QString("#1 / 140000"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // An "Open Kissfile" refused during a batch does not outlast it: the
  // batch's closing text, the last path or its read error, replaces the
  // refusal.
  void batchEndReplacesARefusal_data() {
    QTest::addColumn<QString>("lastKind");
    QTest::addColumn<QString>("closingEnd");  // after the last path
    QTest::newRow("last file read") << "log"
                                    << "";
    QTest::newRow("last file missing") << "missing"
                                       << "";
    // Reading the start of a process's memory fails.
    QTest::newRow("last file unreadable") << "unreadable"
                                          << " could not be read to its end: " + Q(ErrorReason(EIO));
  }
  void batchEndReplacesARefusal() {
    QFETCH(QString, lastKind);
    QFETCH(QString, closingEnd);
    TestWindow window;
    Form1& form = *window.form;
    PipeLog pipe(window.data / "a.kss");
    QVERIFY(pipe.ready());
    const std::string last = window.data / "b.kss";
    if (lastKind == "log") {
      WriteFile(last, CountingLog(2));
    } else if (lastKind == "unreadable") {
      std::filesystem::create_symlink("/proc/self/mem", last);
    }
    window.StartOpen(QStringList{Q(pipe.path()), Q(last)});
    QVERIFY(form.BatchRunning());
    window.dialog.answers.push_back(SelectionFromPaths({Q(last)}));
    form.MenuFileOpen()->trigger();
    QCOMPARE(form.Text4()->text(), QString("Open Kissfile refused: log files are still being decoded"));
    // More than the pipe holds: written only once the reader has it open.
    pipe.Write(CountingLog(40000));
    pipe.Close();
    QVERIFY(window.WaitForBatch());
    QCOMPARE(form.Text4()->text(), Q(last) + closingEnd);
  }

  // "Exit" stops the batch in the middle of a file; nothing of it, nor of
  // the files after it, reaches the store.
  void exitStopsTheBatch() {
    TestWindow window;
    Form1& form = *window.form;
    PipeLog pipe(window.data / "a.kss");
    QVERIFY(pipe.ready());
    const std::string b = window.Log("b.kss", CountingLog(3));
    window.StartOpen(QStringList{Q(pipe.path()), Q(b)});
    pipe.Write(CountingLog(40000));
    QTRY_VERIFY_WITH_TIMEOUT(ProgressShare(form.Text4()->text(), 1, 2) > 0, 10000);

    // Bytes keep coming, so the reader's wait for the next piece ends.
    std::atomic<bool> exited{false};
    std::thread feeder([&pipe, &exited] {
      const std::string zeros(std::size_t{64} * 1024, '\0');
      for (int k = 0; k < 4000 && !exited.load(); ++k) {
        pipe.TryWrite(zeros);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    form.MenuFileExit()->trigger();
    exited = true;
    feeder.join();

    QVERIFY(!form.BatchRunning());
    QVERIFY(!form.isVisible());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(form.CurrentFile(), pipe.path());
    // Whatever the stopped batch had queued has been delivered: nothing came of it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(form.Store().RecordCount(), 0);
  }

  void oneFile() {
    TestWindow window;
    const std::string path = window.Log("a.kss", LogOf({{"2026-12-12 10:00:00"}, {"2026-12-12 10:00:05"}}));
    QVERIFY(window.Open(path));
    Form1& form = *window.form;
    QCOMPARE(form.Store().RecordCount(), 2);
    QCOMPARE(form.CurrentFile(), path);
    QCOMPARE(form.Text4()->text(), Q(path));
    QCOMPARE(form.List3(), std::vector<std::string>{path});
    // After the file: channel 3 selected and switched on, navigator refreshed.
    QVERIFY(form.Option1(3)->isChecked());
    QCOMPARE(form.Frame1()->title(), QString("3V3 Bus Current (mA)"));
    QCOMPARE(form.Text2()->text(), QString("#1 / 2"));
    // The frame log holds one line per beacon frame.
    const std::string log = form.Text3().Text();
    QCOMPARE(log.size(), 2 * (2 + 3 + 56 + 2));
    QVERIFY(log.starts_with("29 | "));
    QVERIFY(log.ends_with("\r\n"));
    QVERIFY(window.messages.boxes.empty());
  }

  // Logs that hold no beacon are named after the closing text, with the
  // frames read from them.
  void logsWithoutBeacons_data() {
    QTest::addColumn<QStringList>("logs");  // name=bytes: b beacons, o other frames, s a stamp
    QTest::addColumn<QString>("note");      // after the last log's path; NAME: a log's path
    QTest::newRow("every log with beacons") << QStringList{"a=bb", "b=sb"} << "";
    QTest::newRow("an empty log") << QStringList{"a="} << "; no VORNEL beacons in a (0 frames read)";
    QTest::newRow("other stations' frames and a stamp")
        << QStringList{"a=sooo"} << "; no VORNEL beacons in a (4 frames read)";
    QTest::newRow("two of three without beacons")
        << QStringList{"a=bb", "b=o", "c="} << "; no VORNEL beacons in b (1 frame read) nor in 1 other log";
  }
  void logsWithoutBeacons() {
    QFETCH(QStringList, logs);
    QFETCH(QString, note);
    TestWindow window;
    QStringList paths;
    for (const QString& log : logs) {
      std::string bytes;
      for (const QChar kind : log.section('=', 1)) {
        bytes += kind == 'b'   ? Frame(BeaconData28())
                 : kind == 's' ? Frame("2026-12-12 10:00:00")
                               : Frame("QR9ZZ>CQ: no beacon");
      }
      paths << Q(window.Log(log.section('=', 0, 0).toStdString() + ".kss", bytes));
    }
    QVERIFY(window.Open(paths));
    QString expected = paths.back() + note;
    for (const QString& path : paths) {
      expected.replace(QRegularExpression("in " + QFileInfo(path).baseName() + " \\("), "in " + path + " (");
    }
    QCOMPARE(window.form->Text4()->text(), expected);
    QVERIFY(window.messages.boxes.empty());
  }

  void twoFilesInReverseOrder() {
    TestWindow window;
    Beacon fromA;
    fromA.channels[1] = 10;
    Beacon fromB;
    fromB.channels[1] = 50;
    const std::string a = window.Log("a.kss", LogOf({fromA, fromA}));
    const std::string b = window.Log("b.kss", LogOf({fromB}));
    QVERIFY(window.Open(QStringList{Q(b), Q(a)}));
    const Form1& form = *window.form;
    QCOMPARE(form.List3(), (std::vector<std::string>{a, b}));
    QCOMPARE(form.Store().RecordCount(), 3);
    QCOMPARE(form.Store().ChannelByte(1, 1), 10);
    QCOMPARE(form.Store().ChannelByte(2, 1), 10);
    QCOMPARE(form.Store().ChannelByte(3, 1), 50);
    QCOMPARE(form.CurrentFile(), b);
    QCOMPARE(form.Text4()->text(), Q(b));
  }

  void cancelBeforeAnySelection() {
    TestWindow window;
    window.form->MenuFileOpen()->trigger();  // the dialog answers with a cancel
    const Form1& form = *window.form;
    QCOMPARE(window.dialog.calls, 1);
    QCOMPARE(form.Store().RecordCount(), 0);
    QVERIFY(form.CurrentFile().empty());
    QCOMPARE(form.Text4()->text(), QString());
    QCOMPARE(form.Text2()->text(), QString());
    QCOMPARE(form.Frame1()->title(), QString());
    CheckValueFieldsEmpty(form);
    QVERIFY(window.messages.boxes.empty());
  }

  // A cancelled "Open Kissfile" or "Open Serverlog" changes nothing: not
  // the logs opened, those added, nor a live link's records; no batch runs.
  void cancelKeepsWhatIsLoaded_data() {
    QTest::addColumn<bool>("serverLog");
    QTest::addColumn<bool>("added");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("tooLong");  // the dialog's "too many files" instead of a cancel
    QTest::newRow("open, cancelled") << false << false << false << false;
    QTest::newRow("open and add, cancelled") << false << true << false << false;
    QTest::newRow("open and a link, cancelled") << false << false << true << false;
    QTest::newRow("server log dialog cancelled") << true << true << true << false;
    QTest::newRow("too many files") << false << true << true << true;
  }
  void cancelKeepsWhatIsLoaded() {
    QFETCH(bool, serverLog);
    QFETCH(bool, added);
    QFETCH(bool, live);
    QFETCH(bool, tooLong);
    TestWindow window;
    Form1& form = *window.form;
    const std::string a = window.Log("a.kss", CountingLog(3));
    const std::string b = window.Log("b.kss", CountingLog(2));
    QVERIFY(window.Open(a));
    if (added) {
      form.AddLogFiles(QStringList{Q(b)});
      QVERIFY(window.WaitForBatch());
    }
    if (live) {
      window.store.BeginSource({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
      window.store.Append(MakeBeaconData({"CQ", "QR7XJ", 1, {}}));
    }
    form.HScroll1()->setValue(2);
    const std::int32_t records = form.Store().RecordCount();
    const std::size_t sources = form.Store().SourceCount();
    const QString shown = form.Text2()->text();
    const int calls = window.dialog.calls;

    if (tooLong) {
      window.dialog.answers.push_back({OpenDialogResult::Kind::TooLong, {}});
    }
    (serverLog ? form.MnuOpenServerlog() : form.MenuFileOpen())->trigger();
    QCOMPARE(window.dialog.calls, calls + 1);
    QVERIFY(!form.BatchRunning());
    QCOMPARE(form.Store().RecordCount(), records);
    QCOMPARE(form.Store().SourceCount(), sources);
    QCOMPARE(form.CurrentFile(), added ? b : a);
    QCOMPARE(form.Text2()->text(), shown);
    QCOMPARE(form.List3(), std::vector<std::string>{a});
    QCOMPARE(window.messages.boxes.size(), std::size_t{tooLong ? 1U : 0U});
  }

  // Within one command the reception time carries over from file to file
  // (a log split in two); never from a log of an earlier command.
  void receptionTimeOfOneCommand_data() {
    QTest::addColumn<bool>("oneCommand");
    QTest::addColumn<bool>("timed");  // the unstamped log's records take the stamped one's time
    QTest::newRow("both in one open") << true << true;
    QTest::newRow("opened one after the other") << false << false;
  }
  void receptionTimeOfOneCommand() {
    QFETCH(bool, oneCommand);
    QFETCH(bool, timed);
    TestWindow window;
    const std::string stamped = window.Log("a-small.kss", LogOf({{"2026-12-12 03:09:55"}}));
    const std::string unstamped = window.Log("b-nostamps.kss", LogOf({Beacon{}, Beacon{}}));
    if (oneCommand) {
      QVERIFY(window.Open(QStringList{Q(stamped), Q(unstamped)}));
    } else {
      QVERIFY(window.Open(stamped));
      QVERIFY(window.Open(unstamped));
    }
    const RecordStore& store = window.form->Store();
    const std::int32_t last = store.RecordCount();
    QCOMPARE(last, oneCommand ? 3 : 2);
    QCOMPARE(store.ReceptionMillis(last).has_value(), timed);
    QCOMPARE(std::string(store.RxTime(last).view()), std::string(timed ? "2026-12-12 03:09:55" : ""));
  }

  // The real dialog: each filter lists what its text says, and "All Files
  // (*.*)" every file, with or without an extension.
  void dialogFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("logs") << "Log Files (*.kss)" << QStringList{"a.kss"};
    QTest::newRow("texts") << "Text Files (*.txt)" << QStringList{"b.txt"};
    QTest::newRow("all files") << "All Files (*.*)" << QStringList{"README", "a.kss", "b.txt"};
  }
  void dialogFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, listed);
    TempFolder folder;
    for (const char* name : {"README", "a.kss", "b.txt"}) {
      WriteFile(folder.path() / name, "x");
    }
    QStringList shown;
    QStringList filters;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        return;
      }
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
      if (types != nullptr && list != nullptr) {
        dialog->setDirectory(Q(folder.path().string()));
        for (int k = 0; k < types->count(); ++k) {
          filters << types->itemText(k);
        }
        const int index = types->findText(filter);
        types->setCurrentIndex(index);
        emit types->activated(index);
        emit types->textActivated(filter);
        const QAbstractItemModel& model = *list->model();
        auto names = [&] {
          QStringList result;
          for (int row = 0; row < model.rowCount(list->rootIndex()); ++row) {
            result << model.index(row, 0, list->rootIndex()).data().toString();
          }
          result.sort();
          return result;
        };
        // The folder is read in the background.
        const QDeadlineTimer deadline(5000);
        while (names() != listed && !deadline.hasExpired()) {
          QTest::qWait(10);
        }
        shown = names();
      }
      dialog->reject();
    });
    QtOpenFileDialog real;
    const OpenDialogResult result = real.Show(nullptr, QString());
    QCOMPARE(result.kind, OpenDialogResult::Kind::Cancelled);
    QCOMPARE(filters, (QStringList{"Log Files (*.kss)", "Text Files (*.txt)", "All Files (*.*)"}));
    QCOMPARE(shown, listed);
  }

  // The real dialog bears the title of the command that shows it.
  void realDialogTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Open Kissfile") << QString() << "Open";
    QTest::newRow("Add Kissfile") << "Add Kissfile"
                                  << "Add Kissfile";
  }
  void realDialogTitle() {
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QString shownTitle;
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); dialog != nullptr) {
        shownTitle = dialog->windowTitle();
        dialog->reject();
      }
    });
    QtOpenFileDialog real;
    QCOMPARE(real.Show(nullptr, title).kind, OpenDialogResult::Kind::Cancelled);
    QCOMPARE(shownTitle, shown);
  }

  // A selection of a file that cannot be opened leaves an empty store, and
  // nothing of the records shown before stays in view.
  void unopenableFileEmptiesTheView() {
    TestWindow window;
    Form1& form = *window.form;
    QVERIFY(window.Open(window.Log("a.kss", CountingLog(360))));
    form.HScroll1()->setValue(165);
    QCOMPARE(form.Text2()->text(), QString("#165 / 360"));
    QVERIFY(!form.Label1()->text().isEmpty());

    const std::string missing = window.data / "missing.kss";
    QVERIFY(window.Open(missing));
    QCOMPARE(window.messages.boxes.size(), std::size_t{1});
    QCOMPARE(form.Store().RecordCount(), 0);
    CheckViewEmpty(form);
  }

  void unreadableFileIsReportedAndTheBatchGoesOn() {
    TestWindow window;
    const std::string a = window.Log("a.kss", CountingLog(2));
    const std::string missing = window.data / "b-missing.kss";
    const std::string c = window.Log("c.kss", CountingLog(1));
    QVERIFY(window.Open(QStringList{Q(missing), Q(c), Q(a)}));
    const Form1& form = *window.form;
    QCOMPARE(window.messages.boxes.size(), std::size_t{1});
    const ShownBox& box = window.messages.boxes[0];
    QCOMPARE(box.title, QString("Open Error"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.startsWith("The following error with " + Q(missing) + " occured: \r\nError # "),
             qPrintable(box.text));
    QCOMPARE(form.Store().RecordCount(), 3);
    QCOMPARE(form.CurrentFile(), c);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // The loader without a window: its state, and its signals in order; a
  // stopped batch says nothing more once it is stopped.
  void loaderStatesAndSignals() {
    const TempFolder data;
    WriteFile(data / "a.kss", CountingLog(2));
    const std::string missing = data / "b-missing.kss";
    RecordStore store;
    LogLoader loader(store);
    QStringList events;
    QString lastStatus;
    connect(&loader, &LogLoader::batchStarting, [&] { events << "starting"; });
    connect(&loader, &LogLoader::fileBegins,
            [&](const std::string& path) { events << "begins " + QFileInfo(Q(path)).fileName(); });
    connect(&loader, &LogLoader::openError,
            [&](const std::string& title, const std::string&) { events << Q(title); });
    connect(&loader, &LogLoader::fileDecoded, [&](bool added) { events << (added ? "added" : "decoded"); });
    connect(&loader, &LogLoader::status, [&](const std::string& text) { lastStatus = Q(text); });
    connect(&loader, &LogLoader::batchEnded, [&] { events << "ended"; });
    QCOMPARE(loader.state(), LogLoader::State::Idle);

    loader.Open({missing, data / "a.kss"});
    QCOMPARE(loader.state(), LogLoader::State::Running);
    QVERIFY(loader.Refuses("Open Kissfile"));
    QCOMPARE(lastStatus, QString("Open Kissfile refused: log files are still being decoded"));
    QTRY_COMPARE_WITH_TIMEOUT(loader.state(), LogLoader::State::Ended, 20000);
    QCOMPARE(events, (QStringList{"starting", "begins a.kss", "begins b-missing.kss", "decoded", "Open Error",
                                  "ended"}));
    QCOMPARE(lastStatus, Q(missing));
    QCOMPARE(store.RecordCount(), 2);
    QVERIFY(!loader.Refuses("Open Kissfile"));

    // Stopped on a log being read: once Stop returns, its worker is gone
    // and a call it left waiting finds the batch stopped. (The pipe closes
    // first: a reader waiting for the next piece sees the stop only then.)
    PipeLog pipe(data / "c.kss");
    QVERIFY(pipe.ready());
    events.clear();
    loader.Add({pipe.path(), data / "a.kss"});
    QCOMPARE(events, (QStringList{"starting", "begins c.kss"}));
    QCOMPARE(loader.state(), LogLoader::State::Running);
    pipe.Write(CountingLog(1));
    pipe.Close();
    loader.Stop();
    QCOMPARE(loader.state(), LogLoader::State::Stopped);
    QCoreApplication::processEvents();
    QCOMPARE(events, (QStringList{"starting", "begins c.kss"}));
    QCOMPARE(store.RecordCount(), 2);
  }

  // Between two files pending commands run: a second "Open Kissfile" is
  // refused, an export works on the records decoded so far.
  void commandsDuringABatch() {
    TestWindow window;
    const std::string a = window.Log("a.kss", CountingLog(2));
    const std::string b = window.Log("b.kss", CountingLog(3));
    Form1& form = *window.form;
    QString statusInside;
    bool ran = false;
    QTimer::singleShot(0, &form, [&] {
      ran = true;
      window.dialog.answers.push_back(SelectionFromPaths({Q(b)}));
      form.MenuFileOpen()->trigger();
      statusInside = form.Text4()->text();
      form.WriteCSVFile()->trigger();
    });
    QVERIFY(window.Open(QStringList{Q(a), Q(b)}));
    QVERIFY(ran);
    QCOMPARE(window.dialog.calls, 1);
    QCOMPARE(statusInside, QString("Open Kissfile refused: log files are still being decoded"));
    QCOMPARE(form.Store().RecordCount(), 5);
    QCOMPARE(form.CurrentFile(), b);
    // The export ran before the first file, with no record yet: no table.
    QVERIFY(!std::filesystem::exists(window.data / "a.csv"));
    QVERIFY(!form.BatchRunning());
  }

  // A status text too long for its line loses folders from the front of
  // its paths, the longest path first, never a word of its reason; only a
  // text whose paths are all down to their file names loses its end.
  void statusTextsShortenPathsNotReasons_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room");  // characters
    QTest::addColumn<QString>("shown");
    const QString noBeacons =
        "/tmp/tests/run-4/random.kss; no VORNEL beacons in /tmp/tests/run-4/random.kss "
        "(0 frames read)";
    QTest::newRow("fits") << "/a/b.kss: cannot be read" << 30 << "/a/b.kss: cannot be read";
    QTest::newRow("one folder goes") << "/home/op/limits.ini: line 31: not a number" << 40
                                     << "…/op/limits.ini: line 31: not a number";
    QTest::newRow("every folder goes") << "/home/op/station/limits.ini: line 31: not a number" << 36
                                       << "…/limits.ini: line 31: not a number";
    QTest::newRow("two paths, the longer first") << "/a/x.kss and /very/long/folder/y.kss: same beacons" << 41
                                                 << "/a/x.kss and …/folder/y.kss: same beacons";
    QTest::newRow("both paths of a no-beacons note")
        << noBeacons << 63 << "…/random.kss; no VORNEL beacons in …/random.kss (0 frames read)";
    QTest::newRow("quoted and in brackets") << "could not write \"/srv/data/out.csv\" (/srv/data)" << 36
                                            << "could not write \"…/out.csv\" (…/data)";
    QTest::newRow("Windows paths") << "C:\\Users\\op\\logs\\a.kss: cannot be read" << 27
                                   << "…\\a.kss: cannot be read";
    QTest::newRow("no path: the end goes") << "the link is lost and retrying" << 12 << "the link is…";
    QTest::newRow("paths at their names: the end goes")
        << "/x/a.kss: cannot be read" << 15 << "…/a.kss: canno…";
  }
  void statusTextsShortenPathsNotReasons() {
    QFETCH(QString, text);
    QFETCH(int, room);
    QFETCH(QString, shown);
    const QString fitted = FitByShorteningPaths(
        text, [](const QString& each) { return static_cast<double>(each.size()); }, room);
    QCOMPARE(fitted, shown);
    QVERIFY2(fitted.size() <= room, qPrintable(fitted));
  }

  // The File menu lists the last 8 logs read, the latest first, after the
  // commands it had; they are remembered; one chosen is opened, and the
  // dialogs start in the last log's folder.
  void recentFilesListTheLastLogsAndOpenThem() {
    WindowSettings().remove(QStringLiteral("RecentFiles"));
    const TempFolder folder;  // outlives both windows
    QStringList logs;
    {
      TestWindow window;
      QMenu* file = window.form->MenuFileOpen()->associatedObjects().isEmpty()
                        ? nullptr
                        : qobject_cast<QMenu*>(window.form->MenuFileOpen()->associatedObjects().front());
      QVERIFY(file != nullptr);
      const QList<QAction*> before = file->actions();
      QCOMPARE(before.back()->text(), QString("E&xit"));
      for (int i = 0; i < 10; ++i) {
        logs << Q(folder / ("pass-" + std::to_string(i) + ".kss"));
        WriteFile(logs.back().toStdString(), LogOf({{"2026-12-12 03:09:55"}}));
        QVERIFY(window.Open(logs.back().toStdString()));
      }
      // A log that cannot be read is no recent file.
      QVERIFY(window.Open((window.data / "missing.kss")));
      const QList<QAction*> actions = file->actions();
      QCOMPARE(actions.mid(0, before.size()), before);
      QVERIFY(actions.at(before.size())->isSeparator());
      QStringList entries;
      for (QAction* entry : actions.mid(before.size() + 1)) {
        entries << entry->toolTip();
      }
      QStringList latest;
      for (int i = 9; i >= 2; --i) {
        latest << logs[i];
      }
      QCOMPARE(entries, latest);
      QCOMPARE(actions.at(before.size() + 1)->text().left(3), QString("&1 "));
      QCOMPARE(window.dialog.StartFolder(), QFileInfo(logs.back()).absolutePath());
    }
    TestWindow window;
    QMenu* file = qobject_cast<QMenu*>(window.form->MenuFileOpen()->associatedObjects().front());
    QAction* fifth = nullptr;
    for (QAction* action : file->actions()) {
      if (action->text().startsWith("&5 ")) {
        fifth = action;
      }
    }
    QVERIFY(fifth != nullptr);
    QCOMPARE(fifth->toolTip(), logs[5]);
    fifth->trigger();
    QVERIFY(window.WaitForBatch());
    QCOMPARE(window.form->CurrentFile(), logs[5].toStdString());
    QCOMPARE(window.form->Store().RecordCount(), 1);
    QCOMPARE(file->actions().at(file->actions().size() - 8)->toolTip(), logs[5]);
    WindowSettings().remove(QStringLiteral("RecentFiles"));
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(OpenCommand, vornel::testing::OpenCommandTest)

#include "open_test.moc"
