#pragma once

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "export/exports.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"
#include "ui/main_window/dialogs.hpp"
#include "ui/main_window/form1.hpp"

namespace vornel::testing {

// Hands out prepared answers; an empty queue answers with a cancel.
class FakeDialog final : public OpenFileDialog {
 public:
  OpenDialogResult Show(QWidget* /*parent*/, const QString& title) override {
    ++calls;
    titles << title;
    if (answers.empty()) {
      return {OpenDialogResult::Kind::Cancelled, {}};
    }
    OpenDialogResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<OpenDialogResult> answers;
  int calls = 0;
  QStringList titles;  // asked for, one a call
};

struct ShownBox {
  QString text;
  QString title;
  QMessageBox::Icon icon;
  QWidget* parent = nullptr;
  bool parentOnScreen = false;  // the parent shown and exposed when the box came
};

class FakeMessages final : public MessageBoxes {
 public:
  void Show(QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon) override {
    const bool onScreen = parent != nullptr && parent->isVisible() && parent->windowHandle() != nullptr &&
                          parent->windowHandle()->isExposed();
    boxes.push_back({text, title, icon, parent, onScreen});
  }
  std::vector<ShownBox> boxes;
};

// One beacon of a hand-made log: the time stamp sent before it (none when
// empty), its channel bytes and its on-board clock.
struct Beacon {
  std::string rxTime;
  std::array<std::uint8_t, 8> channels{1, 100, 127, 8, 4, 100, 0, 80};
  std::uint32_t obc = 1;
};

inline std::string LogOf(const std::vector<Beacon>& beacons) {
  std::string log;
  for (const Beacon& beacon : beacons) {
    if (!beacon.rxTime.empty()) {
      log += Frame(beacon.rxTime);
    }
    log += Frame(BeaconData28(beacon.channels, beacon.obc));
  }
  return log;
}

// `count` beacons, a time stamp before each, channel 3 counting up.
inline std::string CountingLog(int count) {
  std::vector<Beacon> beacons;
  for (int i = 0; i < count; ++i) {
    Beacon beacon;
    beacon.rxTime = "2026-12-12 10:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + ":00";
    beacon.channels[3] = static_cast<std::uint8_t>(i % 256);
    beacons.push_back(beacon);
  }
  return LogOf(beacons);
}

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// A menu text as the menu shows it: without the "&" that marks its access
// key ("&&" shows one "&").
inline QString ShownText(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
    }
    shown += text[i];
  }
  return shown;
}

// The main window over its own record store and a fresh program folder
// (with `confIni` as its settings file and `limitsIni` as its limits file
// when given), shown on the offscreen screen.
class TestWindow {
 public:
  explicit TestWindow(const std::string& confIni = {}, bool withConfIni = false,
                      const std::string& limitsIni = {}) {
    if (withConfIni || !confIni.empty()) {
      WriteFile(program.path() / "conf.ini", confIni);
    }
    if (!limitsIni.empty()) {
      WriteFile(program.path() / "limits.ini", limitsIni);
    }
    form = std::make_unique<Form1>(store, dialog, messages, Q(program.path().string()));
    form->show();
    exposed = QTest::qWaitForWindowExposed(form.get());
  }

  // A log file in the data folder.
  std::string Log(const std::string& name, const std::string& bytes) const {
    const std::string path = data / name;
    WriteFile(path, bytes);
    return path;
  }

  // "Open Kissfile" with the dialog answering `paths`, returning while the
  // files are decoded.
  void StartOpen(const QStringList& paths) {
    dialog.answers.push_back(SelectionFromPaths(paths));
    form->MenuFileOpen()->trigger();
  }

  // Runs the event loop until the open batch has ended.
  void WaitForBatch() const {
    const QDeadlineTimer deadline(60000);
    while (form->BatchRunning() && !deadline.hasExpired()) {
      QTest::qWait(1);
    }
    QVERIFY2(!form->BatchRunning(), "the open batch did not end");
  }

  // "Open Kissfile" with the dialog answering `paths`, until every file is decoded.
  void Open(const QStringList& paths) {
    StartOpen(paths);
    WaitForBatch();
  }
  void Open(const std::string& path) { Open(QStringList{Q(path)}); }

  TempFolder program;
  TempFolder data;
  RecordStore store;  // outlives the window
  FakeDialog dialog;
  FakeMessages messages;
  std::unique_ptr<Form1> form;
  bool exposed = false;
};

}  // namespace vornel::testing
