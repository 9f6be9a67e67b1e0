/*
 * Keeps every decoded record in one ChunkList and maps record positions (from 0) to chunks through
 * chunkStarts_ and to sources through sourceRuns_, both sorted by first position and searched with
 * upper_bound. Records arrive three ways: one by one (AppendBeacon), a whole batch whose chunks
 * are copied or taken by pointer (Append), or a batch walked record by record in steps
 * (AppendFiltered) when the duplicate filter is on. Each way ends in Notify, which gives observers
 * the new 1-based index range. Reads turn an index into a position, then into a chunk and an
 * offset.
 */
#include "store/record_store.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/hex.hpp"

namespace vornel {

// Summarise is const on a chunk because its block table is mutable, so sealing through shared
// pointers to const data still fills it.
void RecordBatch::Seal() const {
  for (const auto& chunk : records_.chunks()) {
    chunk->Summarise();
  }
}

// The first name given for a number wins. A run that would hold no record is replaced rather than
// kept. For example, BeginObserver(2) then BeginObserver(3) at size 0 leaves {(0,3)}; after 5
// records, BeginObserver(3) adds nothing and BeginObserver(1) adds (5,1).
void RecordBatch::BeginObserver(std::uint32_t observer, const std::string& name) {
  if (observer >= observers_.size()) {
    observers_.resize(observer + std::size_t{1});
  }
  if (observers_[observer].empty()) {
    observers_[observer] = name;
  }
  const std::uint32_t index = observer;
  if (!observerRuns_.empty() && observerRuns_.back().first == records_.size()) {
    observerRuns_.back().second = index;  // the run before holds no record
  } else if (observerRuns_.empty() || observerRuns_.back().second != index) {
    observerRuns_.emplace_back(records_.size(), index);
  }
}

// The filter keeps its window and is only emptied, so it stays on after a reset. Observers are
// told last, when every read already sees an empty store.
void RecordStore::Reset() {
  records_.Clear();
  if (duplicates_) {
    duplicates_->Clear();
  }
  droppedDuplicates_ = 0;
  hearings_.Clear();
  chunkStarts_.clear();
  sources_.clear();
  sourceRuns_.clear();
  currentSource_ = 0;
  for (StoreObserver* observer : observers_) {
    observer->StoreReset();
  }
}

std::vector<std::string> RecordStore::SourceFiles() const {
  std::vector<std::string> paths;
  for (const SourceInfo& source : sources_) {
    if (source.kind == SourceInfo::Kind::File) {
      paths.push_back(source.name);
    }
  }
  return paths;
}

// The new source becomes current for later one-by-one appends until another source is begun or
// joined.
SourceId RecordStore::BeginSource(SourceInfo source) {
  sources_.push_back(std::move(source));
  currentSource_ = static_cast<SourceId>(sources_.size() - 1);
  // A new source brings its own stamps.
  records_.lastSerial_.reset();
  if (duplicates_) {
    duplicates_->SourceBegins();
  }
  return currentSource_;
}

// A run opens only when the source changes, so a run may start where no record follows. Source()
// then picks the later of two runs with the same start.
void RecordStore::StartRun(SourceId source) {
  if (sourceRuns_.empty() || sourceRuns_.back().second != source) {
    sourceRuns_.emplace_back(records_.size(), source);
  }
}

// Without a source yet, records go to a default one: a file with no name. The repeat check comes
// before StartRun, so a dropped beacon opens no run, and Notify sees no change.
void RecordStore::AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) {
  if (sources_.empty()) {
    BeginSource({});
  }
  if (duplicates_ && DropAsRepeat(data, stamp.Stamp().unixMillis)) {
    return;
  }
  const std::size_t before = records_.size();
  StartRun(currentSource_);
  AppendRecord(data, stamp);
  Notify(before);
}

void RecordStore::AppendRecord(const std::uint8_t* data, const StampInForce& stamp) {
  const std::size_t position = records_.size();
  records_.Append(data, stamp);
  // A record that opened a new chunk is that chunk's first, so its position is the chunk's start.
  // This relies on one Append adding at most one chunk.
  if (chunkStarts_.size() < records_.chunks_.size()) {
    chunkStarts_.push_back(position);
  }
}

void RecordStore::Append(const BeaconData& data, const ReceptionStamp& stamp) {
  // Its own serial: never the same stamp as the record before.
  records_.lastSerial_.reset();
  AppendBeacon(data.data(), StampInForce(stamp, 0));
  records_.lastSerial_.reset();
}

