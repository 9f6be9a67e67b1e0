#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace vornel::bench {

// The longest time between two runs of a 10 ms timer: how long the event
// loop was kept from running.
class Heartbeat {
 public:
  Heartbeat() {
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longestGapMs_ = std::max(longestGapMs_, sinceLast_.restart()); });
    sinceLast_.start();
    timer_.start(10);
  }
  // The longest gap so far, the one still running included.
  [[nodiscard]] qint64 LongestGapMs() const { return std::max(longestGapMs_, sinceLast_.elapsed()); }
  // Runs the event loop a little longer first, so a gap that ends now counts.
  [[nodiscard]] qint64 SettledLongestGapMs() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return longestGapMs_;
  }

 private:
  QTimer timer_;
  QElapsedTimer sinceLast_;
  qint64 longestGapMs_ = 0;
};

}  // namespace vornel::bench
