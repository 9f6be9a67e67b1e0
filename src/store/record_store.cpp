#include "store/record_store.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/hex.hpp"

namespace vornel {

static_assert(sizeof(RecordSlot) == 32, "a record stays compact");

namespace {

constexpr unsigned kKindShift = 62;
constexpr std::uint64_t kValueMask = (std::uint64_t{1} << kKindShift) - 1;
constexpr std::uint64_t kTimeKind = 1;
constexpr std::uint64_t kKeptTextKind = 2;

}  // namespace

// A full chunk of slots fills one large page.
static_assert(RecordChunk::kCapacity * sizeof(RecordSlot) == kLargePage);

RecordChunk::RecordChunk(std::size_t capacity) : capacity_(capacity), slots_(capacity) {
  // Reserved, not touched: untouched pages cost no memory.
  stamps_.reserve(capacity);
}

std::uint64_t RecordChunk::Pack(const ReceptionStamp& stamp, std::size_t keptIndex) {
  switch (stamp.kind) {
    case ReceptionStamp::Kind::None:
      return 0;
    case ReceptionStamp::Kind::Time:
      return (kTimeKind << kKindShift) | static_cast<std::uint64_t>(stamp.unixMillis);
    case ReceptionStamp::Kind::Text:
      break;
  }
  return (kKeptTextKind << kKindShift) | keptIndex;
}

ReceptionStamp RecordChunk::Stamp(std::uint32_t index) const {
  const std::uint64_t packed = stamps_[index];
  switch (packed >> kKindShift) {
    case kTimeKind:
      return *ReceptionStamp::FromMillis(static_cast<std::int64_t>(packed & kValueMask));
    case kKeptTextKind:
      return keptTexts_[packed & kValueMask];
    default:
      return {};
  }
}

void RecordChunk::Append(const std::uint8_t* data, const ReceptionStamp* newStamp) {
  if (newStamp != nullptr) {
    stamps_.push_back(Pack(*newStamp, keptTexts_.size()));
    if (newStamp->kind == ReceptionStamp::Kind::Text) {
      keptTexts_.push_back(*newStamp);
    }
  }
  RecordSlot& slot = slots_.emplace_back();
  std::memcpy(slot.data.data(), data, kBeaconDataLength);
  slot.stamp = static_cast<std::uint32_t>(stamps_.size() - 1);
}

void RecordChunk::AppendAll(const RecordChunk& other) {
  const auto offset = static_cast<std::uint32_t>(stamps_.size());
  const std::size_t keptOffset = keptTexts_.size();
  for (const std::uint64_t packed : other.stamps_) {
    stamps_.push_back((packed >> kKindShift) == kKeptTextKind ? packed + keptOffset : packed);
  }
  keptTexts_.insert(keptTexts_.end(), other.keptTexts_.begin(), other.keptTexts_.end());
  for (const RecordSlot& slot : other.slots_) {
    slots_.emplace_back() = {slot.data, slot.stamp + offset};
  }
}

void RecordChunk::Summarise() const {
  for (std::size_t block = blocks_.size(); (block + 1) * kBlockSize <= slots_.size(); ++block) {
    BlockRange range{};
    range.low.fill(0xFF);
    for (std::size_t i = block * kBlockSize; i < (block + 1) * kBlockSize; ++i) {
      for (int channel = 0; channel < kChannelCount; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        const std::uint8_t raw = slots_[i].data[ChannelOffset(channel)];
        range.low[c] = std::min(range.low[c], raw);
        range.high[c] = std::max(range.high[c], raw);
      }
    }
    blocks_.push_back(range);
  }
}

std::pair<std::uint8_t, std::uint8_t> RecordChunk::RawRange(int channel, std::size_t first,
                                                            std::size_t last) const {
  Summarise();
  const std::size_t offset = ChannelOffset(channel);
  const auto c = static_cast<std::size_t>(channel);
  std::uint8_t low = 0xFF;
  std::uint8_t high = 0;
  std::size_t i = first;
  const auto scanTo = [&](std::size_t end) {
    for (; i < end; ++i) {
      const std::uint8_t raw = slots_[i].data[offset];
      low = std::min(low, raw);
      high = std::max(high, raw);
    }
  };
  scanTo(std::min(last, (first + kBlockSize - 1) / kBlockSize * kBlockSize));
  for (; i + kBlockSize <= last && i / kBlockSize < blocks_.size(); i += kBlockSize) {
    low = std::min(low, blocks_[i / kBlockSize].low[c]);
    high = std::max(high, blocks_[i / kBlockSize].high[c]);
  }
  scanTo(last);
  return {low, high};
}

void ChunkList::Append(const std::uint8_t* data, const StampInForce& stamp) {
  bool newStamp = lastSerial_ != stamp.serial();
  if (chunks_.empty() || chunks_.back()->room() == 0) {
    chunks_.push_back(std::make_shared<RecordChunk>(chunks_.empty() ? RecordChunk::kFirstCapacity
                                                                    : RecordChunk::kCapacity));
    newStamp = true;  // every chunk keeps the stamps of its own records
  }
  chunks_.back()->Append(data, newStamp ? &stamp.Stamp() : nullptr);
  lastSerial_ = stamp.serial();
  ++size_;
}

void ChunkList::Clear() {
  chunks_.clear();
  size_ = 0;
  lastSerial_.reset();
}

void RecordBatch::Seal() const {
  for (const auto& chunk : records_.chunks()) {
    chunk->Summarise();
  }
}

void RecordRuns::Append(std::vector<ChunkRange> runs) {
  for (ChunkRange& run : runs) {
    const auto length = static_cast<int>(run.end - run.begin);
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
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), row - 1) -
                                  starts_.begin() - 1);
}

