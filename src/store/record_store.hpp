#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date_time.hpp"
#include "common/large_page_array.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/reception_time.hpp"
#include "kiss/record_sink.hpp"
#include "store/same_beacon.hpp"

namespace vornel {

using DateFormatter = std::function<std::string(const CivilDateTime&)>;

// One decoded beacon, as the views and exports see it.
struct BeaconRecord {
  std::array<double, kChannelCount> Values{};
  std::string Route;    // source call sign, " -> ", destination call sign: 16 characters
  std::string HexText;  // the frame after its command byte, 56 hex digits
  std::string RxTime;   // first 19 characters of the reception time stamp
  std::string ObcTime;  // on-board clock as date and time; empty when no date
};

// Where records came from: a log file or a live link.
struct SourceInfo {
  enum class Kind : std::uint8_t { File, LiveLink };
  Kind kind = Kind::File;
  std::string name;  // the file's path, or the link's host:port

  bool operator==(const SourceInfo&) const = default;
};
using SourceId = std::uint32_t;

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

// The records of one source, built apart from the store (on a decoding
// thread, say) and handed to it whole.
class RecordBatch final : public RecordSink {
 public:
  explicit RecordBatch(SourceInfo source) : source_(std::move(source)) {}
  // More records of a source the store was given before (a live link hands
  // its beacons over in many batches): they join that source rather than
  // begin a new one, as long as the store still holds it.
  RecordBatch(SourceInfo source, SourceId continued) : source_(std::move(source)), continues_(continued) {}

  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override {
    records_.Append(data, stamp);
  }
  [[nodiscard]] std::size_t size() const { return records_.size(); }
  [[nodiscard]] const SourceInfo& source() const { return source_; }
  // Summarises the blocks, so the thread that decoded does that work too.
  void Seal() const;

 private:
  friend class RecordStore;
  SourceInfo source_;
  std::optional<SourceId> continues_;
  ChunkList records_;
  // Appended in steps (RecordStore::AppendSome): the source it got, and the
  // chunk and record the next step begins with.
  std::optional<SourceId> storeSource_;
  std::size_t nextChunk_ = 0;
  std::size_t nextRecord_ = 0;
};

// Told what changed in a store, as it changes.
class StoreObserver {
 public:
  StoreObserver() = default;
  StoreObserver(const StoreObserver&) = default;
  StoreObserver& operator=(const StoreObserver&) = default;
  StoreObserver(StoreObserver&&) = default;
  StoreObserver& operator=(StoreObserver&&) = default;
  virtual ~StoreObserver() = default;

  // Records `first` to `last` (indices from 1) were appended.
  virtual void RecordsAppended(std::int32_t first, std::int32_t last) = 0;
  // Every record is gone.
  virtual void StoreReset() = 0;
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

// The record store: every beacon record of the application, indices 1 to
// RecordCount(), in the order they were appended. Any producer appends (a
// file batch, a live link); views observe it.
//
// A record costs 32 bytes plus its share of a time stamp, and records live
// in chunks, so growing never copies what is stored. Every field is derived
// from the stored bytes when asked for.
class RecordStore final : public RecordSink {
 public:
  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  RecordStore(RecordStore&&) = default;
  RecordStore& operator=(RecordStore&&) = default;
  ~RecordStore() override = default;

  void Reset();
  // Appends a whole batch: one notice for all its records.
  // Returns the source the records joined.
  SourceId Append(RecordBatch&& batch);
  // Appends a batch in steps of about `records` records, so that a caller
  // can keep its event loop going: true while some of it is left, each step
  // noticed on its own. With the duplicate filter off the first step takes
  // the whole batch at once, as Append does (that costs no step per record).
  // Records of other sources may be appended between two steps.
  bool AppendSome(RecordBatch& batch, std::size_t records);
  // The source of the records appended one by one from now on.
  SourceId BeginSource(SourceInfo source);
  // One record of the current source, noticed at once.
  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override;
  // The same with a stamp of its own.
  void Append(const BeaconData& data, const ReceptionStamp& stamp = {});

  // Drops from every append (a batch, a record of a link) each beacon that
  // repeats a stored one by SameBeaconTimes: the same bytes with reception
  // times at most `windowMillis` apart, or without a time the same bytes
  // from the same source. The stored record keeps its place and its time,
  // also when the repeat was heard earlier (records never change once
  // stored); the repeat's source joins its HeardBy. Records stored before
  // are indexed when the filter is switched on. None: every beacon is
  // stored, at no cost per record (the default).
  void SetDuplicateWindow(std::optional<std::int64_t> windowMillis);
  [[nodiscard]] std::optional<std::int64_t> DuplicateWindow() const;
  // Beacons dropped as repeats since the store was last reset.
  [[nodiscard]] std::uint64_t DroppedDuplicates() const { return droppedDuplicates_; }
  // The sources that heard record `index`: its own, then those of the
  // repeats dropped for it, each once. Only records heard more than once
  // take memory for it.
  [[nodiscard]] std::vector<SourceId> HeardBy(std::int32_t index) const;

