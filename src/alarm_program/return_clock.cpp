/*
 * Holds returning alarm events in a ReturnSchedule keyed by steady-clock due time and calls
 * confirm_ for each once due, with one single-shot timer armed for the earliest due time still
 * waiting.
 */
#include "alarm_program/return_clock.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/sync_pacer.hpp"

namespace vornel {

namespace {
// A longer wait is taken in steps: a timer's interval is an int.
constexpr std::int64_t kLongestWaitMillis = 3'600'000;
}  // namespace

ReturnClock::ReturnClock(Confirm confirm, QObject* parent) : QObject(parent), confirm_(std::move(confirm)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &ReturnClock::ConfirmDue);
}

void ReturnClock::Add(const AlarmEvent& returning, std::int64_t gapMillis) {
  schedule_.Add(returning, SteadyClockMillis() + gapMillis);
  // With the timer idle, the new entry is checked and the timer armed at once.
  if (!timer_.isActive()) {
    ConfirmDue();
  }
}

void ReturnClock::Clear() {
  schedule_.Clear();
  timer_.stop();
}

void ReturnClock::ConfirmDue() {
  for (const ReturnSchedule::Due& due : schedule_.TakeDue(SteadyClockMillis())) {
    confirm_(due);
  }
  if (const std::optional<std::int64_t> next = schedule_.NextDueMillis()) {
    // A due time already past gives 0, firing on the next event-loop pass; a wait longer than an
    // hour fires after an hour, and ConfirmDue re-arms for the rest.
    timer_.start(
        static_cast<int>(std::clamp<std::int64_t>(*next - SteadyClockMillis(), 0, kLongestWaitMillis)));
  }
}

}  // namespace vornel
