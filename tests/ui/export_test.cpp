#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>

#include "common/hex.hpp"
#include "ui/report_pdf/report_command.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Answers the next save dialog of `window`: keeps the name it proposed in
// `proposed`, then chooses `answer`, or cancels where that is empty.
void AnswerSaveDialog(QWidget* window, QString& proposed, const QString& answer) {
  QTimer::singleShot(0, window, [&proposed, answer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    proposed = dialog->selectedFiles().value(0);
    if (answer.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(answer);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  void beforeAnyLogNothingIsWritten() {
    TestWindow window;
    Form1& form = *window.form;
    for (QAction* command : {form.WriteCSVFile(), form.WriteTLMFile(), form.WriteReport()}) {
      form.Text4()->setText("earlier");
      command->trigger();
      QCOMPARE(form.Text4()->text(), QString("no input file"));
    }
    QVERIFY(std::filesystem::is_empty(window.data.path()));
  }

  void csvNamedAfterTheLastLog() {
    TestWindow window;
    const std::string a = window.Log("a.kss", CountingLog(2));
    const std::string b = window.Log("beacon.2018.kss", CountingLog(3));
    window.Open(QStringList{Q(b), Q(a)});
    window.form->WriteCSVFile()->trigger();
    const std::string csv = window.data / "beacon.2018.csv";
    QCOMPARE(window.form->Text4()->text(), Q(csv + " has been written"));
    const std::vector<std::string> lines = Lines(ReadFile(csv));
    QCOMPARE(lines.size(), std::size_t{6});
    QCOMPARE(lines[0], std::string("time;SU Mode;Batt Voltage;Batt Current;3V3 Bus Current;5V Bus Current;"
                                   "TRX Temperature;NULL;Battery Temperature;"));
    QCOMPARE(lines[1], std::string("2026-12-12 10:00:00;1.0;8.0;0.0;0.0;100.0;10.0;0.0;5.0;"));
  }

  // The table never overwrites a log, loaded (opened or added) or not: it
  // goes beside it, and the status line names it. A log opened anew leaves
  // the earlier ones behind, but one that is no table of ours still stays.
  void csvNeverOverwritesALoadedLog() {
    TestWindow window;
    Form1& form = *window.form;
    const std::string log = CountingLog(2);
    const std::string pass = window.Log("pass.csv", log);
    const std::string records = window.data / "pass-records.csv";
    window.Open(pass);
    form.WriteCSVFile()->trigger();
    QCOMPARE(form.Text4()->text(), Q(records + " has been written"));
    QCOMPARE(ReadFile(pass), log);
    QCOMPARE(Lines(ReadFile(records)).size(), std::size_t{1 + 2});

    // Named after the added pass.kss, the table would be pass.csv.
    const std::string added = window.Log("pass.kss", CountingLog(3));
    form.AddLogFiles({Q(added)});
    window.WaitForBatch();
    form.WriteCSVFile()->trigger();
    QCOMPARE(form.Text4()->text(), Q(records + " has been written"));
    QCOMPARE(ReadFile(pass), log);
    QCOMPARE(Lines(ReadFile(records)).size(), std::size_t{1 + 2 + 3});

    window.Open(added);
    form.WriteCSVFile()->trigger();
    QCOMPARE(form.Text4()->text(), Q(records + " has been written"));
    QCOMPARE(ReadFile(pass), log);
    QCOMPARE(Lines(ReadFile(records)).size(), std::size_t{1 + 3});
  }

  // The summary copies the value fields, so it follows the record on view.
  void tlmSummaryFollowsTheRecordOnView() {
    TestWindow window;
    Beacon first;
    first.rxTime = "2026-12-12 10:11:12";
    first.channels = {0, 10, 127, 8, 4, 100, 0, 80};
    Beacon second;
    second.rxTime = "2026-12-12 10:11:17";
    second.channels = {1, 20, 0, 9, 4, 100, 3, 40};
    const std::string a = window.Log("a.kss", LogOf({first, second}));
    window.Open(a);
    Form1& form = *window.form;
    const std::string tlm = window.data / "a.tlm";

    form.WriteTLMFile()->trigger();
    QCOMPARE(form.Text4()->text(), Q(tlm + " has been written"));
    std::vector<std::string> lines = Lines(ReadFile(tlm));
    QCOMPARE(lines.size(), std::size_t{3 + 2 + 1 + 4});
    QVERIFY(lines[3].starts_with("2026-12-12 10:11:12 | "));
    QCOMPARE(lines[6],
             std::string(
                 "SU Mode             no science measurement           |  Batt Voltage        3.50    V   "));

    form.HScroll1()->setValue(2);
    form.WriteTLMFile()->trigger();
    lines = Lines(ReadFile(tlm));
    QCOMPARE(
        lines[6],
        std::string("SU Mode             normal operation           |  Batt Voltage        4.00    V   "));
    QCOMPARE(lines[7],
             std::string("Batt Current        -1000.00mA         |  3V3 Bus Current     225.00  mA  "));
    QCOMPARE(lines[8],
             std::string("5V Bus Current      100.00  mA         |  TRX Temperature     10.00   C   "));
    QCOMPARE(lines[9],
             std::string("NULL                3.00               |  Battery Temperature -5.00   C   "));
  }

  // "Write report..." asks where to save, proposing NAME-report.pdf where
  // the CSV table would go (an earlier report of ours, never a log or
  // another PDF), over every record or the chart window's visible range.
  // With nothing to report it asks nothing.
  void reportWhereTheUserChoosesOverTheChartsRange() {
    TestWindow window;
    Form1& form = *window.form;
    const std::string log = window.Log("pass.kss", CountingLog(5));
    window.Open(log);
    const std::string report = window.data / "pass-report.pdf";
    QString proposed;
    AnswerSaveDialog(&form, proposed, Q(report));
    form.WriteReport()->trigger();
    QCOMPARE(proposed, Q(report));
    QCOMPARE(form.Text4()->text(), Q(report + " has been written"));
    QVERIFY(ReadFile(report).starts_with("%PDF-"));

    // Its own earlier report is proposed again, another program's PDF is
    // not; a cancel writes nothing and leaves the status line.
    AnswerSaveDialog(&form, proposed, {});
    form.WriteReport()->trigger();
    QCOMPARE(proposed, Q(report));
    const std::string other = "%PDF-1.4\n1 0 obj\n<<\n/Creator (Writer)\n>>\nendobj\n";
    WriteFile(report, other);
    form.Text4()->setText("earlier");
    AnswerSaveDialog(&form, proposed, {});
    form.WriteReport()->trigger();
    QCOMPARE(proposed, Q(window.data / "pass-records-report.pdf"));
    QCOMPARE(form.Text4()->text(), QString("earlier"));
    QCOMPARE(ReadFile(report), other);
    QCOMPARE(FilesIn(window.data.path()), (std::vector<std::string>{"pass-report.pdf", "pass.kss"}));

    // A log is never chosen over.
    QCOMPARE(WriteReportTo(log, log, window.store, {}),
             log + " was not written: it is one of the logs read (" + log + ")");
    QCOMPARE(ReadFile(log), CountingLog(5));

    std::filesystem::remove(report);
    form.MnuChartWindow()->trigger();
    const double first = form.Chart()->Index().X(0);
    form.Chart()->SetVisibleRange(first + 90'000.0, first + 150'000.0);
    AnswerSaveDialog(&form, proposed, Q(report));
    form.WriteReport()->trigger();
    QCOMPARE(form.Text4()->text(), Q(report + " has been written"));
    form.Chart()->SetVisibleRange(first + 10'000.0, first + 50'000.0);
    form.WriteReport()->trigger();
    QCOMPARE(form.Text4()->text(),
             Q(report + " was not written: no record lies in the chart's visible range"));
  }

  // A log that could not be opened leaves the store empty: the tables of
  // its name are not written, and an earlier one stays.
  void nothingToWriteAfterAFailedOpen() {
    TestWindow window;
    Form1& form = *window.form;
    const std::string earlier = ReadFile(
        window.Log("gone.csv", CsvHeaderLine(DefaultChannelNames()) + "2026-12-12 10:00:00;1.0;\r\n"));
    window.Open(window.data / "gone.kss");
    QCOMPARE(form.CurrentFile(), window.data / "gone.kss");
    for (QAction* command : {form.WriteCSVFile(), form.WriteTLMFile()}) {
      command->trigger();
      QCOMPARE(form.Text4()->text(), QString("no records to write"));
    }
    QCOMPARE(FilesIn(window.data.path()), std::vector<std::string>{"gone.csv"});
    QCOMPARE(ReadFile(window.data / "gone.csv"), earlier);
  }

  // A server's JSON opened with its frame CSV beside it: that CSV is no
  // table of ours, so the table goes beside it.
  void aServerCsvBesideTheLogStays() {
    TestWindow window;
    Form1& form = *window.form;
    const std::string beacon = BeaconData28({1, 100, 127, 8, 4, 100, 0, 80});
    std::string hex;
    AppendHex(hex, reinterpret_cast<const std::uint8_t*>(beacon.data()), beacon.size());
    const std::string serverCsv = "2026-12-12 20:00:05|" + hex + "|OK1ABC-JO70fd\r\n";
    window.Log("real.csv", serverCsv);
    window.Open(
        window.Log("real.json", R"({"count":1,"next":null,"results":[{"frame":")" + hex +
                                    R"(","timestamp":"2026-12-12T20:00:05Z","observer":"OK1ABC"}]})"));
    form.WriteCSVFile()->trigger();
    QCOMPARE(form.Text4()->text(), Q(window.data / "real-records.csv" + " has been written"));
    QCOMPARE(ReadFile(window.data / "real.csv"), serverCsv);
    QCOMPARE(Lines(ReadFile(window.data / "real-records.csv")).size(), std::size_t{2});
  }

  // An output that cannot be written is reported with path and reason,
  // and nothing claims success.
  void failuresAreReported() {
    TestWindow window;
    const std::string a = window.Log("a.kss", CountingLog(2));
    window.Open(a);
    Form1& form = *window.form;
    for (const auto& [command, extension] :
         {std::pair{form.WriteCSVFile(), ".csv"}, std::pair{form.WriteTLMFile(), ".tlm"}}) {
      std::string name = "a";
      name += extension;
      const std::string output = window.data / name;
      std::filesystem::create_directory(output);  // a folder where the file should go
      command->trigger();
      const QString status = form.Text4()->text();
      QVERIFY2(status.startsWith(Q(output + " could not be written: ")), qPrintable(status));
      QVERIFY(status.size() > Q(output + " could not be written: ").size());
      QVERIFY(std::filesystem::is_directory(output));
    }
    const std::string report = window.data / "missing/a-report.pdf";
    QString proposed;
    AnswerSaveDialog(&form, proposed, Q(report));
    form.WriteReport()->trigger();
    const QString status = form.Text4()->text();
    QVERIFY2(status.startsWith(Q(report + " could not be written: ")), qPrintable(status));
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(Exports, vornel::testing::ExportTest)

#include "export_test.moc"
