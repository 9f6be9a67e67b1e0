#include "kiss/kiss_decoder.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>
#include <vector>

#include "common/file_io.hpp"
#include "common/hex.hpp"

namespace vornel {
namespace {

constexpr std::size_t kReadBufferSize = std::size_t{256} * 1024;
constexpr std::size_t kFrameBytesLast = 512;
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

std::string OpenErrorText(std::string_view path, int errorNumber, std::string_view description) {
  std::string text = "The following error with ";
  text += path;
  text += " occured: \r\nError # ";
  text += std::to_string(errorNumber);
  text += "\r\n";
  text += description;
  return text;
}

KissDecoder& KissDecoder::operator=(const KissDecoder& other) {
  if (this != &other) {
    sink_ = other.sink_;
    listener_ = other.listener_;
    CopyState(other);
  }
  return *this;
}

void KissDecoder::CopyState(const KissDecoder& other) {
  dataFrameSink_ = other.dataFrameSink_;
  FrameBytes = other.FrameBytes;
  FrameHex = other.FrameHex;
  FrameLength = other.FrameLength;
  InByte = other.InByte;
  rule_ = other.rule_;
  trackFrameState_ = other.trackFrameState_;
  clock_ = other.clock_;
  stamp_ = other.stamp_;
  stampPending_ = other.stampPending_;
  frameBytes_ = other.frameBytes_;
}

void KissDecoder::SetStampRule(StampRule rule, std::function<std::int64_t()> clock) {
  rule_ = rule;
  clock_ = std::move(clock);
}

DecodeFileResult KissDecoder::DecodeKissFile(const std::filesystem::path& path,
                                             const FileReadControl& control) {
  DecodeFileResult result;
  if (listener_ != nullptr) {
    listener_->SetBusy(true);
  }
  FileHandle file;
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    result.errorNumber = EISDIR;
  } else {
    errno = 0;
    file = OpenFile(path, "rb");
    if (!file) {
      result.errorNumber = errno != 0 ? errno : ENOENT;
    }
  }
  if (!file) {
    result.outcome = DecodeFileResult::Outcome::NotOpened;
    result.message = OpenErrorText(Utf8FromPath(path), result.errorNumber, ErrorReason(result.errorNumber));
    if (listener_ != nullptr) {
      listener_->ShowOpenError("Open Error", result.message);
      listener_->SetBusy(false);
    }
    return result;
  }

  // One buffer for every file: many small logs cost no more than one large.
  std::vector<std::uint8_t>& buffer = readBuffer_;
  buffer.resize(kReadBufferSize);
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  bool stopped = false;
  for (;;) {
    if (control.stop != nullptr && control.stop->load(std::memory_order_relaxed)) {
      stopped = true;
      break;
    }
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
    Push({buffer.data(), count});
    if (control.bytesRead != nullptr) {
      control.bytesRead->fetch_add(count, std::memory_order_relaxed);
    }
    if (count < buffer.size()) {
      break;
    }
  }
  if (stopped) {
    result.outcome = DecodeFileResult::Outcome::Stopped;
    deframer_.Abandon();
  } else if (std::ferror(file.get()) != 0) {
    result.outcome = DecodeFileResult::Outcome::ReadError;
    result.errorNumber = errno != 0 ? errno : EIO;
    result.message = Utf8FromPath(path) + " could not be read to its end: " + ErrorReason(result.errorNumber);
  }
  if (!stopped) {
    Finish();
  }
  file.reset();

  if (listener_ != nullptr) {
    listener_->SetBusy(false);
    if (result.outcome == DecodeFileResult::Outcome::ReadError) {
      listener_->ReportReadError(result.message);
    }
    listener_->FileDecoded();
  }
  return result;
}

void KissDecoder::DecodeKissBytes(const std::uint8_t* bytes, std::size_t count) {
  Push({bytes, count});
  Finish();
}

void KissDecoder::Push(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) {
    InByte = bytes.back();
  }
  piece_ = bytes;
  deframer_.Push(bytes);
  piece_ = {};
  // The frame last read lies in `bytes`, which the caller may reuse.
  UpdateFrameState();
}

void KissDecoder::Finish() {
  deframer_.Finish();
  UpdateFrameState();
}

bool KissDecoder::Abandon() {
  // The frame a waiting stamp was for will not come.
  stampPending_ = false;
  return deframer_.Abandon();
}