std::pair<const RecordChunk*, std::size_t> RecordRuns::At(int row) const {
  const std::size_t run = RunOf(row);
  return {runs_[run].chunk.get(), runs_[run].begin + static_cast<std::size_t>(row - 1 - starts_[run])};
}

void RecordStore::Reset() {
  records_.Clear();
  if (duplicates_) {
    duplicates_->timed.Clear();
    duplicates_->untimed.Clear();
  }
  droppedDuplicates_ = 0;
  alsoHeardBy_.clear();
  alsoHeardBySorted_ = true;
  chunkStarts_.clear();
  sources_.clear();
  sourceRuns_.clear();
  currentSource_ = 0;
  for (StoreObserver* observer : observers_) {
    observer->StoreReset();
  }
}

SourceId RecordStore::BeginSource(SourceInfo source) {
  sources_.push_back(std::move(source));
  currentSource_ = static_cast<SourceId>(sources_.size() - 1);
  // A new source brings its own stamps.
  records_.lastSerial_.reset();
  if (duplicates_) {
    duplicates_->untimed.Clear();
  }
  return currentSource_;
}

void RecordStore::StartRun(SourceId source) {
  if (sourceRuns_.empty() || sourceRuns_.back().second != source) {
    sourceRuns_.emplace_back(records_.size(), source);
  }
}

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
  if (batch.continues_ && *batch.continues_ < sources_.size() &&
      sources_[*batch.continues_] == batch.source_) {
    currentSource_ = *batch.continues_;
    records_.lastSerial_.reset();
    return currentSource_;
  }
  return BeginSource(std::move(batch.source_));
}

SourceId RecordStore::Append(RecordBatch&& batch) {
  JoinSource(batch);
  if (batch.size() == 0) {
    return currentSource_;
  }
  if (duplicates_) {
    batch.storeSource_ = currentSource_;
    AppendFiltered(batch, SIZE_MAX);
    return currentSource_;
  }
  const std::size_t before = records_.size();
  StartRun(currentSource_);
  for (std::shared_ptr<RecordChunk>& chunk : batch.records_.chunks_) {
    // A small chunk is copied into the last one (a new full one when it has
    // no room), so many small logs do not leave many small chunks behind; a
    // large one is taken whole.
    const std::size_t count = chunk->size();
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
    records_.size_ += count;
  }
  batch.records_.Clear();
  Notify(before);
  return currentSource_;
}

