#pragma once

// The store: the one place records live once decoded.
//
//   RecordSink (kiss) -> RecordStore: a batch of a file (RecordBatch, built
//     on a worker thread and handed over whole or in steps), or a live
//     link's records one by one after BeginSource
//   -> the views, told what changed through StoreObserver, which read
//      records by index, by chunk range (record_chunks.hpp) or as the
//      smallest and largest raw byte of a range (RawRange).
//
// Its one main type is RecordStore. The duplicate filter
// (duplicate_filter.hpp) drops repeats of stored beacons as they arrive.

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
#include "kiss/beacon_layout.hpp"
#include "kiss/reception_time.hpp"
#include "kiss/record_sink.hpp"
#include "store/duplicate_filter.hpp"
#include "store/record_chunks.hpp"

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

// Where records came from: a log file, a live link, or a station that a
// server log says heard them.
struct SourceInfo {
  enum class Kind : std::uint8_t { File, LiveLink, Observer };
  Kind kind = Kind::File;
  std::string name;  // the file's path, the link's host:port, or the observer

  bool operator==(const SourceInfo&) const = default;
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
  // The records appended from now on were heard by observer number
  // `observer` (from 0), named `name` (a server log's): each observer is a
  // source of its own (Kind::Observer), one with a stored observer's name
  // joins that one. The batch's own source (the file) then holds no record
  // but still names the log.
  void BeginObserver(std::uint32_t observer, const std::string& name);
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
  // Observers: their sources, where each one's records begin (record of the
  // batch from 0, observer), and in the store their sources and, appended
  // in steps, the next run and the batch's next record.
  std::vector<std::string> observers_;  // by number
  std::vector<std::pair<std::size_t, std::uint32_t>> observerRuns_;
  std::vector<SourceId> storeObservers_;
  std::size_t nextObserverRun_ = 0;
  std::size_t nextPosition_ = 0;
  SourceId stepSource_ = 0;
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
  // The paths of the file sources in the order they came: every log appended
  // since the last Reset, also one that gave no record.
  [[nodiscard]] std::vector<std::string> SourceFiles() const;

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
  // The store's sources for the batch's observers.
  void JoinObservers(RecordBatch& batch);
  // Observer batches, appended record by record: the source of the batch's
  // next record.
  void FollowObserverRuns(RecordBatch& batch);
  // Into the current run, unnoticed: the caller notifies.
  void AppendRecord(const std::uint8_t* data, const StampInForce& stamp);
  // Duplicates filter on: true when the beacon repeats a stored one (which
  // then notes the current source); otherwise it is indexed as the next record.
  bool DropAsRepeat(const std::uint8_t* data, std::int64_t millis);
  bool AppendFiltered(RecordBatch& batch, std::size_t records);
  [[nodiscard]] std::string_view KeyAt(std::uint32_t position) const;  // position from 0
  [[nodiscard]] std::int64_t MillisAt(std::uint32_t position) const;
  void IndexStoredRecords();

  ChunkList records_;
  std::vector<std::size_t> chunkStarts_;  // index (from 0) of each chunk's first record
  std::vector<SourceInfo> sources_;
  std::vector<std::pair<std::size_t, SourceId>> sourceRuns_;  // first record (from 0), source
  SourceId currentSource_ = 0;
  std::vector<StoreObserver*> observers_;
  std::unique_ptr<DuplicateFilter> duplicates_;  // none: off
  std::uint64_t droppedDuplicates_ = 0;
  Hearings hearings_;
};

}  // namespace vornel
