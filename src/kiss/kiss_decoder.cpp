#include "kiss/kiss_decoder.hpp"

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>

#include "kiss/last_frame.hpp"

namespace vornel {
namespace {

constexpr std::size_t kWordSize = sizeof(std::uint64_t);
// The latest a binary time stamp may say.
constexpr std::uint64_t kLastMillisecondOf9999 = 253402300799999ULL;

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

bool HoldsYear(const std::uint8_t* frame, std::size_t length) {
  for (std::size_t i = 0; i + 4 <= length; ++i) {
    const bool century = (frame[i] == '1' && frame[i + 1] == '9') || (frame[i] == '2' && frame[i + 1] == '0');
    if (century && IsDigit(frame[i + 2]) && IsDigit(frame[i + 3])) {
      return true;
    }
  }
  return false;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t LoadWord(const std::uint8_t* from) {
  std::uint64_t word = 0;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// Non-zero when a byte of `word` lies outside 0x20 to 0x7E: a byte below
// 0x20 borrows into its high bit when 0x20 is taken away, one above 0x7E
// reaches it when 1 is added (or has it already).
std::uint64_t UnprintableBytes(std::uint64_t word) {
  return (((word - kOnes * 0x20) & ~word) | ((word + kOnes) | word)) & kHighBits;
}

bool AllPrintable(const std::uint8_t* from, const std::uint8_t* to) {
  for (; to - from >= static_cast<std::ptrdiff_t>(kWordSize); from += kWordSize) {
    if (UnprintableBytes(LoadWord(from)) != 0) {
      return false;
    }
  }
  for (; from < to; ++from) {
    if (*from < 0x20 || *from > 0x7E) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::int64_t SystemClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void AppendBinaryStampFrame(std::string& out, std::int64_t unixMillis) {
  std::array<char, kBinaryStampLength - 1> bytes{};
  auto millis = static_cast<std::uint64_t>(unixMillis);
  for (std::size_t i = bytes.size(); i-- > 0;) {
    bytes[i] = static_cast<char>(millis & 0xFFU);
    millis >>= 8U;
  }
  AppendKissFrame(out, kBinaryStampCommand, {bytes.data(), bytes.size()});
}

std::optional<std::int64_t> BinaryStampMillis(const std::uint8_t* frame, std::size_t length) {
  if (length != kBinaryStampLength || (frame[0] & 0x0FU) != kBinaryStampCommand) {
    return std::nullopt;
  }
  std::uint64_t milliseconds = 0;
  for (std::size_t i = 1; i < length; ++i) {
    milliseconds = (milliseconds << 8U) | frame[i];
  }
  // From 1970 to the end of 9999: every such count gives a date.
  if (milliseconds > kLastMillisecondOf9999) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(milliseconds);
}

void KissDecoder::SetStampRule(StampRule rule, std::function<std::int64_t()> clock) {
  rule_ = rule;
  clock_ = std::move(clock);
}

void KissDecoder::DecodeKissBytes(const std::uint8_t* bytes, std::size_t count) {
  Push({bytes, count});
  Finish();
}

void KissDecoder::Push(std::span<const std::uint8_t> bytes) {
  if (lastFrame_ != nullptr) {
    lastFrame_->OnBytes(bytes);
  }
  deframer_.Push(bytes);
}

void KissDecoder::Finish() { deframer_.Finish(); }

bool KissDecoder::Abandon() {
  // The frame a waiting stamp was for will not come.
  stampPending_ = false;
  return deframer_.Abandon();
}

void KissDecoder::PushTimedFrame(std::span<const std::uint8_t> frame, std::int64_t receptionMillis) {
  if (receptionMillis >= 0 && static_cast<std::uint64_t>(receptionMillis) <= kLastMillisecondOf9999) {
    stamp_.SetMillis(receptionMillis);
    stampPending_ = true;
  }
  OnFrame(frame.data(), frame.size(), static_cast<std::int64_t>(frame.size()));
}

std::string KissDecoder::RxTimeText() const { return stamp_.WholeText(); }

// `frame` holds the first `kept` bytes of the un-escaped frame of `length`
// bytes.
void KissDecoder::OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) {
  ++framesRead_;
  if (lastFrame_ != nullptr) {
    lastFrame_->OnFrame(frame, kept, length);
  }

  // Only a frame whose first byte after the command byte is printable, or
  // one of the binary stamp's length, can be a time stamp.
  const bool maybeStamp = kept == kBinaryStampLength || (kept > 1 && frame[1] >= 0x20 && frame[1] <= 0x7E);
  const bool wholeFrameKept = static_cast<std::int64_t>(kept) == length;
  if (maybeStamp && wholeFrameKept && TakeTimeStamp(frame, kept)) {
    return;
  }
  if (rule_ == StampRule::NextFrameOrArrival) {
    // Every frame uses up a waiting stamp; without one it arrived now.
    if (!stampPending_) {
      const std::int64_t now = clock_ ? clock_() : SystemClockMillis();
      if (ReceptionStamp::FromMillis(now)) {
        stamp_.SetMillis(now);
      }
    }
    stampPending_ = false;
  }
  if (dataFrameSink_ != nullptr) {
    dataFrameSink_->OnDataFrame(frame, kept, length, stamp_);
  }
  if (IsBeaconFrame(length)) {
    DecodeBeacon(frame);
  }
}

bool KissDecoder::TakeTimeStamp(const std::uint8_t* frame, std::size_t length) {
  if (const std::optional<std::int64_t> millis = BinaryStampMillis(frame, length)) {
    stamp_.SetMillis(*millis);
    stampPending_ = true;
    return true;
  }

  // A text stamp: printable ASCII after the command byte, trailing line ends
  // and NULs aside, holding a year of the form 19xx or 20xx.
  std::size_t textEnd = length;
  while (textEnd > 1 &&
         (frame[textEnd - 1] == '\r' || frame[textEnd - 1] == '\n' || frame[textEnd - 1] == 0)) {
    --textEnd;
  }
  if (textEnd <= 1) {
    return false;
  }
  if (!AllPrintable(frame + 1, frame + textEnd)) {
    return false;
  }
  if (!HoldsYear(frame, length)) {
    return false;
  }
  stamp_.SetText(std::string_view(reinterpret_cast<const char*>(frame) + 1, textEnd - 1));
  stampPending_ = true;
  return true;
}

void KissDecoder::DecodeBeacon(const std::uint8_t* frame) {
  if (sink_ != nullptr) {
    sink_->AppendBeacon(frame + 1, stamp_);
  }
}

}  // namespace vornel