bool RecordStore::AppendSome(RecordBatch& batch, std::size_t records) {
  if (!duplicates_ && !batch.storeSource_) {
    Append(std::move(batch));
    return false;
  }
  if (!batch.storeSource_) {
    batch.storeSource_ = JoinSource(batch);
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
  currentSource_ = *batch.storeSource_;
  records_.lastSerial_.reset();
  const std::size_t before = records_.size();
  if (batch.nextChunk_ == 0 && batch.nextRecord_ == 0) {
    duplicates_->timed.Reserve(duplicates_->timed.size() + batch.size());
  }
  StartRun(currentSource_);
  std::size_t left = records;
  for (; batch.nextChunk_ < chunks.size() && left > 0; ++batch.nextChunk_, batch.nextRecord_ = 0) {
    const RecordChunk& chunk = *chunks[batch.nextChunk_];
    std::optional<std::uint32_t> stampIndex;
    StampInForce stamp;
    std::size_t i = batch.nextRecord_;
    for (; i < chunk.size() && left > 0; ++i, --left) {
      constexpr std::size_t kAhead = 16;
      if (i + kAhead < chunk.size()) {
        duplicates_->timed.Prefetch(SameBeaconKey(chunk.Slot(i + kAhead).data.data()));
      }
      const RecordSlot& slot = chunk.Slot(i);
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
    if (i < chunk.size()) {
      batch.nextRecord_ = i;
      break;
    }
  }
  const bool more = batch.nextChunk_ < chunks.size();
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
  return SameBeaconKey(Data(static_cast<std::int32_t>(position) + 1).data());
}

std::int64_t RecordStore::MillisAt(std::uint32_t position) const {
  return Stamp(static_cast<std::int32_t>(position) + 1).unixMillis;
}

bool RecordStore::DropAsRepeat(const std::uint8_t* data, std::int64_t millis) {
  const auto keyOf = [this](std::uint32_t kept) { return KeyAt(kept); };
  const auto millisOf = [this](std::uint32_t kept) { return MillisAt(kept); };
  SameBeaconIndex& index = millis == ReceptionStamp::kNoTime ? duplicates_->untimed : duplicates_->timed;
  const std::uint32_t kept = index.FindOrKeep(SameBeaconKey(data), millis,
                                              static_cast<std::uint32_t>(records_.size()), keyOf, millisOf);
  if (kept == SameBeaconIndex::kNone) {
    return false;
  }
  ++droppedDuplicates_;
  const std::pair<std::uint32_t, SourceId> hearing{kept, currentSource_};
  if (Source(static_cast<std::int32_t>(kept) + 1) != currentSource_ &&
      (alsoHeardBy_.empty() || alsoHeardBy_.back() != hearing)) {
    alsoHeardBySorted_ = alsoHeardBySorted_ && (alsoHeardBy_.empty() || alsoHeardBy_.back().first <= kept);
    alsoHeardBy_.push_back(hearing);
  }
  return true;
}

void RecordStore::SetDuplicateWindow(std::optional<std::int64_t> windowMillis) {
  if (!windowMillis) {
    duplicates_.reset();
    return;
  }
  if (duplicates_) {
    duplicates_->timed.SetWindow(*windowMillis);
    duplicates_->untimed.SetWindow(*windowMillis);
    return;
  }
  duplicates_ = std::make_unique<DuplicateFilter>(*windowMillis);
  IndexStoredRecords();
}

std::optional<std::int64_t> RecordStore::DuplicateWindow() const {
  return duplicates_ ? std::optional<std::int64_t>(duplicates_->timed.window()) : std::nullopt;
}

// The timed records already stored, so later appends find them; those
// stored twice before stay as they are. Untimed ones are matched within
// their own source only, which has ended or goes on without them.
void RecordStore::IndexStoredRecords() {
  duplicates_->timed.Reserve(records_.size());
  const auto keyOf = [this](std::uint32_t kept) { return KeyAt(kept); };
  const auto millisOf = [this](std::uint32_t kept) { return MillisAt(kept); };
  std::uint32_t position = 0;
  ForEach(1, RecordCount(), [&](const RecordSlot& slot, const RecordChunk& chunk) {
    const std::int64_t millis = chunk.Stamp(slot.stamp).unixMillis;
    if (millis != ReceptionStamp::kNoTime) {
      duplicates_->timed.FindOrKeep(SameBeaconKey(slot.data.data()), millis, position, keyOf, millisOf);
    }
    ++position;
  });
}

std::vector<SourceId> RecordStore::HeardBy(std::int32_t index) const {
  std::vector<SourceId> sources{Source(index)};
  if (!alsoHeardBySorted_) {
    std::stable_sort(alsoHeardBy_.begin(), alsoHeardBy_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    alsoHeardBySorted_ = true;
  }
  const auto position = static_cast<std::uint32_t>(index - 1);
  auto hearing = std::lower_bound(alsoHeardBy_.begin(), alsoHeardBy_.end(), position,
                                  [](const auto& entry, std::uint32_t at) { return entry.first < at; });
  for (; hearing != alsoHeardBy_.end() && hearing->first == position; ++hearing) {
    if (std::find(sources.begin(), sources.end(), hearing->second) == sources.end()) {
      sources.push_back(hearing->second);
    }
  }
  return sources;
}

void RecordStore::Notify(std::size_t before) {
  if (records_.size() == before) {
    return;
  }
  const auto first = static_cast<std::int32_t>(before + 1);
  const auto last = static_cast<std::int32_t>(records_.size());
  // A copy: an observer may remove itself.
  const std::vector<StoreObserver*> observers = observers_;
  for (StoreObserver* observer : observers) {
    observer->RecordsAppended(first, last);
  }
}

void RecordStore::AddObserver(StoreObserver* observer) {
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
  const auto run = std::upper_bound(sourceRuns_.begin(), sourceRuns_.end(), position,
                                    [](std::size_t at, const auto& entry) { return at < entry.first; });
  return (run - 1)->second;
}

std::pair<std::uint8_t, std::uint8_t> RecordStore::RawRange(int channel, std::int32_t first,
                                                            std::int32_t last) const {
  std::uint8_t low = 0xFF;
  std::uint8_t high = 0;
  for (const ChunkRange& range : Ranges(first, last)) {
    const auto [rangeLow, rangeHigh] = range.chunk->RawRange(channel, range.begin, range.end);
    low = std::min(low, rangeLow);
    high = std::max(high, rangeHigh);
  }
  return {low, high};
}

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
