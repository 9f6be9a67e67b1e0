/*
 * Turns reception-time text and millisecond counts into ReceptionStamp values and the 19-character
 * text shown for them. ParseIsoMillis checks fixed separators and digits, converts through
 * UnixSecondsOf and adds fractions of a second. FromText keeps a parsed, blank-separated,
 * non-negative time as Kind::Time, and anything else as its first 19 characters. StampInForce
 * holds either raw text or milliseconds and builds its stamp and shown field lazily. Each setter
 * bumps the serial and drops both caches.
 */
#include "kiss/reception_time.hpp"

#include <algorithm>

namespace vornel {
namespace {

constexpr std::int64_t kMillisPerSecond = 1000;

// Reads exactly count digits, and any non-digit fails. The caller must have checked that the text
// reaches at + count.
bool ReadNumber(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> ParseIsoMillis(std::string_view text) {
  // The length is checked first, so the fixed-offset reads below stay inside the text.
  if (text.size() < kIsoDateTimeLength || text[4] != '-' || text[7] != '-' ||
      (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  CivilDateTime value;
  if (!ReadNumber(text, 0, 4, value.year) || !ReadNumber(text, 5, 2, value.month) ||
      !ReadNumber(text, 8, 2, value.day) || !ReadNumber(text, 11, 2, value.hour) ||
      !ReadNumber(text, 14, 2, value.minute) || !ReadNumber(text, 17, 2, value.second)) {
    return std::nullopt;
  }
  // An empty result rejects the whole text, even though every digit was read.
  const std::optional<std::int64_t> seconds = UnixSecondsOf(value);
  if (!seconds) {
    return std::nullopt;
  }
  std::int64_t millis = 0;
  if (text.size() > kIsoDateTimeLength && text[kIsoDateTimeLength] == '.') {
    // Scale runs 100, 10, 1, then 0: ".5" gives 500 and ".123456" gives 123, with digits past the
    // third adding nothing.
    std::int64_t scale = 100;
    for (std::size_t i = kIsoDateTimeLength + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      millis += scale * (text[i] - '0');
      scale /= 10;
    }
  }
  return *seconds * kMillisPerSecond + millis;
}

ReceptionStamp ReceptionStamp::FromText(std::string_view text) {
  ReceptionStamp stamp;
  const std::string_view shown = text.substr(0, kRxTimeLength);
  if (const auto millis = ParseIsoMillis(text)) {
    stamp.unixMillis = *millis;
    // Written as its time reads (the parse checked every digit and range):
    // the text need not be kept.
    if (*millis >= 0 && text[10] == ' ') {
      stamp.kind = Kind::Time;
      return stamp;
    }
  }
  stamp.kind = Kind::Text;
  // At most 19 characters, which fits both the array and the byte-sized length.
  stamp.textLength = static_cast<std::uint8_t>(shown.size());
  std::copy_n(shown.data(), shown.size(), stamp.text.data());
  return stamp;
}

std::optional<ReceptionStamp> ReceptionStamp::FromMillis(std::int64_t unixMillis) {
  // Negative counts are refused first, since division truncates toward zero and -500 would
  // otherwise read as second 0.
  if (unixMillis < 0 || !DateOfUnixSeconds(unixMillis / kMillisPerSecond)) {
    return std::nullopt;
  }
  ReceptionStamp stamp;
  stamp.kind = Kind::Time;
  stamp.unixMillis = unixMillis;
  return stamp;
}

RxTimeField::RxTimeField(const ReceptionStamp& stamp) {
  switch (stamp.kind) {
    case ReceptionStamp::Kind::None:
      break;
    case ReceptionStamp::Kind::Text:
      chars_ = stamp.text;
      length_ = stamp.textLength;
      break;
    case ReceptionStamp::Kind::Time:
      // If no date comes back, length_ stays 0 and the field reads empty.
      if (const auto date = DateOfUnixSeconds(stamp.unixMillis / kMillisPerSecond)) {
        WriteIsoDateTime(*date, chars_.data());
        length_ = kRxTimeLength;
      }
      break;
  }
}

StampInForce::StampInForce(const ReceptionStamp& stamp, std::uint64_t serial)
    : serial_(serial), millis_(stamp.unixMillis), stamp_(stamp), shown_(RxTimeField(stamp)) {}

std::string_view StampInForce::FormattedText() const {
  // Built on first use and kept until SetText or SetMillis resets it.
  if (!shown_) {
    shown_.emplace(Stamp());
  }
  return shown_->view();
}

const ReceptionStamp& StampInForce::Stamp() const {
  if (!stamp_) {
    if (isText_) {
      stamp_ = ReceptionStamp::FromText(text_);
    } else if (millis_ != ReceptionStamp::kNoTime) {
      // A count out of range gives a None stamp rather than no stamp.
      stamp_ = ReceptionStamp::FromMillis(millis_).value_or(ReceptionStamp{});
    } else {
      stamp_.emplace();
    }
  }
  return *stamp_;
}

std::string StampInForce::WholeText() const { return isText_ ? text_ : std::string(ShownText()); }

void StampInForce::SetText(std::string_view text) {
  // The serial changes on every set, even for identical text, so a sink treats each call as a new
  // stamp.
  ++serial_;
  isText_ = true;
  text_.assign(text);
  millis_ = ReceptionStamp::kNoTime;
  stamp_.reset();
  shown_.reset();
}

void StampInForce::SetMillis(std::int64_t unixMillis) {
  ++serial_;
  isText_ = false;
  text_.clear();
  millis_ = unixMillis;
  stamp_.reset();
  shown_.reset();
}

}  // namespace vornel
