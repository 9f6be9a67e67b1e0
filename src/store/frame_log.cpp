/*
 * Observes a RecordStore and holds, as runs of the store's chunks, the records whose beacon data
 * make up the frame log. Appended ranges extend the runs and a reset empties them. Text writes one
 * hex line per record only when asked. Every line has the same length, so size() is worked out
 * without building the text.
 */
#include "store/frame_log.hpp"

#include <algorithm>

#include "common/hex.hpp"

namespace vornel {
namespace {

constexpr std::string_view kLinePrefix = "29 | ";
constexpr std::string_view kLineEnd = "\r\n";
// Prefix, then two hex digits per beacon data byte, then CR LF: the same length for every line.
constexpr std::size_t kLineLength = kLinePrefix.size() + 2 * kBeaconDataLength + kLineEnd.size();

}  // namespace

// Registers itself here and deregisters in the destructor. It holds the store by reference, so the
// store must outlive the log.
FrameLog::FrameLog(RecordStore& store) : store_(store) { store_.AddObserver(this); }

FrameLog::~FrameLog() { store_.RemoveObserver(this); }

// Store positions count from 1. If the log holds 100000 lines and records 100001 to 100005 arrive,
// the limit is passed. The log is then rebuilt from 100005 − 100000 + 1 = 6 up to 100005.
void FrameLog::RecordsAppended(std::int32_t first, std::int32_t last) {
  if (lines_.size() + (last - first + 1) <= kMaxLines) {
    lines_.Append(store_.Ranges(first, last));
    return;
  }
  // The oldest lines go: the newest kMaxLines of the store, taken anew.
  lines_.Clear();
  lines_.Append(store_.Ranges(std::max(1, last - kMaxLines + 1), last));
}

void FrameLog::StoreReset() { lines_.Clear(); }

std::size_t FrameLog::LineCount() const { return static_cast<std::size_t>(lines_.size()); }

std::size_t FrameLog::size() const { return LineCount() * kLineLength; }

std::string FrameLog::Text() const {
  std::string text;
  text.reserve(size());
  if (lines_.size() == 0) {
    return text;
  }
  // Rows run from 1 to size(). ForEachPart hands over each chunk with the slot range that belongs
  // to the log.
  lines_.ForEachPart(1, lines_.size(), [&text](const RecordChunk& chunk, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const BeaconData& data = chunk.Slot(i).data;
      text += kLinePrefix;
      AppendHex(text, data.data(), data.size());
      text += kLineEnd;
    }
  });
  return text;
}

}  // namespace vornel