// The source a batch's records go in as: the one it continues while that
// is still the store's, else a new one.
SourceId RecordStore::JoinSource(RecordBatch& batch) {
  // The continued id must still be in range and name the same kind and name; after a Reset or with
  // a different source, a new source is begun instead.
  if (batch.continues_ && *batch.continues_ < sources_.size() &&
      sources_[*batch.continues_] == batch.source_) {
    currentSource_ = *batch.continues_;
    records_.lastSerial_.reset();
    return currentSource_;
  }
  return BeginSource(std::move(batch.source_));
}

// Observer numbers map to store sources by position in storeObservers_. An empty name, meaning a
// number BeginObserver never named, maps to the current source, that is the file. The names are
// moved out and observers_ is cleared, so this is done once per batch.
void RecordStore::JoinObservers(RecordBatch& batch) {
  batch.storeObservers_.clear();
  for (std::string& observer : batch.observers_) {
    if (observer.empty()) {  // a number that heard nothing
      batch.storeObservers_.push_back(currentSource_);
      continue;
    }
    SourceInfo source{SourceInfo::Kind::Observer, std::move(observer)};
    const auto stored = std::find(sources_.begin(), sources_.end(), source);
    if (stored != sources_.end()) {
      batch.storeObservers_.push_back(static_cast<SourceId>(stored - sources_.begin()));
    } else {
      sources_.push_back(std::move(source));
      batch.storeObservers_.push_back(static_cast<SourceId>(sources_.size() - 1));
    }
  }
  batch.observers_.clear();
}

void RecordStore::FollowObserverRuns(RecordBatch& batch) {
  const auto& runs = batch.observerRuns_;
  // Takes every run starting at or before the batch's next record, so the last of several runs at
  // one position wins. nextPosition_ counts dropped records too, keeping it aligned with the
  // batch's own positions.
  while (batch.nextObserverRun_ < runs.size() && runs[batch.nextObserverRun_].first <= batch.nextPosition_) {
    batch.stepSource_ = batch.storeObservers_[runs[batch.nextObserverRun_].second];
    ++batch.nextObserverRun_;
  }
  if (currentSource_ != batch.stepSource_) {
    currentSource_ = batch.stepSource_;
    StartRun(currentSource_);
  }
}

SourceId RecordStore::Append(RecordBatch&& batch) {
  const SourceId file = JoinSource(batch);
  JoinObservers(batch);
  // An empty batch still registers its source, so SourceFiles lists the log.
  if (batch.size() == 0) {
    return currentSource_;
  }
  if (duplicates_) {
    batch.storeSource_ = currentSource_;
    // SIZE_MAX means no step limit: the whole batch goes through the filter in one call.
    AppendFiltered(batch, SIZE_MAX);
    return currentSource_;
  }
  const std::size_t before = records_.size();
  StartRun(currentSource_);
  // The observers' runs, made on the batch's thread, into the store's: taken
  // whole by a store that holds nothing yet (a server log hearing its
  // observers in turn has a run a record).
  auto& runs = batch.observerRuns_;
  // Batch positions become store positions and observer numbers become sources. For example, with
  // before = 100 and storeObservers_ {7, 8}, the runs {(0,1),(40,0)} become {(100,8),(140,7)}.
  for (auto& [first, observer] : runs) {
    first += before;
    observer = batch.storeObservers_[observer];
  }
  std::size_t joined = 0;
  if (!runs.empty()) {
    // sourceRuns_ is not empty here because StartRun just ran. The file's run is popped when the
    // first observer run starts at the same record. If the run left before it has the same source,
    // the first observer run is skipped so the two merge.
    if (sourceRuns_.back().first == runs.front().first) {
      sourceRuns_.pop_back();  // the run before holds no record
    }
    if (!sourceRuns_.empty() && sourceRuns_.back().second == runs.front().second) {
      joined = 1;
    }
  }
  if (sourceRuns_.empty() && joined == 0) {
    sourceRuns_ = std::move(runs);
  } else {
    sourceRuns_.insert(sourceRuns_.end(), runs.begin() + static_cast<std::ptrdiff_t>(joined), runs.end());
  }
  // Later one-by-one appends go to the file source, and StartRun opens a run for it if the last
  // observer's run differs.
  currentSource_ = file;
  for (std::shared_ptr<RecordChunk>& chunk : batch.records_.chunks_) {
    // A small chunk is copied into the last one (a new full one when it has
    // no room), so many small logs do not leave many small chunks behind; a
    // large one is taken whole.
    const std::size_t count = chunk->size();
    // The threshold is 16384 records. A first chunk of 2048 is copied; a chunk of 16384 or more is
    // taken by pointer and later small chunks may fill its room.
    if (count < RecordChunk::kCapacity / 4) {
      if (records_.chunks_.empty() || records_.chunks_.back()->room() < count) {
        chunkStarts_.push_back(records_.size_);
        records_.chunks_.push_back(std::make_shared<RecordChunk>());
      }
      records_.chunks_.back()->AppendAll(*chunk);
    } else {
      chunkStarts_.push_back(records_.size_);
      records_.chunks_.push_back(std::move(chunk));
    }
    // size_ grows after each chunk, so each start pushed above is the position of that chunk's
    // first record.
    records_.size_ += count;
  }
  batch.records_.Clear();
  Notify(before);
  return currentSource_;
}

