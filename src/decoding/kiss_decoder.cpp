#include "decoding/kiss_decoder.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "decoding/date_time.hpp"
#include "decoding/hex.hpp"

namespace vornel {
namespace {

constexpr std::size_t kReadBufferSize = std::size_t{256} * 1024;
constexpr std::size_t kFrameBytesLast = 512;
// Binary time stamp: command byte with low nibble 9, then a big-endian count
// of milliseconds since 1970-01-01 00:00:00 UTC.
constexpr std::uint8_t kBinaryStampCommand = 0x09;
constexpr std::size_t kBinaryStampLength = 9;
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
constexpr std::size_t kWordSize = sizeof(std::uint64_t);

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

// Bit i set when byte i of the 64 bytes at `block` is FEND or FESC. Exact
// per byte (no borrow between bytes); assumes the little-endian byte order
// of the words.
std::uint64_t FramingByteMask(const std::uint8_t* block) {
  constexpr std::uint64_t kLowBits = ~kHighBits;
  // The high bit of every zero byte.
  const auto zeroBytes = [](std::uint64_t word) {
    return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
  };
  // Gathers the lowest bit of each byte into the top byte of the product.
  constexpr std::uint64_t kGather = 0x0102040810204080ULL;
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kWordSize; ++i) {
    const std::uint64_t word = LoadWord(block + i * kWordSize);
    const std::uint64_t hits = zeroBytes(word ^ (kOnes * kFend)) | zeroBytes(word ^ (kOnes * kFesc));
    mask |= (((hits >> 7U) * kGather) >> 56U) << (i * kWordSize);
  }
  return mask;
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

std::string DescribeError(int errorNumber) { return std::generic_category().message(errorNumber); }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string OpenErrorText(std::string_view path, int errorNumber, std::string_view description) {
  std::string text = "The following error with ";
  text += path;
  text += " occured: \r\nError # ";
  text += std::to_string(errorNumber);
  text += "\r\n";
  text += description;
  return text;
}

void KissDecoder::InitChannels() { Records.Reset(); }

DecodeFileResult KissDecoder::DecodeKissFile(const std::string& path) {
  DecodeFileResult result;
  if (listener_ != nullptr) {
    listener_->SetBusy(true);
  }
  std::unique_ptr<std::FILE, FileCloser> file;
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    result.errorNumber = EISDIR;
  } else {
    errno = 0;
    file.reset(std::fopen(path.c_str(), "rb"));
    if (!file) {
      result.errorNumber = errno != 0 ? errno : ENOENT;
    }
  }
  if (!file) {
    result.message = OpenErrorText(path, result.errorNumber, DescribeError(result.errorNumber));
    if (listener_ != nullptr) {
      listener_->ShowOpenError("Open Error", result.message);
      listener_->SetBusy(false);
    }
    return result;
  }
  result.opened = true;

  BeginLog();
  std::vector<std::uint8_t> buffer(kReadBufferSize);
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  for (;;) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
    Feed(buffer.data(), count);
    if (count < buffer.size()) {
      break;
    }
  }
  result.complete = std::ferror(file.get()) == 0;
  if (!result.complete) {
    result.errorNumber = errno != 0 ? errno : EIO;
    result.message = path + " could not be read to its end: " + DescribeError(result.errorNumber);
  }
  EndFrame();
  file.reset();

  if (listener_ != nullptr) {
    listener_->SetBusy(false);
    if (!result.complete) {
      listener_->ReportReadError(result.message);
    }
    listener_->FileDecoded();
  }
  return result;
}

void KissDecoder::DecodeKissBytes(const std::uint8_t* bytes, std::size_t count) {
  BeginLog();
  Feed(bytes, count);
  EndFrame();
}

void KissDecoder::BeginLog() {
  seenFirstFend_ = false;
  escapePending_ = false;
  frame_.clear();
  frameCount_ = 0;
}

void KissDecoder::Feed(const std::uint8_t* bytes, std::size_t count) {
  const std::uint8_t* cursor = bytes;
  const std::uint8_t* const end = bytes + count;
  if (count > 0) {
    InByte = end[-1];
  }
  auto keep = [this](const std::uint8_t* from, std::size_t length) {
    const std::size_t room = kMaxKeptFrameLength - std::min(frame_.size(), kMaxKeptFrameLength);
    frame_.insert(frame_.end(), from, from + std::min(length, room));
    frameCount_ += static_cast<std::int64_t>(length);
  };
  while (cursor < end) {
    if (!seenFirstFend_) {
      // Whatever stands before the first FEND is no frame.
      const void* fend = std::memchr(cursor, kFend, static_cast<std::size_t>(end - cursor));
      if (fend == nullptr) {
        break;
      }
      cursor = static_cast<const std::uint8_t*>(fend) + 1;
      seenFirstFend_ = true;
      continue;
    }
    if (escapePending_) {
      escapePending_ = false;
      if (*cursor == kTfend || *cursor == kTfesc) {
        const std::uint8_t original = *cursor == kTfend ? kFend : kFesc;
        keep(&original, 1);
        ++cursor;
        continue;
      }
      // An escape before any other byte stays as it is.
      keep(&kFesc, 1);
    }
    if (frameCount_ == 0) {
      // Most frames lie whole in the piece at hand and hold no escape: they
      // are processed where they stand, without a copy.
      // The rest (a frame with an escape, the last bytes of the piece) is
      // gathered below.
      const std::uint8_t* next = ProcessPlainFrames(cursor, end);
      if (next != cursor) {
        cursor = next;
        continue;
      }
    }
    const std::uint8_t* run = cursor;
    while (run < end && *run != kFend && *run != kFesc) {
      ++run;
    }
    keep(cursor, static_cast<std::size_t>(run - cursor));
    cursor = run;
    if (cursor == end) {
      break;
    }
    if (*cursor == kFend) {
      EndFrame();
    } else {
      escapePending_ = true;
    }
    ++cursor;
  }
  UpdateFrameState();
}

