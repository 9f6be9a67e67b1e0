/*
 * Turns the raw bytes of a beacon into values and text. Each channel gets a fixed linear formula,
 * the clock is read least significant byte first, and each address byte becomes a character. The
 * results are formatted for the record view.
 */
#include "kiss/beacon_layout.hpp"

#include "common/number_format.hpp"

namespace vornel {

double ChannelValue(int channel, std::uint8_t rawByte) {
  const double b = rawByte;
  switch (channel) {
    case 1:
      // Raw 100 gives (100 + 60) / 20 = 8.0.
      return (b + 60) / 20;
    case 2:
      // Raw 127 gives 0 and raw 0 gives -1000.
      return 1000 * (b - 127) / 127;
    case 3:
    case 4:
      return 1000 * b / 40;
    case 5:
    case 7:
      return (b - 60) / 4;
    default:
      // Channels 0 and 6 pass the raw byte through unchanged.
      return b;
  }
}

std::uint32_t ObcSeconds(const std::uint8_t* data) {
  std::uint32_t seconds = 0;
  // Runs from the last byte down, so the first byte ends up least significant: 01 02 00 00 gives
  // 513.
  for (std::size_t k = beacon::kObcLength; k > 0; --k) {
    seconds = (seconds << 8U) | data[beacon::kObcOffset + k - 1];
  }
  return seconds;
}

char AddressCharacter(std::uint8_t addressByte) {
  unsigned code = addressByte >> 1U;
  // An odd byte lies halfway: round to the even neighbour.
  if ((addressByte & 1U) != 0 && (code & 1U) != 0) {
    ++code;
  }
  return static_cast<char>(static_cast<unsigned char>(code));
}

std::string Route(const std::uint8_t* data) {
  std::string route;
  // 6 source characters, " -> " and 6 destination characters: 16 in all.
  route.reserve(2 * beacon::kCallSignLength + 4);
  for (std::size_t k = 0; k < beacon::kCallSignLength; ++k) {
    route += AddressCharacter(data[beacon::kSourceOffset + k]);
  }
  route += " -> ";
  for (std::size_t k = 0; k < beacon::kCallSignLength; ++k) {
    route += AddressCharacter(data[beacon::kDestinationOffset + k]);
  }
  return route;
}

std::string ValueFieldText(int channel, double value, std::string_view decimalSeparator) {
  if (channel == 0) {
    // These are exact comparisons, and any other mode code is printed with no decimals.
    if (value == 0) {
      return "no science measurement";
    }
    if (value == 1) {
      return "normal operation";
    }
    return FormatFixed(value, 0, decimalSeparator);
  }
  return FormatFixed(value, 2, decimalSeparator);
}

}  // namespace vornel