bool RecordStore::AppendSome(RecordBatch& batch, std::size_t records) {
  // Once storeSource_ is set, later steps skip joining, so the source and observers are mapped
  // only on the first step.
  if (!duplicates_ && !batch.storeSource_) {
    Append(std::move(batch));
    return false;
  }
  if (!batch.storeSource_) {
    batch.storeSource_ = JoinSource(batch);
    JoinObservers(batch);
  }
  return AppendFiltered(batch, records);
}

// Record by record, from where the last step ended: the repeats stay out,
// the rest go into the store's own chunks, as records of the batch's source.
bool RecordStore::AppendFiltered(RecordBatch& batch, std::size_t records) {
  const std::vector<std::shared_ptr<RecordChunk>>& chunks = batch.records_.chunks_;
  // Another source may have appended since the last step: its source and
  // stamps are set aside for this step.
  const SourceId interrupted = currentSource_;
  if (batch.nextChunk_ == 0 && batch.nextRecord_ == 0) {
    duplicates_->ReserveMore(batch.size());
    batch.stepSource_ = *batch.storeSource_;
  }
  currentSource_ = batch.stepSource_;
  records_.lastSerial_.reset();
  const std::size_t before = records_.size();
  StartRun(currentSource_);
  const bool observers = !batch.observerRuns_.empty();
  std::size_t left = records;
  // A break skips the increment, so nextChunk_ stays on the unfinished chunk. nextRecord_ goes
  // back to 0 only when moving to the next chunk.
  for (; batch.nextChunk_ < chunks.size() && left > 0; ++batch.nextChunk_, batch.nextRecord_ = 0) {
    const RecordChunk& chunk = *chunks[batch.nextChunk_];
    std::optional<std::uint32_t> stampIndex;
    StampInForce stamp;
    std::size_t i = batch.nextRecord_;
    for (; i < chunk.size() && left > 0; ++i, --left) {
      constexpr std::size_t kAhead = 16;
      // The filter's lookup for the record 16 slots ahead is prefetched so it is ready when
      // reached.
      if (i + kAhead < chunk.size()) {
        duplicates_->Prefetch(chunk.Slot(i + kAhead).data.data());
      }
      const RecordSlot& slot = chunk.Slot(i);
      if (observers) {
        FollowObserverRuns(batch);
        ++batch.nextPosition_;
      }
      // stampIndex is empty at the start of each chunk, so the first record always builds its
      // stamp. The serial is unique per chunk and stamp index: stamp 5 of chunk 2 gets 2·2^32 + 6,
      // and stamp 0 of chunk 0 gets 1.
      if (stampIndex != slot.stamp) {
        stampIndex = slot.stamp;
        // One serial per stamp of the batch, the same in every step.
        stamp =
            StampInForce(chunk.Stamp(slot.stamp), (std::uint64_t{batch.nextChunk_} << 32U) + slot.stamp + 1);
      }
      if (DropAsRepeat(slot.data.data(), stamp.Stamp().unixMillis)) {
        continue;
      }
      AppendRecord(slot.data.data(), stamp);
    }
    // The step limit ran out inside this chunk, so the next step resumes at record i.
    if (i < chunk.size()) {
      batch.nextRecord_ = i;
      break;
    }
  }
  const bool more = batch.nextChunk_ < chunks.size();
  // A finished batch is emptied and its cursor reset; nextRecord_ is already 0 from the loop's
  // increment.
  if (!more) {
    batch.records_.Clear();
    batch.nextChunk_ = 0;
  }
  currentSource_ = interrupted;
  records_.lastSerial_.reset();
  Notify(before);
  return more;
}

