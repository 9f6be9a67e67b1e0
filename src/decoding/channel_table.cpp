/*
 * Converts a channel's raw byte to its engineering value and formats that value for display.
 */
#include "decoding/channel_table.hpp"

#include "decoding/number_format.hpp"

namespace vornel {

double ChannelValue(int channel, std::uint8_t rawByte) {
  const double b = rawByte;
  switch (channel) {
    // Worked values: channel 1 raw 200 gives 13; channel 2 raw 0, 127 and 254 give -1000, 0 and
    // 1000; channels 5 and 7 raw 100 give 10.
    case 1:
      return (b + 60) / 20;
    case 2:
      return 1000 * (b - 127) / 127;
    case 3:
    case 4:
      return 1000 * b / 40;
    case 5:
    case 7:
      return (b - 60) / 4;
    default:
      return b;
  }
}

std::string ValueFieldText(int channel, double value, std::string_view decimalSeparator) {
  if (channel == 0) {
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
