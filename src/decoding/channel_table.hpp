#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornel {

inline constexpr int kChannelCount = 8;

struct Channel {
  std::string_view name;
  std::string_view unit;  // empty for the mode code and the unused channel 6
  int sourceIndex;        // FrameBytes index of the raw byte
};

// The eight telemetry channels of the VORNEL beacon, in index order.
inline constexpr std::array<Channel, kChannelCount> ChannelTable{{
    {"SU Mode", "", 21},
    {"Batt Voltage", "V", 22},
    {"Batt Current", "mA", 23},
    {"3V3 Bus Current", "mA", 24},
    {"5V Bus Current", "mA", 25},
    {"TRX Temperature", "C", 26},
    {"NULL", "", 27},
    {"Battery Temperature", "C", 28},
}};

// Engineering value of a channel from its raw byte, in 64-bit floating point
// and in the order of operations the beacon definition gives.
double ChannelValue(int channel, std::uint8_t rawByte);

// The text a value field of the record view shows: the mode as words for
// channel 0 (its code as a whole number when it is neither 0 nor 1), the value
// with two decimals for every other channel.
std::string ValueFieldText(int channel, double value, std::string_view decimalSeparator);

}  // namespace vornel
