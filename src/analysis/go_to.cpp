/*
 * Reads what the operator typed and resolves it against the store. ParseGoToInput tries, in order,
 * digits, the word pass with a number, and finally a date and time, which it pads to full seconds
 * before ParseIsoMillis reads it. ResolveGoTo then acts on the kind. Record numbers are checked
 * against RecordCount. A time scans every record through FindNearest. A pass number builds a fresh
 * TimeIndex and splits it with FindPasses. Nothing is kept between calls, so each lookup by time
 * or by pass walks the whole store.
 */
#include "analysis/go_to.hpp"

#include <algorithm>
#include <string>

#include "analysis/passes.hpp"
#include "analysis/time_index.hpp"
#include "common/text_trim.hpp"

namespace vornel {
namespace {

constexpr std::size_t kDateLength = 10;     // YYYY-MM-DD
constexpr std::size_t kMinutesLength = 16;  // YYYY-MM-DD hh:mm
constexpr std::string_view kPassWord = "pass";
// Beyond any store's count, and still held by the value.
constexpr std::size_t kLongestNumber = 12;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as a number; too many of them as one beyond any count.
std::int64_t NumberOf(std::string_view digits) {
  // Twelve digits or fewer always fit in an int64 for stoll. Longer text becomes INT64_MAX, which
  // the range checks then reject instead of stoll throwing out_of_range.
  return digits.size() > kLongestNumber ? INT64_MAX : std::stoll(std::string(digits));
}

}  // namespace

std::optional<GoToInput> ParseGoToInput(std::string_view text) {
  text = TrimmedOf(text);
  if (AllDigits(text)) {
    return GoToInput{GoToInput::Kind::Record, NumberOf(text)};
  }
  // The text must be longer than the word, so a bare word falls through to the time parse. Both
  // "pass 7" and "pass7" give 7, and any non-digit after the word rejects the text outright.
  if (text.size() > kPassWord.size() && SameIgnoringCase(text.substr(0, kPassWord.size()), kPassWord)) {
    const std::string_view number = TrimmedOf(text.substr(kPassWord.size()));
    if (AllDigits(number)) {
      return GoToInput{GoToInput::Kind::Pass, NumberOf(number)};
    }
    return std::nullopt;
  }
  // A trailing Z or z is dropped before the length checks, so a date followed by Z still counts as
  // ten characters.
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
    text.remove_suffix(1);
  }
  std::string full(text);
  // Both short forms are padded, so they reach ParseIsoMillis carrying seconds.
  if (full.size() == kDateLength) {
    full += " 00:00:00";
  } else if (full.size() == kMinutesLength) {
    full += ":00";
  }
  // Only fractions of a second may follow the seconds.
  if (full.size() > kIsoDateTimeLength) {
    const std::string_view rest = std::string_view(full).substr(kIsoDateTimeLength);
    // The rest must be a dot followed by at least one digit; a bare dot or trailing letters reject
    // the text.
    if (rest.size() < 2 || rest.front() != '.' || !AllDigits(rest.substr(1))) {
      return std::nullopt;
    }
  }
  const std::optional<std::int64_t> millis = ParseIsoMillis(full);
  if (!millis) {
    return std::nullopt;
  }
  return GoToInput{GoToInput::Kind::Time, *millis};
}

namespace {

// The record nearest a time, and the earliest and latest reception time.
struct NearestTimed {
  std::optional<std::int32_t> record;
  std::int64_t earliest = INT64_MAX;
  std::int64_t latest = INT64_MIN;
};

// Walks every record once, with index holding its number counted from 1. The strict comparison
// keeps the first of equally near records.
NearestTimed FindNearest(const RecordStore& store, std::int64_t millis) {
  NearestTimed found;
  std::optional<std::int32_t>& nearest = found.record;
  std::uint64_t nearestDistance = UINT64_MAX;
  std::int32_t index = 0;
  // Records share their stamps: each stamp of a chunk is read once.
  const RecordChunk* chunk = nullptr;
  // A null chunk and UINT32_MAX force the stamp to be read on the first record.
  std::uint32_t stampIndex = UINT32_MAX;
  std::int64_t stampMillis = ReceptionStamp::kNoTime;
  store.ForEach(1, store.RecordCount(), [&](const RecordSlot& slot, const RecordChunk& owner) {
    ++index;
    if (&owner != chunk || slot.stamp != stampIndex) {
      chunk = &owner;
      stampIndex = slot.stamp;
      stampMillis = owner.Stamp(slot.stamp).unixMillis;
    }
    if (stampMillis == ReceptionStamp::kNoTime) {
      return;
    }
    found.earliest = std::min(found.earliest, stampMillis);
    found.latest = std::max(found.latest, stampMillis);
    // The smaller value is subtracted from the larger, so the unsigned distance is never negative.
    const std::uint64_t distance = stampMillis > millis ? static_cast<std::uint64_t>(stampMillis - millis)
                                                        : static_cast<std::uint64_t>(millis - stampMillis);
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = index;
    }
  });
  return found;
}

}  // namespace

std::optional<std::int32_t> NearestRecordByTime(const RecordStore& store, std::int64_t millis) {
  return FindNearest(store, millis).record;
}

namespace {

// The first record in time of pass `number` (from 1) over every timed record.
GoToResult GoToPass(const RecordStore& store, std::int64_t number, double gapMillis) {
  // A fresh index is built on each call, catching up on the whole store.
  TimeIndex index;
  index.CatchUp(store);
  if (index.empty()) {
    return {GoToResult::Outcome::NoTimedRecord, 0, number};
  }
  const std::vector<Pass> passes = FindPasses(index.Xs(), gapMillis);
  // The unsigned cast only happens once number is known to be at least 1. PassOutOfRange carries
  // the pass count in the record field.
  if (number < 1 || static_cast<std::uint64_t>(number) > passes.size()) {
    return {GoToResult::Outcome::PassOutOfRange, static_cast<std::int32_t>(passes.size()), number};
  }
  const Pass& pass = passes[static_cast<std::size_t>(number - 1)];
  return {GoToResult::Outcome::Found, index.Record(pass.begin), number};
}

}  // namespace

GoToResult ResolveGoTo(const RecordStore& store, std::string_view text, double gapMillis) {
  const std::optional<GoToInput> input = ParseGoToInput(text);
  if (!input) {
    return {GoToResult::Outcome::NotRecordOrTime, 0};
  }
  if (input->kind == GoToInput::Kind::Pass) {
    return GoToPass(store, input->value, gapMillis);
  }
  if (input->kind == GoToInput::Kind::Record) {
    if (input->value < 1 || input->value > store.RecordCount()) {
      return {GoToResult::Outcome::RecordOutOfRange, 0};
    }
    return {GoToResult::Outcome::Found, static_cast<std::int32_t>(input->value)};
  }
  // The record is found first; outsideMillis is then set only when the time falls outside the
  // timed span. Asking 5000 ms before the earliest reception time gives -5000, together with the
  // earliest record.
  const NearestTimed nearest = FindNearest(store, input->value);
  if (!nearest.record) {
    return {GoToResult::Outcome::NoTimedRecord, 0};
  }
  GoToResult result{GoToResult::Outcome::Found, *nearest.record};
  if (input->value < nearest.earliest) {
    result.outsideMillis = input->value - nearest.earliest;
  } else if (input->value > nearest.latest) {
    result.outsideMillis = input->value - nearest.latest;
  }
  return result;
}

}  // namespace vornel
