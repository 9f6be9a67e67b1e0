#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornel {

// Reads a hexadecimal number, optionally prefixed "0x" or "&H" in either case,
// up to the first character that is not a hex digit. No digit gives 0; a value
// that does not fit a signed 32-bit integer also gives 0.
std::int32_t HexToLong(std::string_view text);

// Always two upper-case hex digits.
std::string ByteToHex(std::uint8_t value);

// Appends two upper-case hex digits per byte, without separators.
void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t count);
// The same into the 2 * count characters at `out`; returns the end.
char* WriteHex(char* out, const std::uint8_t* bytes, std::size_t count);

// Why a text is no run of whole bytes in hex.
enum class HexBytesError : std::uint8_t { None, OddDigitCount, NotHexDigit };
// Writes the bytes of `hex` (two digits a byte, either letter case, nothing
// else) to the hex.size() / 2 bytes at `out`; on an error what it wrote
// there means nothing.
HexBytesError ReadHexBytes(std::string_view hex, std::uint8_t* out);

}  // namespace vornel
