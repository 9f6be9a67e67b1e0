/*
 * Converts between bytes and upper-case hex text, and reads hex numbers. HexDigitValue is the
 * single digit test: HexToLong calls it per character, and ReadHexBytes builds a 256-entry table
 * from it at compile time. WriteHex does all the writing; AppendHex and ByteToHex make room in a
 * string and pass that room to WriteHex.
 */
#include "common/hex.hpp"

#include <array>
#include <limits>

namespace vornel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

}  // namespace

// The prefix is only looked for when there are at least two characters, so "0" and "&" are read as
// plain digits.
std::int32_t HexToLong(std::string_view text) {
  if (text.size() >= 2) {
    const char first = text[0];
    const char second = text[1];
    const bool zeroX = first == '0' && (second == 'x' || second == 'X');
    const bool ampersandH = first == '&' && (second == 'h' || second == 'H');
    if (zeroX || ampersandH) {
      text.remove_prefix(2);
    }
  }
  // A 64-bit sum holds one digit past the 32-bit limit, so the check after each digit sees the
  // overflow before it happens: "7FFFFFFF" gives 2147483647, "80000000" gives 2147483648 and so 0.
  std::int64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) {
      // Reading stops at the first non-digit: "1Fz" gives 31.
      break;
    }
    value = value * 16 + digit;
    if (value > std::numeric_limits<std::int32_t>::max()) {
      return 0;
    }
  }
  return static_cast<std::int32_t>(value);
}

std::string ByteToHex(std::uint8_t value) {
  std::string text;
  AppendHex(text, &value, 1);
  return text;
}

char* WriteHex(char* out, const std::uint8_t* bytes, std::size_t count) {
  // The high nibble comes first: 0xA5 gives "A5".
  for (std::size_t i = 0; i < count; ++i) {
    *out++ = kHexDigits[bytes[i] >> 4U];
    *out++ = kHexDigits[bytes[i] & 0x0FU];
  }
  return out;
}

void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t count) {
  const std::size_t start = out.size();
  // One resize makes room for every digit, then WriteHex fills the new tail in place.
  out.resize(start + 2 * count);
  WriteHex(out.data() + start, bytes, count);
}

HexBytesError ReadHexBytes(std::string_view hex, std::uint8_t* out) {
  // Every character's digit value, or 0xFF for one that is no hex digit.
  static constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> values{};
    // 0xFF marks every character that is no hex digit.
    values.fill(0xFF);
    for (int c = 0; c < 256; ++c) {
      const int digit = HexDigitValue(static_cast<char>(c));
      if (digit >= 0) {
        values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(digit);
      }
    }
    return values;
  }();
  // An even length also keeps hex[i + 1] inside the text below.
  if (hex.size() % 2 != 0) {
    return HexBytesError::OddDigitCount;
  }
  // One test for the whole text: a digit's value never sets the high bits.
  unsigned bad = 0;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const std::uint8_t high = kValues[static_cast<unsigned char>(hex[i])];
    const std::uint8_t low = kValues[static_cast<unsigned char>(hex[i + 1])];
    bad |= static_cast<unsigned>(high | low);
    *out++ = static_cast<std::uint8_t>((high << 4U) | (low & 0x0FU));
  }
  // Valid digits are at most 0x0F, and any invalid character adds 0xFF, so one comparison finds
  // it; the bytes already written for such a pair are meaningless.
  return bad > 0x0F ? HexBytesError::NotHexDigit : HexBytesError::None;
}

}  // namespace vornel
