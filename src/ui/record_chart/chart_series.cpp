/*
 * Reads one channel's chart rows straight from the stored records: a row number locates its chunk
 * and offset, the value is converted from that slot's raw byte, and the label is cut from the
 * slot's reception-time stamp.
 */
#include "ui/record_chart/chart_series.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace vornel {

double ChartSeries::Value(int row) const {
  const auto [chunk, offset] = records_.At(row);
  return ChannelValue(channel_, chunk->Slot(offset).data[ChannelOffset(channel_)]);
}

std::string ChartSeries::Label(int row) const {
  const auto [chunk, offset] = records_.At(row);
  const RxTimeField field(chunk->StampOf(offset));
  const std::string_view rxTime = field.view();
  // With the date and its separator in the first 11 characters, a stamp that short has no time of
  // day to show.
  if (rxTime.size() <= 11) {
    return {};
  }
  // substr clamps at the end, so a shorter stamp yields fewer than 8 characters.
  std::string_view label = rxTime.substr(11, kRowLabelLength);
  // A label ends at a NUL, as a C string would.
  label = label.substr(0, std::min(label.size(), label.find('\0')));
  return std::string(label);
}

std::pair<double, double> ChartSeries::ValueRange(int first, int last) const {
  // Starting from the extremes lets the first part's range replace both bounds.
  std::uint8_t low = 0xFF;
  std::uint8_t high = 0;
  records_.ForEachPart(first, last, [&](const RecordChunk& chunk, std::size_t begin, std::size_t end) {
    const auto [partLow, partHigh] = chunk.RawRange(channel_, begin, end);
    low = std::min(low, partLow);
    high = std::max(high, partHigh);
  });
  return {ChannelValue(channel_, low), ChannelValue(channel_, high)};
}

}  // namespace vornel