std::string_view RecordStore::KeyAt(std::uint32_t position) const {
  // Positions from 0 become indices from 1.
  return SameBeaconKey(Data(static_cast<std::int32_t>(position) + 1).data());
}

std::int64_t RecordStore::MillisAt(std::uint32_t position) const {
  return Stamp(static_cast<std::int32_t>(position) + 1).unixMillis;
}

bool RecordStore::DropAsRepeat(const std::uint8_t* data, std::int64_t millis) {
  const auto keyOf = [this](std::uint32_t kept) { return KeyAt(kept); };
  const auto millisOf = [this](std::uint32_t kept) { return MillisAt(kept); };
  // The position passed is the one the beacon takes if kept, so a new beacon is indexed before it
  // is stored. kNone means it is new.
  const std::uint32_t kept =
      duplicates_->FindOrKeep(data, millis, static_cast<std::uint32_t>(records_.size()), keyOf, millisOf);
  if (kept == SameBeaconIndex::kNone) {
    return false;
  }
  ++droppedDuplicates_;
  // Repeats from the kept record's own source are only counted. Other sources are added to its
  // HeardBy.
  if (Source(static_cast<std::int32_t>(kept) + 1) != currentSource_) {
    hearings_.Add(kept, currentSource_);
  }
  return true;
}

// None destroys the filter and its index. A new window keeps the index. Switching the filter on
// indexes the records already stored. The dropped count and hearings stay.
void RecordStore::SetDuplicateWindow(std::optional<std::int64_t> windowMillis) {
  if (!windowMillis) {
    duplicates_.reset();
    return;
  }
  if (duplicates_) {
    duplicates_->SetWindow(*windowMillis);
    return;
  }
  duplicates_ = std::make_unique<DuplicateFilter>(*windowMillis);
  IndexStoredRecords();
}

std::optional<std::int64_t> RecordStore::DuplicateWindow() const {
  return duplicates_ ? std::optional<std::int64_t>(duplicates_->window()) : std::nullopt;
}

// The timed records already stored, so later appends find them; those
// stored twice before stay as they are. Untimed ones are matched within
// their own source only, which has ended or goes on without them.
void RecordStore::IndexStoredRecords() {
  duplicates_->ReserveMore(records_.size());
  const auto keyOf = [this](std::uint32_t kept) { return KeyAt(kept); };
  const auto millisOf = [this](std::uint32_t kept) { return MillisAt(kept); };
  // Untimed records are counted too, so positions stay those of the store.
  std::uint32_t position = 0;
  ForEach(1, RecordCount(), [&](const RecordSlot& slot, const RecordChunk& chunk) {
    const std::int64_t millis = chunk.Stamp(slot.stamp).unixMillis;
    if (millis != ReceptionStamp::kNoTime) {
      duplicates_->FindOrKeep(slot.data.data(), millis, position, keyOf, millisOf);
    }
    ++position;
  });
}

// Source checks the index. The record's own source comes first, then the sources its hearings
// list.
std::vector<SourceId> RecordStore::HeardBy(std::int32_t index) const {
  std::vector<SourceId> sources{Source(index)};
  hearings_.AppendSources(static_cast<std::uint32_t>(index - 1), sources);
  return sources;
}

void RecordStore::Notify(std::size_t before) {
  if (records_.size() == before) {
    return;
  }
  // For example, before = 100 and 130 records give indices 101 to 130.
  const auto first = static_cast<std::int32_t>(before + 1);
  const auto last = static_cast<std::int32_t>(records_.size());
  // A copy: an observer may remove itself.
  const std::vector<StoreObserver*> observers = observers_;
  for (StoreObserver* observer : observers) {
    observer->RecordsAppended(first, last);
  }
}

void RecordStore::AddObserver(StoreObserver* observer) {
  // An observer added twice is kept once, so it is told once per change.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void RecordStore::RemoveObserver(StoreObserver* observer) { std::erase(observers_, observer); }

void RecordStore::CheckIndex(std::int32_t index) const {
  if (index < 1 || index > RecordCount()) {
    throw std::out_of_range("record index " + std::to_string(index) + " outside 1 to " +
                            std::to_string(RecordCount()));
  }
}

// This finds the last chunk starting at or before the position. With starts {0, 2048, 67584},
// position 2048 gives upper_bound at index 2, minus 1 is chunk 1. Callers check the index first,
// so chunkStarts_ is not empty.
std::size_t RecordStore::ChunkOf(std::size_t position) const {
  return static_cast<std::size_t>(std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), position) -
                                  chunkStarts_.begin() - 1);
}