std::string KissDecoder::RxTimeText() const { return stamp_.WholeText(); }

// The FrameBytes entries a frame of `length` bytes sets: its bytes after
// the command byte and the two entries past them, 1 to the returned index.
std::size_t KissDecoder::FrameBytesReach(std::int64_t length) {
  return static_cast<std::size_t>(std::min(length + 1, static_cast<std::int64_t>(kFrameBytesLast)));
}

void KissDecoder::ApplyPendingFrameBytes() {
  const std::size_t filled = std::min(pendingKept_ - 1, kFrameBytesLast);
  const std::uint8_t* from = pendingFrame_ + 1;
  std::uint8_t* to = frameBytes_.data() + 1;
  // Whole words, the last one overlapping: for frames of a few dozen bytes a
  // general copy costs more than the bytes themselves.
  if (filled >= kWordSize) {
    for (std::size_t i = 0; i + kWordSize < filled; i += kWordSize) {
      std::memcpy(to + i, from + i, kWordSize);
    }
    std::memcpy(to + filled - kWordSize, from + filled - kWordSize, kWordSize);
  } else {
    std::copy_n(from, filled, to);
  }
  // The two entries just past the frame read as 0.
  for (std::int64_t i = pendingLength_; i <= pendingLength_ + 1; ++i) {
    if (i <= static_cast<std::int64_t>(kFrameBytesLast)) {
      frameBytes_[static_cast<std::size_t>(i)] = 0;
    }
  }
  frameBytesChangedEnd_ = std::max(frameBytesChangedEnd_, FrameBytesReach(pendingLength_) + 1);
}

void KissDecoder::UpdateFrameState() {
  if (pendingFrame_ != nullptr) {
    ApplyPendingFrameBytes();
    FrameHex.clear();
    if (pendingKept_ > 1) {
      AppendHex(FrameHex, pendingFrame_ + 1, pendingKept_ - 1);
    }
    pendingFrame_ = nullptr;
  }
  for (std::size_t i = 1; i < frameBytesChangedEnd_; ++i) {
    FrameBytes[i] = frameBytes_[i];
  }
  frameBytesChangedEnd_ = 0;
}

// `frame` holds the first `kept` bytes of the un-escaped frame of `length`
// bytes.
void KissDecoder::OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) {
  FrameLength = length;
  if (trackFrameState_) {
    // A frame that sets fewer FrameBytes entries than the one before leaves
    // some of that one's in place.
    if (pendingFrame_ != nullptr && FrameBytesReach(FrameLength) < FrameBytesReach(pendingLength_)) {
      ApplyPendingFrameBytes();
    }
    pendingFrame_ = frame;
    pendingKept_ = kept;
    pendingLength_ = FrameLength;
  }

  // Only a frame whose first byte after the command byte is printable, or
  // one of the binary stamp's length, can be a time stamp.
  const bool maybeStamp = kept == kBinaryStampLength || (kept > 1 && frame[1] >= 0x20 && frame[1] <= 0x7E);
  const bool wholeFrameKept = static_cast<std::int64_t>(kept) == FrameLength;
  if (maybeStamp && wholeFrameKept && TakeTimeStamp(frame, kept)) {
    KeepFrameState(frame);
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
  if (FrameLength == kBeaconFrameLength) {
    DecodeBeacon(frame);
  }
  KeepFrameState(frame);
}

void KissDecoder::KeepFrameState(const std::uint8_t* frame) {
  // A frame the deframer gathered in its own buffer is gone after this
  // call; one that lies in the piece being pushed can wait until the end of
  // the piece.
  if (!trackFrameState_) {
    return;
  }
  const std::less<> before;
  if (piece_.empty() || before(frame, piece_.data()) || !before(frame, piece_.data() + piece_.size())) {
    UpdateFrameState();
  }
}

bool KissDecoder::TakeTimeStamp(const std::uint8_t* frame, std::size_t length) {
  if (length == kBinaryStampLength && (frame[0] & 0x0FU) == kBinaryStampCommand) {
    std::uint64_t milliseconds = 0;
    for (std::size_t i = 1; i < length; ++i) {
      milliseconds = (milliseconds << 8U) | frame[i];
    }
    // From 1970 to the end of 9999: every such count gives a date.
    if (milliseconds <= kLastMillisecondOf9999) {
      stamp_.SetMillis(static_cast<std::int64_t>(milliseconds));
      stampPending_ = true;
      return true;
    }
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
