#pragma once

// "Go to record or time": what the operator typed, read as a record number,
// a UTC date and time or a pass, and the record it leads to, in one call:
// the window only asks.

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/record_store.hpp"

namespace vornel {

// A record number (from 1), a time (milliseconds since 1970, UTC) or a
// pass number (from 1).
struct GoToInput {
  enum class Kind : std::uint8_t { Record, Time, Pass };
  Kind kind = Kind::Record;
  std::int64_t value = 0;
};

// Digits alone are a record number; a time is "YYYY-MM-DD", "YYYY-MM-DD
// hh:mm", "YYYY-MM-DD hh:mm:ss" or that with fractions of a second, a "T"
// for the blank and a "Z" at the end allowed; "pass N" (any case) is pass N.
// Blanks around are ignored.
// None for anything else.
std::optional<GoToInput> ParseGoToInput(std::string_view text);

// The record whose reception time lies nearest `millis` (the first of equals),
// records without a time skipped; none when no record has a time.
std::optional<std::int32_t> NearestRecordByTime(const RecordStore& store, std::int64_t millis);

struct GoToResult {
  enum class Outcome : std::uint8_t {
    Found,
    NotRecordOrTime,   // the text is neither
    RecordOutOfRange,  // a number outside 1 to RecordCount()
    NoTimedRecord,     // a time, and no record has one
    PassOutOfRange,    // a pass number no pass has
  };
  Outcome outcome = Outcome::NotRecordOrTime;
  std::int32_t record = 0;  // Found: the record; PassOutOfRange: how many passes there are
  std::int64_t pass = 0;    // "pass N": the number asked for
  // A time before the first timed record (below 0) or after the last (above
  // 0): how far, in milliseconds; the record found is the nearest one.
  std::int64_t outsideMillis = 0;
};

// The record `text` leads to among the records of `store`. A pass is one of
// the passes over every timed record (analysis/passes), `gapMillis` apart
// or more; its first record in time.
GoToResult ResolveGoTo(const RecordStore& store, std::string_view text, double gapMillis);

}  // namespace vornel
