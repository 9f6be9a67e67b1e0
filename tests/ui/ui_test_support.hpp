#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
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

// The contrast ratio of two colours as the web's accessibility guidelines
// define it: 1 (none) to 21 (black on white).
inline double ContrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& colour) {
    const auto linear = [](double channel) {
      return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
  };
  const double first = luminance(a) + 0.05;
  const double second = luminance(b) + 0.05;
  return std::max(first, second) / std::min(first, second);
}

// Why `widget`, in the menu bar of `window`, cannot be read by a person
// there: hidden, outside the menu bar, too narrow for its text, or no
// pixel of it drawn on the window. Empty when it can.
inline QString UnreadableInMenuBar(QMainWindow& window, const QWidget& widget, const QString& text) {
  if (!widget.isVisible()) {
    return QStringLiteral("hidden");
  }
  const QRect inBar(widget.mapTo(window.menuBar(), QPoint(0, 0)), widget.size());
  if (!window.menuBar()->rect().contains(inBar)) {
    return QStringLiteral("at %1,%2 %3x%4, outside the menu bar's %5x%6")
        .arg(inBar.x())
        .arg(inBar.y())
        .arg(inBar.width())
        .arg(inBar.height())
        .arg(window.menuBar()->width())
        .arg(window.menuBar()->height());
  }
  if (widget.fontMetrics().horizontalAdvance(text) > widget.contentsRect().width()) {
    return QStringLiteral("%1 px wide for \"%2\"").arg(widget.contentsRect().width()).arg(text);
  }
  // The window as drawn: the widget's place has pixels of another colour
  // than the menu bar's own.
  const QImage shown = window.grab().toImage();
  const QRect inWindow(widget.mapTo(&window, QPoint(0, 0)), widget.size());
  const QColor background = shown.pixelColor(window.menuBar()->mapTo(&window, QPoint(1, 1)));
  for (int y = inWindow.top(); y <= inWindow.bottom(); ++y) {
    for (int x = inWindow.left(); x <= inWindow.right(); ++x) {
      if (shown.pixelColor(x, y) != background) {
        return {};
      }
    }
  }
  return QStringLiteral("nothing drawn");
}

// Why `label`, a text in the shown `window`, cannot be read whole there:
// hidden, outside the window, or too small for its text as it wraps (or,
// when it does not wrap, for its one line). Empty when it can.
inline QString ClippedInWindow(const QWidget& window, const QLabel& label) {
  if (!label.isVisible()) {
    return QStringLiteral("hidden");
  }
  // Each widget it lies in may cut it off, up to the window.
  const QRect inWindow(label.mapTo(&window, QPoint(0, 0)), label.size());
  for (const QWidget* around = label.parentWidget(); around != nullptr; around = around->parentWidget()) {
    const QRect aroundInWindow(around->mapTo(&window, QPoint(0, 0)), around->size());
    if (!aroundInWindow.contains(inWindow)) {
      return QStringLiteral("at %1,%2 %3x%4, outside its %5 at %6,%7 %8x%9")
          .arg(inWindow.x())
          .arg(inWindow.y())
          .arg(inWindow.width())
          .arg(inWindow.height())
          .arg(QString::fromLatin1(around->metaObject()->className()))
          .arg(aroundInWindow.x())
          .arg(aroundInWindow.y())
          .arg(aroundInWindow.width())
          .arg(aroundInWindow.height());
    }
    if (around == &window) {
      break;
    }
  }
  const QRect room = label.contentsRect();
  const QRect needed = label.fontMetrics().boundingRect(
      room.adjusted(0, 0, 0, 100000), label.wordWrap() ? Qt::TextWordWrap : 0, label.text());
  if (needed.width() > room.width() || needed.height() > room.height()) {
    return QStringLiteral("%1x%2 for \"%3\", which needs %4x%5")
        .arg(room.width())
        .arg(room.height())
        .arg(label.text())
        .arg(needed.width())
        .arg(needed.height());
  }
  return {};
}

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

  // Runs the event loop until the open batch has ended; false when it did
  // not, for the test to stop at: QVERIFY(window.WaitForBatch()).
  [[nodiscard]] bool WaitForBatch() const {
    if (QTest::qWaitFor([this] { return !form->BatchRunning(); }, 60000)) {
      return true;
    }
    qWarning("the open batch did not end");
    return false;
  }

  // "Open Kissfile" with the dialog answering `paths`, until every file is
  // decoded; false when the batch did not end (QVERIFY(window.Open(...))).
  [[nodiscard]] bool Open(const QStringList& paths) {
    StartOpen(paths);
    return WaitForBatch();
  }
  [[nodiscard]] bool Open(const std::string& path) { return Open(QStringList{Q(path)}); }

  TempFolder program;
  TempFolder data;
  RecordStore store;  // outlives the window
  FakeDialog dialog;
  FakeMessages messages;
  std::unique_ptr<Form1> form;
  bool exposed = false;
};

}  // namespace vornel::testing
