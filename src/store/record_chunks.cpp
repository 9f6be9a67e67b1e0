/*
 * Keeps records in chunks. Each RecordChunk holds compact slots of beacon data, and each slot
 * indexes a packed reception stamp, which consecutive records share while the stamp stays the
 * same. ChunkList appends into the last chunk and starts a new one when it is full. RecordRuns
 * maps rows counted from 1 onto runs of slots in shared chunks. RawRange gives a channel's
 * smallest and largest raw byte over a slot range, using per-block summaries that are made lazily.
 */
#include "store/record_chunks.hpp"

#include <algorithm>
#include <cstring>

namespace vornel {

static_assert(sizeof(RecordSlot) == 32, "a record stays compact");

namespace {

// The top two bits hold the kind. The low 62 bits hold either the milliseconds of a time or an
// index into keptTexts_. A packed 0 means no stamp.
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

// keptIndex is the place the text will take in keptTexts_. Append passes keptTexts_.size() and
// pushes the text only afterwards.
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

// Kind 0, or any kind not handled here, gives a default stamp.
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

// Reads only the milliseconds, without building a stamp. A kept text reports its own unixMillis.
std::int64_t RecordChunk::Millis(std::uint32_t index) const {
  const std::uint64_t packed = stamps_[index];
  switch (packed >> kKindShift) {
    case kTimeKind:
      return static_cast<std::int64_t>(packed & kValueMask);
    case kKeptTextKind:
      return keptTexts_[packed & kValueMask].unixMillis;
    default:
      return ReceptionStamp::kNoTime;
  }
}

// With a null newStamp the record shares the latest stamp entry. The first record of a chunk
// therefore needs a stamp, which ChunkList::Append always gives it.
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

// Rebases the other chunk's indexes. If this chunk has 3 stamps and 2 kept texts, the other's slot
// stamp 0 becomes 3, and its packed text index 1 becomes 3. The index sits in the low bits, so
// adding to the packed word leaves the kind untouched.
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

// Summarises each complete block of kBlockSize slots that is not yet in blocks_. A partial last
// block waits until it fills up.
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

// Covers slots from first up to but not including last. With blocks of 64 slots, first 10 and last
// 200, slots 10–63 are scanned, blocks 64–127 and 128–191 come from summaries, and slots 192–199
// are scanned. An empty range gives low 0xFF above high 0.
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

// A stamp entry is stored only when the stamp's serial has changed since the last append, or when
// a new chunk begins. The first chunk gets kFirstCapacity and every later one kCapacity.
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
  // Forgetting the serial makes the next append store its stamp.
  lastSerial_.reset();
}

// A run that continues the last one in the same chunk extends it; [0,10) followed by [10,15)
// becomes [0,15). starts_ holds the number of rows before each run.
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

// Rows count from 1. With starts {0, 10}, row 11 looks up 10; upper_bound lands past index 1, so
// the row is in run 1. Row 10 looks up 9 and falls in run 0.
std::size_t RecordRuns::RunOf(int row) const {
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), row - 1) -
                                  starts_.begin() - 1);
}

std::pair<const RecordChunk*, std::size_t> RecordRuns::At(int row) const {
  const std::size_t run = RunOf(row);
  // The slot is the run's begin plus the row's offset within the run.
  return {runs_[run].chunk.get(), runs_[run].begin + static_cast<std::size_t>(row - 1 - starts_[run])};
}

}  // namespace vornel
