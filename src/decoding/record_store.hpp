#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/channel_table.hpp"
#include "decoding/date_time.hpp"

namespace vornel {

// Bytes of a beacon frame after the KISS command byte (an AX.25 frame with a
// 12-byte payload).
inline constexpr std::size_t kBeaconDataLength = 28;
// Characters of the reception-time text a record keeps.
inline constexpr std::size_t kRxTimeLength = 19;

using BeaconData = std::array<std::uint8_t, kBeaconDataLength>;
using DateFormatter = std::function<std::string(const CivilDateTime&)>;

// One decoded beacon, as the views and exports see it.
struct BeaconRecord {
  std::array<double, kChannelCount> Values{};
  std::string Route;    // source call sign, " -> ", destination call sign: 16 characters
  std::string HexText;  // the frame after its command byte, 56 hex digits
  std::string RxTime;   // first 19 characters of the reception time stamp
  std::string ObcTime;  // on-board clock as date and time; empty when no date
};

// Beacon records in decoding order, indices 1 to RecordCount().
//
// A record is kept as its 28 frame bytes and its reception time (48 bytes in
// all), and every field is derived from them when asked for, so a million
// records take about 48 MB.
class RecordStore {
 public:
  void Reset();
  void Append(const BeaconData& data, std::string_view rxTimeText);
  // The same from the kBeaconDataLength bytes at `data`.
  void Append(const std::uint8_t* data, std::string_view rxTimeText);
  void Reserve(std::size_t count);

  [[nodiscard]] std::int32_t RecordCount() const { return static_cast<std::int32_t>(slots_.size()); }

  // Index 1 to RecordCount().
  [[nodiscard]] BeaconRecord Record(std::int32_t index,
                                    const DateFormatter& formatDate = FormatGeneralDate) const;
  [[nodiscard]] std::uint8_t ChannelByte(std::int32_t index, int channel) const;
  [[nodiscard]] double Value(std::int32_t index, int channel) const;
  [[nodiscard]] std::string_view RxTime(std::int32_t index) const;
  void AppendHexText(std::string& out, std::int32_t index) const;
  [[nodiscard]] std::string Route(std::int32_t index) const;
  [[nodiscard]] std::optional<CivilDateTime> ObcDate(std::int32_t index) const;
  [[nodiscard]] const BeaconData& Data(std::int32_t index) const;

 private:
  struct Slot {
    BeaconData data;
    std::array<char, kRxTimeLength> rxTime;
    std::uint8_t rxTimeLength;
  };
  [[nodiscard]] const Slot& At(std::int32_t index) const;

  std::vector<Slot> slots_;
};

// The character of an AX.25 address byte: its code shifted right by one bit,
// a half going to the even neighbour (0x41 gives a blank, 0x43 the code 34).
char AddressCharacter(std::uint8_t addressByte);

}  // namespace vornel
