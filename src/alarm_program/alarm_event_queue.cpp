#include "alarm_program/alarm_event_queue.hpp"

#include <algorithm>
#include <utility>

namespace vornel {

std::optional<EventUrgency> AlarmEventQueue::Push(EventUrgency urgency, std::vector<std::string> arguments) {
  std::optional<EventUrgency> dropped;
  // When full, the oldest waiting Return event goes first: at capacity 2 holding Urgent then
  // Return, pushing Urgent drops the Return. With no Return waiting, a new Return is refused and a
  // new non-Return event pushes out the oldest.
  if (waiting_.size() >= capacity_) {
    const auto oldestReturn = std::find_if(waiting_.begin(), waiting_.end(), [](const Waiting& each) {
      return each.urgency == EventUrgency::Return;
    });
    if (oldestReturn != waiting_.end()) {
      waiting_.erase(oldestReturn);
      dropped = EventUrgency::Return;
    } else if (urgency == EventUrgency::Return || waiting_.empty()) {
      return urgency;  // every waiting event is urgent (or nothing may wait): this one goes
    } else {
      waiting_.pop_front();
      dropped = EventUrgency::Urgent;
    }
  }
  waiting_.push_back({urgency, std::move(arguments)});
  return dropped;
}

std::optional<std::vector<std::string>> AlarmEventQueue::Pop() {
  if (waiting_.empty()) {
    return std::nullopt;
  }
  std::vector<std::string> arguments = std::move(waiting_.front().arguments);
  waiting_.pop_front();
  return arguments;
}

std::size_t AlarmEventQueue::Clear() {
  const std::size_t count = waiting_.size();
  waiting_.clear();
  return count;
}

}  // namespace vornel
