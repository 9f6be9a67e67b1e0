#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vornel {

// How much an event may wait: an alarm that opens or turns critical must
// reach the operator; a return only says that things are well again.
enum class EventUrgency : std::uint8_t { Urgent, Return };

// The alarm program's events that wait for a free run, oldest first, at most
// `capacity` of them. A full queue makes room by dropping the oldest waiting
// return; only when no return waits does an urgent event go (the oldest
// waiting one, so the newest state is run), and a return that comes then is
// the one dropped.
class AlarmEventQueue {
 public:
  explicit AlarmEventQueue(std::size_t capacity) : capacity_(capacity) {}

  // Queues an event's arguments; returns the urgency of the event dropped
  // to make room, if one was.
  std::optional<EventUrgency> Push(EventUrgency urgency, std::vector<std::string> arguments);
  // The oldest waiting event's arguments, taken out; none when empty.
  std::optional<std::vector<std::string>> Pop();
  // Drops every waiting event; returns how many there were.
  std::size_t Clear();

  [[nodiscard]] std::size_t Size() const { return waiting_.size(); }

 private:
  struct Waiting {
    EventUrgency urgency;
    std::vector<std::string> arguments;
  };
  std::size_t capacity_;
  std::deque<Waiting> waiting_;
};

}  // namespace vornel
