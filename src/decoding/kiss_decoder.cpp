#include "decoding/kiss_decoder.hpp"

#include <algorithm>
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

bool HoldsYear(const std::vector<std::uint8_t>& frame) {
  for (std::size_t i = 0; i + 4 <= frame.size(); ++i) {
    const bool century = (frame[i] == '1' && frame[i + 1] == '9') || (frame[i] == '2' && frame[i + 1] == '0');
    if (century && IsDigit(frame[i + 2]) && IsDigit(frame[i + 3])) {
      return true;
    }
  }
  return false;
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
        return;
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
    ProcessFrame();
  }
  frame_.clear();
  frameCount_ = 0;
}

void KissDecoder::ProcessFrame() {
  FrameLength = frameCount_;
  const std::size_t kept = frame_.size();

  FrameHex.clear();
  if (kept > 1) {
    AppendHex(FrameHex, frame_.data() + 1, kept - 1);
  }
  const std::size_t filled = std::min(kept - 1, kFrameBytesLast);
  for (std::size_t i = 1; i <= filled; ++i) {
    FrameBytes[i] = frame_[i];
  }
  // The two entries just past the frame read as 0.
  for (std::int64_t i = FrameLength; i <= FrameLength + 1; ++i) {
    if (i >= 1 && i <= static_cast<std::int64_t>(kFrameBytesLast)) {
      FrameBytes[static_cast<std::size_t>(i)] = 0;
    }
  }

  const bool wholeFrameKept = static_cast<std::int64_t>(kept) == FrameLength;
  if (wholeFrameKept && TakeTimeStamp()) {
    return;
  }
  if (FrameLength == kBeaconFrameLength) {
    if (listener_ != nullptr) {
      logLine_ = std::to_string(FrameLength);
      logLine_ += " | ";
      logLine_ += FrameHex;
      logLine_ += "\r\n";
      listener_->AppendFrameLog(logLine_);
    }
    DecodeBeacon();
  }
}

bool KissDecoder::TakeTimeStamp() {
  const std::size_t length = frame_.size();
  if (length == kBinaryStampLength && (frame_[0] & 0x0FU) == kBinaryStampCommand) {
    std::uint64_t milliseconds = 0;
    for (std::size_t i = 1; i < length; ++i) {
      milliseconds = (milliseconds << 8U) | frame_[i];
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
         (frame_[textEnd - 1] == '\r' || frame_[textEnd - 1] == '\n' || frame_[textEnd - 1] == 0)) {
    --textEnd;
  }
  if (textEnd <= 1) {
    return false;
  }
  for (std::size_t i = 1; i < textEnd; ++i) {
    if (frame_[i] < 0x20 || frame_[i] > 0x7E) {
      return false;
    }
  }
  if (!HoldsYear(frame_)) {
    return false;
  }
  RxTimeText.assign(frame_.begin() + 1, frame_.begin() + static_cast<std::ptrdiff_t>(textEnd));
  return true;
}

void KissDecoder::DecodeBeacon() {
  BeaconData data{};
  std::copy_n(frame_.begin() + 1, kBeaconDataLength, data.begin());
  Records.Append(data, RxTimeText);
}

}  // namespace vornel
