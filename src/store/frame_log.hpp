#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "store/record_store.hpp"

namespace vornel {

// The frame log: one line per beacon frame of the store's records ("29 | ",
// the 56 hex digits, CR LF), at most the last kMaxLines of them. It empties
// with the store, so an open never keeps the records before it alive. It
// holds the store's chunks rather than text, so it costs a few bytes per
// run of records, and its text is made when asked for.
class FrameLog final : public StoreObserver {
 public:
  static constexpr std::int32_t kMaxLines = 100000;

  explicit FrameLog(RecordStore& store);
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  FrameLog(FrameLog&&) = delete;
  FrameLog& operator=(FrameLog&&) = delete;
  ~FrameLog() override;

  [[nodiscard]] std::size_t LineCount() const;
  // Length of the text in bytes.
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::string Text() const;

  void RecordsAppended(std::int32_t first, std::int32_t last) override;
  void StoreReset() override;

 private:
  RecordStore& store_;
  RecordRuns lines_;
};

}  // namespace vornel
