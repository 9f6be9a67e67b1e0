#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// KISS framing bytes.
inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

// Bytes of one frame kept in memory; a longer frame is only counted (it can
// be neither a beacon nor a time stamp), so a broken stream cannot exhaust
// memory.
inline constexpr std::size_t kMaxKeptFrameLength = std::size_t{64} * 1024;

// Receives the frames a KissDeframer finds.
class FrameSink {
 public:
  FrameSink() = default;
  FrameSink(const FrameSink&) = default;
  FrameSink& operator=(const FrameSink&) = default;
  FrameSink(FrameSink&&) = default;
  FrameSink& operator=(FrameSink&&) = default;
  virtual ~FrameSink() = default;

  // One whole, un-escaped frame of `length` bytes, command byte included,
  // of which the first `kept` (at most kMaxKeptFrameLength) lie at `frame`.
  // The bytes are valid only during the call.
  virtual void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) = 0;
};

namespace framing_detail {
// Bit i set when byte i of the 64 bytes at `block` is FEND or FESC.
std::uint64_t FramingByteMask(const std::uint8_t* block);
// Whether FramingByteMask serves here (vector compares, or words of
// little-endian byte order).
#if defined(__SSE2__)
inline constexpr bool kBlockScan = true;
#else
inline constexpr bool kBlockScan = std::endian::native == std::endian::little;
#endif
}  // namespace framing_detail

// The one KISS deframer: a push parser fed pieces of a byte stream of any
// size and in any split, from a file or a socket alike. It hands each frame
// to `Sink::OnFrame`; a FrameSink serves any receiver, a final class is
// called without an indirect call.
//
// Rules: every FEND ends the frame in progress; bytes before the first FEND
// of a stream are no frame; back-to-back FENDs hold no frame; FESC TFEND and
// FESC TFESC stand for FEND and FESC, any other FESC stays as it is.
template <typename Sink = FrameSink>
class KissDeframer {
 public:
  explicit KissDeframer(Sink& sink) : sink_(&sink) {}

  void Push(std::span<const std::uint8_t> bytes);
  void Push(const std::uint8_t* bytes, std::size_t count) { Push({bytes, count}); }
  // The end of the stream: a frame still open is handed out as it stands
  // (a log cut off inside its last frame), and the next byte pushed starts
  // a new stream.
  void Finish();
  // The end of the stream without handing out an open frame (a link that
  // broke off mid-frame). True when a frame was cut off.
  bool Abandon();

  // True while a frame has begun but not ended.
  [[nodiscard]] bool InFrame() const { return frameCount_ > 0 || escapePending_; }

 private:
  const std::uint8_t* HandPlainFrames(const std::uint8_t* from, const std::uint8_t* end);
  void Keep(const std::uint8_t* from, std::size_t length);
  void EndFrame();
  void Restart();

  Sink* sink_;
  bool seenFirstFend_ = false;
  bool escapePending_ = false;
  std::vector<std::uint8_t> frame_;  // un-escaped, at most kMaxKeptFrameLength
  std::int64_t frameCount_ = 0;      // un-escaped length, also past the kept part
};

template <typename Sink>
void KissDeframer<Sink>::Keep(const std::uint8_t* from, std::size_t length) {
  const std::size_t room = kMaxKeptFrameLength - std::min(frame_.size(), kMaxKeptFrameLength);
  frame_.insert(frame_.end(), from, from + std::min(length, room));
  frameCount_ += static_cast<std::int64_t>(length);
}

template <typename Sink>
void KissDeframer<Sink>::Push(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* cursor = bytes.data();
  const std::uint8_t* const end = cursor + bytes.size();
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
        Keep(&original, 1);
        ++cursor;
        continue;
      }
      // An escape before any other byte stays as it is.
      Keep(&kFesc, 1);
    }
    if (frameCount_ == 0) {
      // Most frames lie whole in the piece at hand and hold no escape: they
      // are handed out where they stand, without a copy. The rest (a frame
      // with an escape, the last bytes of the piece) is gathered below.
      const std::uint8_t* next = HandPlainFrames(cursor, end);
      if (next != cursor) {
        cursor = next;
        continue;
      }
    }
    const std::uint8_t* run = cursor;
    while (run < end && *run != kFend && *run != kFesc) {
      ++run;
    }
    Keep(cursor, static_cast<std::size_t>(run - cursor));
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

template <typename Sink>
const std::uint8_t* KissDeframer<Sink>::HandPlainFrames(const std::uint8_t* from, const std::uint8_t* end) {
  constexpr std::ptrdiff_t kBlockSize = 64;
  const std::uint8_t* start = from;
  if constexpr (framing_detail::kBlockScan) {
    // The FENDs and FESCs of 64 bytes at once: far fewer branches than a
    // search per frame.
    for (const std::uint8_t* block = from; end - block >= kBlockSize; block += kBlockSize) {
      for (std::uint64_t found = framing_detail::FramingByteMask(block); found != 0; found &= found - 1) {
        const std::uint8_t* at = block + std::countr_zero(found);
        if (*at == kFesc) {
          return start;  // the frame from `start` holds an escape
        }
        const auto length = static_cast<std::size_t>(at - start);
        if (length > 0) {
          sink_->OnFrame(start, std::min(length, kMaxKeptFrameLength), static_cast<std::int64_t>(length));
        }
        start = at + 1;
      }
    }
  }
  return start;
}

template <typename Sink>
void KissDeframer<Sink>::EndFrame() {
  if (escapePending_) {
    escapePending_ = false;
    Keep(&kFesc, 1);
  }
  // Every FEND closes the frame in progress; back-to-back FENDs hold no frame.
  if (frameCount_ > 0) {
    sink_->OnFrame(frame_.data(), frame_.size(), frameCount_);
  }
  frame_.clear();
  frameCount_ = 0;
}

template <typename Sink>
void KissDeframer<Sink>::Restart() {
  seenFirstFend_ = false;
  escapePending_ = false;
  frame_.clear();
  frameCount_ = 0;
}

template <typename Sink>
void KissDeframer<Sink>::Finish() {
  if (seenFirstFend_) {
    EndFrame();
  }
  Restart();
}

template <typename Sink>
bool KissDeframer<Sink>::Abandon() {
  const bool cutOff = seenFirstFend_ && InFrame();
  Restart();
  return cutOff;
}

// Appends one KISS frame: FEND, command byte, escaped data, FEND.
void AppendKissFrame(std::string& out, std::uint8_t command, std::string_view data);

}  // namespace vornel
