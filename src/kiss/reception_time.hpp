#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/date_time.hpp"

namespace vornel {

// Characters of the reception-time text a record shows: the first 19 of its
// time stamp.
inline constexpr std::size_t kRxTimeLength = kIsoDateTimeLength;

// A reception time as the records carry it: the typed time (milliseconds
// since 1970-01-01 00:00:00 UTC, when known) and how it reads.
struct ReceptionStamp {
  enum class Kind : std::uint8_t {
    None,  // no time stamp yet: an empty text, no time
    Time,  // reads as its time, "YYYY-MM-DD hh:mm:ss": a binary stamp, or a
           // text stamp written that way; the text is made when asked for
    Text,  // a text stamp written otherwise: its first 19 characters
  };
  static constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

  std::int64_t unixMillis = kNoTime;
  std::array<char, kRxTimeLength> text{};  // Kind::Text only
  std::uint8_t textLength = 0;
  Kind kind = Kind::None;

  [[nodiscard]] std::optional<std::int64_t> Millis() const {
    return unixMillis == kNoTime ? std::nullopt : std::optional<std::int64_t>(unixMillis);
  }

  // A text stamp; the time is read from a leading "YYYY-MM-DD hh:mm:ss" (or
  // with a "T"), with optional fractions of a second, as UTC.
  static ReceptionStamp FromText(std::string_view text);
  // A millisecond count; none when it gives no date up to the year 9999.
  static std::optional<ReceptionStamp> FromMillis(std::int64_t unixMillis);
};

// The text of a reception time as the views and exports show it, held by
// value: at most 19 characters.
class RxTimeField {
 public:
  explicit RxTimeField(const ReceptionStamp& stamp);
  [[nodiscard]] std::string_view view() const { return {chars_.data(), length_}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  friend bool operator==(const RxTimeField& field, std::string_view text) { return field.view() == text; }
  friend std::ostream& operator<<(std::ostream& out, const RxTimeField& field) { return out << field.view(); }

 private:
  std::array<char, kRxTimeLength> chars_{};
  std::size_t length_ = 0;
};

// The time stamp in force while a stream is decoded, as a record sink sees
// it: a serial that changes with every stamp (the same serial, the same
// stamp), and its shown text and typed time, each made only when asked for.
class StampInForce {
 public:
  StampInForce() = default;
  StampInForce(const ReceptionStamp& stamp, std::uint64_t serial);

  [[nodiscard]] std::uint64_t serial() const { return serial_; }
  // The first 19 characters, as the views and exports show them.
  [[nodiscard]] std::string_view ShownText() const {
    return isText_ ? std::string_view(text_).substr(0, kRxTimeLength) : FormattedText();
  }
  [[nodiscard]] const ReceptionStamp& Stamp() const;
  // The whole text of a text stamp; for a binary one its shown text.
  [[nodiscard]] std::string WholeText() const;

  void SetText(std::string_view text);
  void SetMillis(std::int64_t unixMillis);  // from 1970 to the end of 9999

 private:
  [[nodiscard]] std::string_view FormattedText() const;

  std::uint64_t serial_ = 0;
  bool isText_ = false;
  std::string text_;
  std::int64_t millis_ = ReceptionStamp::kNoTime;
  mutable std::optional<ReceptionStamp> stamp_;
  mutable std::optional<RxTimeField> shown_;
};

// The milliseconds of a leading "YYYY-MM-DD hh:mm:ss[.fff]" (a "T" may stand
// for the blank), read as UTC; none when the text does not begin so.
std::optional<std::int64_t> ParseIsoMillis(std::string_view text);

}  // namespace vornel