const std::uint8_t* KissDecoder::ProcessPlainFrames(const std::uint8_t* from, const std::uint8_t* end) {
  constexpr std::ptrdiff_t kBlockSize = 64;
  const std::uint8_t* start = from;
  if constexpr (std::endian::native == std::endian::little) {
    // The FENDs and FESCs of 64 bytes at once: far fewer branches than a
    // search per frame.
    for (const std::uint8_t* block = from; end - block >= kBlockSize; block += kBlockSize) {
      for (std::uint64_t found = FramingByteMask(block); found != 0; found &= found - 1) {
        const std::uint8_t* at = block + std::countr_zero(found);
        if (*at == kFesc) {
          return start;  // the frame from `start` holds an escape
        }
        const auto length = static_cast<std::size_t>(at - start);
        if (length > 0) {
          FrameLength = static_cast<std::int64_t>(length);
          ProcessFrame(start, std::min(length, kMaxKeptFrameLength));
        }
        start = at + 1;
      }
    }
  }
  return start;
}

void KissDecoder::EndFrame() {
  if (escapePending_) {
    escapePending_ = false;
    const std::uint8_t last = kFesc;
    frame_.push_back(last);
    ++frameCount_;
  }
  // Every FEND closes the frame in progress; back-to-back FENDs hold no frame.
  if (frameCount_ > 0) {
    FrameLength = frameCount_;
    ProcessFrame(frame_.data(), frame_.size());
    // The gathered bytes are about to be reused.
    UpdateFrameState();
  }
  frame_.clear();
  frameCount_ = 0;
}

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

// `frame` holds the first `kept` bytes of the un-escaped frame of
// FrameLength bytes.
void KissDecoder::ProcessFrame(const std::uint8_t* frame, std::size_t kept) {
  // A frame that sets fewer FrameBytes entries than the one before leaves
  // some of that one's in place.
  if (pendingFrame_ != nullptr && FrameBytesReach(FrameLength) < FrameBytesReach(pendingLength_)) {
    ApplyPendingFrameBytes();
  }
  pendingFrame_ = frame;
  pendingKept_ = kept;
  pendingLength_ = FrameLength;

  // Only a frame whose first byte after the command byte is printable, or
  // one of the binary stamp's length, can be a time stamp.
  const bool maybeStamp = kept == kBinaryStampLength || (kept > 1 && frame[1] >= 0x20 && frame[1] <= 0x7E);
  const bool wholeFrameKept = static_cast<std::int64_t>(kept) == FrameLength;
  if (maybeStamp && wholeFrameKept && TakeTimeStamp(frame, kept)) {
    return;
  }
  if (FrameLength == kBeaconFrameLength) {
    if (listener_ != nullptr) {
      UpdateFrameState();
      logLine_ = std::to_string(FrameLength);
      logLine_ += " | ";
      logLine_ += FrameHex;
      logLine_ += "\r\n";
      listener_->AppendFrameLog(logLine_);
    }
    DecodeBeacon(frame);
  }
}

bool KissDecoder::TakeTimeStamp(const std::uint8_t* frame, std::size_t length) {
  if (length == kBinaryStampLength && (frame[0] & 0x0FU) == kBinaryStampCommand) {
    std::uint64_t milliseconds = 0;
    for (std::size_t i = 1; i < length; ++i) {
      milliseconds = (milliseconds << 8U) | frame[i];
    }
    if (milliseconds <= kLastMillisecondOf9999) {
      const auto date =
          AddSeconds(CivilDateTime{1970, 1, 1, 0, 0, 0}, static_cast<std::int64_t>(milliseconds / 1000));
      if (date) {
        RxTimeText = FormatIsoDateTime(*date);
        return true;
      }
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
  RxTimeText.assign(reinterpret_cast<const char*>(frame) + 1, textEnd - 1);
  return true;
}

void KissDecoder::DecodeBeacon(const std::uint8_t* frame) { Records.Append(frame + 1, RxTimeText); }

}  // namespace vornel