std::pair<const RecordChunk*, std::size_t> RecordStore::At(std::int32_t index) const {
  CheckIndex(index);
  const auto position = static_cast<std::size_t>(index - 1);
  const std::size_t chunk = ChunkOf(position);
  return {records_.chunks_[chunk].get(), position - chunkStarts_[chunk]};
}

std::uint8_t RecordStore::ChannelByte(std::int32_t index, int channel) const {
  return Data(index)[ChannelOffset(channel)];
}

double RecordStore::Value(std::int32_t index, int channel) const {
  return ChannelValue(channel, ChannelByte(index, channel));
}

ReceptionStamp RecordStore::Stamp(std::int32_t index) const {
  const auto [chunk, offset] = At(index);
  return chunk->StampOf(offset);
}

void RecordStore::AppendHexText(std::string& out, std::int32_t index) const {
  const BeaconData& data = Data(index);
  AppendHex(out, data.data(), data.size());
}

std::string RecordStore::Route(std::int32_t index) const { return vornel::Route(Data(index).data()); }

std::optional<CivilDateTime> RecordStore::ObcDate(std::int32_t index) const {
  return ObcTimeToDate(ObcSeconds(Data(index).data()));
}

SourceId RecordStore::Source(std::int32_t index) const {
  CheckIndex(index);
  const auto position = static_cast<std::size_t>(index - 1);
  // This is the same search over run starts, which are sorted because runs are only appended at
  // the current size.
  const auto run = std::upper_bound(sourceRuns_.begin(), sourceRuns_.end(), position,
                                    [](std::size_t at, const auto& entry) { return at < entry.first; });
  return (run - 1)->second;
}

std::pair<std::uint8_t, std::uint8_t> RecordStore::RawRange(int channel, std::int32_t first,
                                                            std::int32_t last) const {
  // When first > last, Ranges is empty and the result is (255, 0); otherwise each chunk's own
  // range narrows these.
  std::uint8_t low = 0xFF;
  std::uint8_t high = 0;
  for (const ChunkRange& range : Ranges(first, last)) {
    const auto [rangeLow, rangeHigh] = range.chunk->RawRange(channel, range.begin, range.end);
    low = std::min(low, rangeLow);
    high = std::max(high, rangeHigh);
  }
  return {low, high};
}

// Chunk-relative [begin, end) pieces cover positions first − 1 to last. With starts {0, 2048},
// first = 2000 and last = 2100 give (chunk 0: 1999, 2048) and (chunk 1: 0, 52).
std::vector<ChunkRange> RecordStore::Ranges(std::int32_t first, std::int32_t last) const {
  std::vector<ChunkRange> ranges;
  if (first > last) {
    return ranges;
  }
  CheckIndex(first);
  CheckIndex(last);
  auto position = static_cast<std::size_t>(first - 1);
  const auto end = static_cast<std::size_t>(last);
  std::size_t chunk = ChunkOf(position);
  while (position < end) {
    const std::size_t start = chunkStarts_[chunk];
    const std::size_t stop = std::min(end, start + records_.chunks_[chunk]->size());
    ranges.push_back({records_.chunks_[chunk], position - start, stop - start});
    position = stop;
    ++chunk;
  }
  return ranges;
}

// Every field is derived from the stored bytes and stamp. ObcTime stays empty when the on-board
// seconds give no date.
BeaconRecord RecordStore::Record(std::int32_t index, const DateFormatter& formatDate) const {
  const auto [chunk, offset] = At(index);
  const BeaconData& data = chunk->Slot(offset).data;
  BeaconRecord record;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    record.Values[static_cast<std::size_t>(channel)] = ChannelValue(channel, data[ChannelOffset(channel)]);
  }
  record.Route = vornel::Route(data.data());
  AppendHex(record.HexText, data.data(), data.size());
  record.RxTime = RxTimeField(chunk->StampOf(offset)).view();
  if (const auto date = ObcTimeToDate(ObcSeconds(data.data()))) {
    record.ObcTime = formatDate(*date);
  }
  return record;
}

}  // namespace vornel
