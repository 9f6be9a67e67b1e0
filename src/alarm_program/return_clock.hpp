#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "alarms/alarm_tracker.hpp"

namespace vornel {

// The returns of live alarms, confirmed on this machine's clock: each
// Returning event is due once the gap has passed since it arrived, and
// `confirm` is called with it then (AlarmTracker::ConfirmReturn ignores
// one whose alarm re-opened since). Shared by the window and vornel-live.
class ReturnClock final : public QObject {
 public:
  using Confirm = std::function<void(const ReturnSchedule::Due&)>;
  ReturnClock(Confirm confirm, QObject* parent = nullptr);

  void Add(const AlarmEvent& returning, std::int64_t gapMillis);
  // Forgets every return waiting (the list was made anew).
  void Clear();

 private:
  void ConfirmDue();

  Confirm confirm_;
  ReturnSchedule schedule_;
  QTimer timer_;  // runs while a return waits
};

}  // namespace vornel
