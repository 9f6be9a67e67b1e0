/*
 * Observes a RecordStore and keeps the appended records as chunk ranges. Text renders each record
 * as one fixed-length line of a prefix, hex data and CR LF. Because every line has the same
 * length, size() is worked out from the count of lines without building the text.
 */
#include "decoding/frame_log.hpp"

#include "decoding/hex.hpp"

namespace vornel {
namespace {

constexpr std::string_view kLinePrefix = "29 | ";
constexpr std::string_view kLineEnd = "\r\n";
// Example: with kBeaconDataLength 28 a line is 5 + 56 + 2 = 63 characters.
constexpr std::size_t kLineLength = kLinePrefix.size() + 2 * kBeaconDataLength + kLineEnd.size();

}  // namespace

// Registering here and removing in the destructor ties the observation to this object's lifetime.
FrameLog::FrameLog(RecordStore& store) : store_(store) { store_.AddObserver(this); }

FrameLog::~FrameLog() { store_.RemoveObserver(this); }

void FrameLog::RecordsAppended(std::int32_t first, std::int32_t last) {
  for (ChunkRange& range : store_.Ranges(first, last)) {
    // A range that continues the last one in the same chunk extends it, so sequential appends stay
    // a single range.
    if (!ranges_.empty() && ranges_.back().chunk == range.chunk && ranges_.back().end == range.begin) {
      ranges_.back().end = range.end;
    } else {
      ranges_.push_back(std::move(range));
    }
  }
}

std::size_t FrameLog::LineCount() const {
  std::size_t lines = 0;
  for (const ChunkRange& range : ranges_) {
    lines += range.end - range.begin;
  }
  return lines;
}

std::size_t FrameLog::size() const { return LineCount() * kLineLength; }

std::string FrameLog::Text() const {
  std::string text;
  text.reserve(size());
  for (const ChunkRange& range : ranges_) {
    for (std::size_t i = range.begin; i < range.end; ++i) {
      const BeaconData& data = range.chunk->Slot(i).data;
      text += kLinePrefix;
      AppendHex(text, data.data(), data.size());
      text += kLineEnd;
    }
  }
  return text;
}

}  // namespace vornel
