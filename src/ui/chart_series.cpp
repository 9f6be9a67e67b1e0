/*
 * Maps chart rows onto records held in shared store chunks. RecordRuns stores runs of records
 * inside chunks together with each run's first row, counted from 0, so a row is found by binary
 * search over those starts. ChartSeries reads one channel's value and a time-of-day label for a
 * row through RecordRuns. For value ranges it visits each run's part and asks the chunk for the
 * raw range of that stretch.
 */
#include "ui/chart_series.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace vornel {

void RecordRuns::Append(std::vector<ChunkRange> runs) {
  for (ChunkRange& run : runs) {
    // The length is taken before the run may be moved from below.
    const auto length = static_cast<int>(run.end - run.begin);
    // Example: a run [0,5) followed by [5,9) in the same chunk becomes one run [0,9) with a single
    // start; size_ still grows by 4.
    if (!runs_.empty() && runs_.back().chunk == run.chunk && runs_.back().end == run.begin) {
      runs_.back().end = run.end;
    } else {
      starts_.push_back(size_);
      runs_.push_back(std::move(run));
    }
    size_ += length;
  }
}

void RecordRuns::Clear() {
  runs_.clear();
  starts_.clear();
  size_ = 0;
}

std::size_t RecordRuns::RunOf(int row) const {
  // Starts count from 0 and rows from 1, so the search uses row - 1. With starts {0,5}, row 5
  // looks for 4, lands on index 1 and gives run 0; row 6 looks for 5, lands at the end and gives
  // run 1.
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), row - 1) -
                                  starts_.begin() - 1);
}

std::pair<const RecordChunk*, std::size_t> RecordRuns::At(int row) const {
  const std::size_t run = RunOf(row);
  // The offset is the row's place within its run, added to the run's begin. Example: row 6 in the
  // run that starts at 5 gives begin + 0.
  return {runs_[run].chunk.get(), runs_[run].begin + static_cast<std::size_t>(row - 1 - starts_[run])};
}

double ChartSeries::Value(int row) const {
  const auto [chunk, offset] = records_.At(row);
  return ChannelValue(channel_, chunk->Slot(offset).data[ChannelOffset(channel_)]);
}

std::string ChartSeries::Label(int row) const {
  const auto [chunk, offset] = records_.At(row);
  const RxTimeField field(chunk->StampOf(offset));
  const std::string_view rxTime = field.view();
  // A label needs more than 11 characters; substr(11, 8) then takes characters 12 to 19.
  if (rxTime.size() <= 11) {
    return {};
  }
  std::string_view label = rxTime.substr(11, kRowLabelLength);
  // A label ends at a NUL, as a C string would.
  label = label.substr(0, std::min(label.size(), label.find('\0')));
  return std::string(label);
}

std::pair<double, double> ChartSeries::ValueRange(int first, int last) const {
  // The extremes start inverted, so the first visited part sets both of them.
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
