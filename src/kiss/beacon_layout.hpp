#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornel {

// The VORNEL beacon, in one place: an AX.25 frame of 28 bytes after the
// KISS command byte. Offsets count from 0 at the first byte after the
// command byte.

// Un-escaped length of a beacon frame, command byte included.
inline constexpr std::int64_t kBeaconFrameLength = 29;
inline constexpr std::size_t kBeaconDataLength = 28;
using BeaconData = std::array<std::uint8_t, kBeaconDataLength>;

// Whether a frame of `length` un-escaped bytes (command byte included) is a
// beacon: its length alone decides, for every reader, the merge, the link
// and the upload.
constexpr bool IsBeaconFrame(std::int64_t length) { return length == kBeaconFrameLength; }

namespace beacon {
inline constexpr std::size_t kDestinationOffset = 0;
inline constexpr std::size_t kSourceOffset = 7;
inline constexpr std::size_t kCallSignLength = 6;  // then one SSID byte
inline constexpr std::size_t kControlOffset = 14;
inline constexpr std::size_t kProtocolOffset = 15;
// On-board clock: unsigned seconds since 2000-01-01 00:00:00, least
// significant byte first.
inline constexpr std::size_t kObcOffset = 16;
inline constexpr std::size_t kObcLength = 4;
}  // namespace beacon

inline constexpr int kChannelCount = 8;
// Channel 6 is unused: its controls exist but are never shown.
inline constexpr int kHiddenChannel = 6;

struct Channel {
  std::string_view name;
  std::string_view unit;  // empty for the mode code and the unused channel 6
  std::size_t offset;     // of the channel's raw byte in the 28 data bytes
};

// The eight telemetry channels of the VORNEL beacon, in index order: one
// raw byte each, after the on-board clock.
inline constexpr std::array<Channel, kChannelCount> ChannelTable{{
    {"SU Mode", "", 20},
    {"Batt Voltage", "V", 21},
    {"Batt Current", "mA", 22},
    {"3V3 Bus Current", "mA", 23},
    {"5V Bus Current", "mA", 24},
    {"TRX Temperature", "C", 25},
    {"NULL", "", 26},
    {"Battery Temperature", "C", 27},
}};

// The table's entry of a channel, 0 to kChannelCount - 1.
constexpr const Channel& ChannelAt(int channel) { return ChannelTable[static_cast<std::size_t>(channel)]; }

// Offset of a channel's raw byte in the 28 data bytes.
constexpr std::size_t ChannelOffset(int channel) { return ChannelAt(channel).offset; }

// Engineering value of a channel from its raw byte, in 64-bit floating point
// and in the order of operations the beacon definition gives. Every
// conversion rises with the raw byte, so the smallest and largest raw byte
// of a range give its smallest and largest value.
double ChannelValue(int channel, std::uint8_t rawByte);

// The on-board clock count of the 28 data bytes at `data`.
std::uint32_t ObcSeconds(const std::uint8_t* data);

// Source call sign, " -> ", destination call sign: 16 characters.
std::string Route(const std::uint8_t* data);

// The character of an AX.25 address byte: its code shifted right by one bit,
// a half going to the even neighbour (0x41 gives a blank, 0x43 the code 34).
char AddressCharacter(std::uint8_t addressByte);

// The text a value field of the record view shows: the mode as words for
// channel 0 (its code as a whole number when it is neither 0 nor 1), the value
// with two decimals for every other channel.
std::string ValueFieldText(int channel, double value, std::string_view decimalSeparator);

}  // namespace vornel
