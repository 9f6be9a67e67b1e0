#include "decoding/kiss_framing.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornel {
namespace {

#if !defined(__SSE2__)
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::size_t kWordSize = sizeof(std::uint64_t);

std::uint64_t LoadWord(const std::uint8_t* from) {
  std::uint64_t word = 0;
  std::memcpy(&word, from, sizeof word);
  return word;
}
#endif

// Bit i set when byte i of the 64 bytes at `block` is FEND or FESC.
#if defined(__SSE2__)
// Sixteen bytes compared at once.
std::uint64_t FramingByteMask(const std::uint8_t* block) {
  const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
  const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, fend), _mm_cmpeq_epi8(bytes, fesc));
    mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits))) << (16 * i);
  }
  return mask;
}
#else
// Eight bytes at once in plain word arithmetic: exact per byte (no borrow
// between bytes); assumes the little-endian byte order of the words.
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
#endif

#if defined(__SSE2__)
constexpr bool kVectorMask = true;
#else
constexpr bool kVectorMask = false;
#endif

}  // namespace

void KissDeframer::Keep(const std::uint8_t* from, std::size_t length) {
  const std::size_t room = kMaxKeptFrameLength - std::min(frame_.size(), kMaxKeptFrameLength);
  frame_.insert(frame_.end(), from, from + std::min(length, room));
  frameCount_ += static_cast<std::int64_t>(length);
}

void KissDeframer::Push(std::span<const std::uint8_t> bytes) {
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

const std::uint8_t* KissDeframer::HandPlainFrames(const std::uint8_t* from, const std::uint8_t* end) {
  constexpr std::ptrdiff_t kBlockSize = 64;
  const std::uint8_t* start = from;
  if constexpr (std::endian::native == std::endian::little || kVectorMask) {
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
          sink_->OnFrame(start, std::min(length, kMaxKeptFrameLength), static_cast<std::int64_t>(length));
        }
        start = at + 1;
      }
    }
  }
  return start;
}

void KissDeframer::EndFrame() {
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

void KissDeframer::Restart() {
  seenFirstFend_ = false;
  escapePending_ = false;
  frame_.clear();
  frameCount_ = 0;
}

void KissDeframer::Finish() {
  if (seenFirstFend_) {
    EndFrame();
  }
  Restart();
}

bool KissDeframer::Abandon() {
  const bool cutOff = seenFirstFend_ && InFrame();
  Restart();
  return cutOff;
}

void AppendKissFrame(std::string& out, std::uint8_t command, std::string_view data) {
  out += static_cast<char>(kFend);
  out += static_cast<char>(command);
  for (const char c : data) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == kFend) {
      out += static_cast<char>(kFesc);
      out += static_cast<char>(kTfend);
    } else if (byte == kFesc) {
      out += static_cast<char>(kFesc);
      out += static_cast<char>(kTfesc);
    } else {
      out += c;
    }
  }
  out += static_cast<char>(kFend);
}

}  // namespace vornel
