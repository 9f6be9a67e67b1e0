#include "kiss/kiss_framing.hpp"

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

}  // namespace

// Bit i set when byte i of the 64 bytes at `block` is FEND or FESC.
#if defined(__SSE2__)
// Sixteen bytes compared at once.
std::uint64_t framing_detail::FramingByteMask(const std::uint8_t* block) {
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
std::uint64_t framing_detail::FramingByteMask(const std::uint8_t* block) {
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
