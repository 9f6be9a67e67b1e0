/*
 * Keeps DuplicateFilter's two indexes in step. It also keeps Hearings: an append-only list of
 * (record, source) pairs that is sorted by record only when it is first read after a change.
 */
#include "store/duplicate_filter.hpp"

#include <algorithm>

namespace vornel {

// Both indexes always share one window, and window() reads it from the timed one.
void DuplicateFilter::SetWindow(std::int64_t windowMillis) {
  timed_.SetWindow(windowMillis);
  untimed_.SetWindow(windowMillis);
}

void DuplicateFilter::Clear() {
  timed_.Clear();
  untimed_.Clear();
}

void Hearings::Clear() {
  pairs_.clear();
  sorted_ = true;
}

// An immediate repeat of the last pair is skipped. sorted_ stays true only while positions arrive
// in non-decreasing order.
void Hearings::Add(std::uint32_t position, SourceId source) {
  const std::pair<std::uint32_t, SourceId> hearing{position, source};
  if (!pairs_.empty() && pairs_.back() == hearing) {
    return;
  }
  sorted_ = sorted_ && (pairs_.empty() || pairs_.back().first <= position);
  pairs_.push_back(hearing);
}

// The sort is stable, so each record's sources keep the order they were added in. pairs_ is
// mutable so that this const read can sort it. lower_bound finds the first pair for the position,
// and each source is then appended at most once.
void Hearings::AppendSources(std::uint32_t position, std::vector<SourceId>& sources) const {
  if (!sorted_) {
    std::stable_sort(pairs_.begin(), pairs_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sorted_ = true;
  }
  auto hearing = std::lower_bound(pairs_.begin(), pairs_.end(), position,
                                  [](const auto& entry, std::uint32_t at) { return entry.first < at; });
  for (; hearing != pairs_.end() && hearing->first == position; ++hearing) {
    if (std::find(sources.begin(), sources.end(), hearing->second) == sources.end()) {
      sources.push_back(hearing->second);
    }
  }
}

}  // namespace vornel