  void AddObserver(StoreObserver* observer);
  void RemoveObserver(StoreObserver* observer);

  [[nodiscard]] std::int32_t RecordCount() const { return static_cast<std::int32_t>(records_.size()); }

  // Index 1 to RecordCount().
  [[nodiscard]] BeaconRecord Record(std::int32_t index,
                                    const DateFormatter& formatDate = FormatGeneralDate) const;
  [[nodiscard]] const BeaconData& Data(std::int32_t index) const {
    const auto [chunk, offset] = At(index);
    return chunk->Slot(offset).data;
  }
  [[nodiscard]] std::uint8_t ChannelByte(std::int32_t index, int channel) const;
  [[nodiscard]] double Value(std::int32_t index, int channel) const;
  [[nodiscard]] ReceptionStamp Stamp(std::int32_t index) const;
  [[nodiscard]] RxTimeField RxTime(std::int32_t index) const { return RxTimeField(Stamp(index)); }
  [[nodiscard]] std::optional<std::int64_t> ReceptionMillis(std::int32_t index) const {
    return Stamp(index).Millis();
  }
  void AppendHexText(std::string& out, std::int32_t index) const;
  [[nodiscard]] std::string Route(std::int32_t index) const;
  [[nodiscard]] std::optional<CivilDateTime> ObcDate(std::int32_t index) const;
  [[nodiscard]] SourceId Source(std::int32_t index) const;
  [[nodiscard]] const SourceInfo& SourceOf(SourceId source) const { return sources_.at(source); }
  [[nodiscard]] std::size_t SourceCount() const { return sources_.size(); }

  // The smallest and largest raw byte of `channel` over records `first` to
  // `last` (both included, first <= last).
  [[nodiscard]] std::pair<std::uint8_t, std::uint8_t> RawRange(int channel, std::int32_t first,
                                                               std::int32_t last) const;

  // The chunks holding records `first` to `last`, in order.
  [[nodiscard]] std::vector<ChunkRange> Ranges(std::int32_t first, std::int32_t last) const;

  // Calls visit(slot, chunk) for records `first` to `last` in order; the
  // slot's stamp is chunk.Stamp(slot.stamp).
  template <typename Visit>
  void ForEach(std::int32_t first, std::int32_t last, Visit&& visit) const {
    for (const ChunkRange& range : Ranges(first, last)) {
      for (std::size_t i = range.begin; i < range.end; ++i) {
        visit(range.chunk->Slot(i), *range.chunk);
      }
    }
  }

 private:
  void CheckIndex(std::int32_t index) const;
  // The chunk holding the record at `position` (from 0).
  [[nodiscard]] std::size_t ChunkOf(std::size_t position) const;
  [[nodiscard]] std::pair<const RecordChunk*, std::size_t> At(std::int32_t index) const;
  void Notify(std::size_t before);
  void StartRun(SourceId source);
  SourceId JoinSource(RecordBatch& batch);
  // Into the current run, unnoticed: the caller notifies.
  void AppendRecord(const std::uint8_t* data, const StampInForce& stamp);
  // Duplicates filter on: true when the beacon repeats a stored one (which
  // then notes the current source); otherwise it is indexed as the next record.
  bool DropAsRepeat(const std::uint8_t* data, std::int64_t millis);
  bool AppendFiltered(RecordBatch& batch, std::size_t records);
  [[nodiscard]] std::string_view KeyAt(std::uint32_t position) const;  // position from 0
  [[nodiscard]] std::int64_t MillisAt(std::uint32_t position) const;
  void IndexStoredRecords();

  struct DuplicateFilter {
    explicit DuplicateFilter(std::int64_t windowMillis) : timed(windowMillis), untimed(windowMillis) {}
    SameBeaconIndex timed;
    SameBeaconIndex untimed;  // of the current source only
  };

  ChunkList records_;
  std::vector<std::size_t> chunkStarts_;  // index (from 0) of each chunk's first record
  std::vector<SourceInfo> sources_;
  std::vector<std::pair<std::size_t, SourceId>> sourceRuns_;  // first record (from 0), source
  SourceId currentSource_ = 0;
  std::vector<StoreObserver*> observers_;
  std::unique_ptr<DuplicateFilter> duplicates_;  // none: off
  std::uint64_t droppedDuplicates_ = 0;
  // Record (from 0) and another source that heard it, one pair per repeat
  // from another source; sorted by record when first asked after a change.
  mutable std::vector<std::pair<std::uint32_t, SourceId>> alsoHeardBy_;
  mutable bool alsoHeardBySorted_ = true;
};

}  // namespace vornel
