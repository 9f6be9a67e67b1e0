#pragma once

// How the store keeps records: 32 bytes each in chunks that each fill one
// large memory page, with the time stamps they point to and a table of each
// channel's smallest and largest raw byte per block; and runs of records
// inside those chunks, which views and batches share without copying.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/large_page_array.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/reception_time.hpp"

namespace vornel {

// A stored record: the 28 data bytes and the index of its time stamp in the
// chunk's stamp table. 32 bytes.
struct RecordSlot {
  BeaconData data;
  std::uint32_t stamp;
};

// A fixed number of records in one allocation; a full chunk's fills one
// large memory page.
class SlotArray {
 public:
  explicit SlotArray(std::size_t capacity) : slots_(capacity) {}

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] const RecordSlot& operator[](std::size_t i) const { return slots_[i]; }
  RecordSlot& emplace_back() { return slots_[size_++]; }
  [[nodiscard]] const RecordSlot* begin() const { return slots_.begin(); }
  [[nodiscard]] const RecordSlot* end() const { return slots_.begin() + size_; }

 private:
  LargePageArray<RecordSlot> slots_;
  std::size_t size_ = 0;
};

// Up to kCapacity records in one allocation, with the time stamps they
// point to (each stamp kept once, in 8 bytes unless its text must be kept)
// and, per block of kBlockSize records, the smallest and largest raw byte of
// every channel.
class RecordChunk {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 16U;
  // The first chunk of a list is small: most logs of a pass hold a few
  // hundred beacons, and a full chunk would clear a large page for them.
  static constexpr std::size_t kFirstCapacity = 2048;
  static constexpr std::size_t kBlockSize = 256;

  explicit RecordChunk(std::size_t capacity = kCapacity);

  [[nodiscard]] std::size_t size() const { return slots_.size(); }
  [[nodiscard]] std::size_t room() const { return capacity_ - slots_.size(); }
  [[nodiscard]] const RecordSlot& Slot(std::size_t i) const { return slots_[i]; }
  [[nodiscard]] ReceptionStamp StampOf(std::size_t i) const { return Stamp(slots_[i].stamp); }
  [[nodiscard]] ReceptionStamp Stamp(std::uint32_t index) const;
  // The milliseconds of stamp `index` (ReceptionStamp::kNoTime where it has
  // none), read without building the stamp: for passes over every record.
  [[nodiscard]] std::int64_t Millis(std::uint32_t index) const;

  // `newStamp`: the stamp when it differs from the one of the record before.
  void Append(const std::uint8_t* data, const ReceptionStamp* newStamp);
  // Every record of `other` after this chunk's own.
  void AppendAll(const RecordChunk& other);

  // The smallest and largest raw byte of `channel` over records [first, last).
  [[nodiscard]] std::pair<std::uint8_t, std::uint8_t> RawRange(int channel, std::size_t first,
                                                               std::size_t last) const;
  // Brings the block table up to the last full block.
  void Summarise() const;

 private:
  struct BlockRange {
    std::array<std::uint8_t, kChannelCount> low;
    std::array<std::uint8_t, kChannelCount> high;
  };
  // A stamp in one word: its kind in the top two bits, then the time in
  // milliseconds (from 1970 to 9999 they fit in 48 bits), or the index of a
  // stamp whose text is kept whole.
  static std::uint64_t Pack(const ReceptionStamp& stamp, std::size_t keptIndex);

  std::size_t capacity_;
  SlotArray slots_;
  std::vector<std::uint64_t> stamps_;
  std::vector<ReceptionStamp> keptTexts_;
  mutable std::vector<BlockRange> blocks_;
};

// Records in chunks; what a batch and the store share.
class ChunkList {
 public:
  void Append(const std::uint8_t* data, const StampInForce& stamp);
  void Clear();
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] const std::vector<std::shared_ptr<RecordChunk>>& chunks() const { return chunks_; }

 private:
  friend class RecordStore;
  std::vector<std::shared_ptr<RecordChunk>> chunks_;
  std::size_t size_ = 0;
  std::optional<std::uint64_t> lastSerial_;
};

// A run of records inside one chunk: [begin, end).
struct ChunkRange {
  std::shared_ptr<const RecordChunk> chunk;
  std::size_t begin;
  std::size_t end;
};

// Records as runs inside the store's chunks, in store order, rows from 1.
// Sharing the chunks costs a few bytes per run, never a copy of a record,
// and keeps the records alive after the store has let them go.
class RecordRuns {
 public:
  // Adds runs after the last one; a run that continues the last one joins it.
  void Append(std::vector<ChunkRange> runs);
  void Clear();

  [[nodiscard]] int size() const { return size_; }
  // The chunk and offset of row `row` (1 to size()).
  [[nodiscard]] std::pair<const RecordChunk*, std::size_t> At(int row) const;

  // Calls visit(chunk, begin, end) for the runs' parts that hold rows
  // `first` to `last` (1 <= first <= last <= size()), in order.
  template <typename Visit>
  void ForEachPart(int first, int last, Visit&& visit) const {
    for (std::size_t run = RunOf(first); run < runs_.size() && starts_[run] < last; ++run) {
      const ChunkRange& range = runs_[run];
      const auto skip = static_cast<std::size_t>(std::max(first - 1 - starts_[run], 0));
      const auto length = static_cast<int>(range.end - range.begin);
      const auto keep = static_cast<std::size_t>(std::min(last - starts_[run], length));
      visit(*range.chunk, range.begin + skip, range.begin + keep);
    }
  }

 private:
  [[nodiscard]] std::size_t RunOf(int row) const;

  std::vector<ChunkRange> runs_;
  std::vector<int> starts_;  // row (from 0) each run begins with
  int size_ = 0;
};

}  // namespace vornel
