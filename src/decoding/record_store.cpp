/*
 * Keeps beacon records as raw 28-byte frames plus a reception-time text, and derives every shown
 * field from those bytes when asked. Append copies a frame and its time into a new slot. Each
 * accessor checks its 1-based index through At, then reads fixed offsets: a channel byte through
 * ChannelTable, the two call signs of the address field, or a four-byte on-board clock. Record
 * gathers all of these into one BeaconRecord.
 */
#include "decoding/record_store.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "decoding/hex.hpp"

namespace vornel {
namespace {

constexpr std::size_t kObcTimeOffset = 16;
constexpr std::size_t kDestinationOffset = 0;
constexpr std::size_t kSourceOffset = 7;
constexpr std::size_t kCallSignLength = 6;

}  // namespace

char AddressCharacter(std::uint8_t addressByte) {
  // Example: 0x45 gives code 0x22, which is already even, so it stays even though the low bit is
  // set.
  unsigned code = addressByte >> 1U;
  // An odd byte lies halfway: round to the even neighbour.
  if ((addressByte & 1U) != 0 && (code & 1U) != 0) {
    ++code;
  }
  return static_cast<char>(static_cast<unsigned char>(code));
}

void RecordStore::Reset() { slots_.clear(); }

void RecordStore::Reserve(std::size_t count) { slots_.reserve(count); }

void RecordStore::Append(const BeaconData& data, std::string_view rxTimeText) {
  Append(data.data(), rxTimeText);
}

void RecordStore::Append(const std::uint8_t* data, std::string_view rxTimeText) {
  // A time text longer than kRxTimeLength is cut to that length. A shorter one keeps its own
  // length, which fits the uint8 field because it is below 19.
  Slot& slot = slots_.emplace_back();
  std::memcpy(slot.data.data(), data, kBeaconDataLength);
  // Copies of a fixed size for the usual full-length time: a general copy of
  // a few bytes costs more than the bytes.
  if (rxTimeText.size() >= kRxTimeLength) {
    std::memcpy(slot.rxTime.data(), rxTimeText.data(), kRxTimeLength);
    slot.rxTimeLength = kRxTimeLength;
  } else {
    std::copy_n(rxTimeText.data(), rxTimeText.size(), slot.rxTime.data());
    slot.rxTimeLength = static_cast<std::uint8_t>(rxTimeText.size());
  }
}

const RecordStore::Slot& RecordStore::At(std::int32_t index) const {
  // Indices are 1-based, so index 1 is slots_[0]. An index of 0, a negative one or RecordCount() +
  // 1 throws std::out_of_range naming the valid range.
  if (index < 1 || index > RecordCount()) {
    throw std::out_of_range("record index " + std::to_string(index) + " outside 1 to " +
                            std::to_string(RecordCount()));
  }
  return slots_[static_cast<std::size_t>(index - 1)];
}

const BeaconData& RecordStore::Data(std::int32_t index) const { return At(index).data; }

std::uint8_t RecordStore::ChannelByte(std::int32_t index, int channel) const {
  // FrameBytes index k is offset k - 1 of the data after the command byte.
  return At(index)
      .data[static_cast<std::size_t>(ChannelTable[static_cast<std::size_t>(channel)].sourceIndex - 1)];
}

double RecordStore::Value(std::int32_t index, int channel) const {
  return ChannelValue(channel, ChannelByte(index, channel));
}

std::string_view RecordStore::RxTime(std::int32_t index) const {
  const Slot& slot = At(index);
  return {slot.rxTime.data(), slot.rxTimeLength};
}

void RecordStore::AppendHexText(std::string& out, std::int32_t index) const {
  const Slot& slot = At(index);
  AppendHex(out, slot.data.data(), slot.data.size());
}

std::string RecordStore::Route(std::int32_t index) const {
  const Slot& slot = At(index);
  std::string route;
  // The source is written first, though it follows the destination in the frame. The seventh byte
  // of each address (offsets 6 and 13) is not read. The reserve covers 12 characters plus " -> ".
  route.reserve(2 * kCallSignLength + 4);
  for (std::size_t k = 0; k < kCallSignLength; ++k) {
    route += AddressCharacter(slot.data[kSourceOffset + k]);
  }
  route += " -> ";
  for (std::size_t k = 0; k < kCallSignLength; ++k) {
    route += AddressCharacter(slot.data[kDestinationOffset + k]);
  }
  return route;
}

std::optional<CivilDateTime> RecordStore::ObcDate(std::int32_t index) const {
  const Slot& slot = At(index);
  double seconds = 0;
  double weight = 1;
  // Bytes 16 to 19 are read least significant first: bytes 01 02 00 00 give 1 + 2 * 256 = 513
  // seconds.
  for (std::size_t k = 0; k < 4; ++k) {
    seconds += weight * slot.data[kObcTimeOffset + k];
    weight *= 256;
  }
  return ObcTimeToDate(seconds);
}

BeaconRecord RecordStore::Record(std::int32_t index, const DateFormatter& formatDate) const {
  BeaconRecord record;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    record.Values[static_cast<std::size_t>(channel)] = Value(index, channel);
  }
  record.Route = Route(index);
  AppendHexText(record.HexText, index);
  record.RxTime = RxTime(index);
  // ObcTime stays empty when ObcDate yields no date.
  if (const auto date = ObcDate(index)) {
    record.ObcTime = formatDate(*date);
  }
  return record;
}

}  // namespace vornel
