#pragma once

// What vornel-upload has already queued from each log, so a day file that
// has grown since gives only its new frames.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vornel {

// Why the ledger could not be read or written.
struct LedgerError {
  std::filesystem::path path;
  std::string reason;  // the system's words, or "line N is not COUNT<TAB>PATH"
};

std::string LedgerErrorText(const LedgerError& error);

// One line a log: the count of its timed beacon frames already queued, a
// tab, the log's resolved path. Written whole by the atomic file writer.
class UploadLedger {
 public:
  explicit UploadLedger(std::filesystem::path path) : path_(std::move(path)) {}

  // A missing file is an empty ledger.
  std::optional<LedgerError> Load();
  std::optional<LedgerError> Save() const;

  // Frames of the log at `resolvedPath` (UTF-8) already queued.
  [[nodiscard]] std::uint64_t Queued(const std::string& resolvedPath) const;
  void SetQueued(const std::string& resolvedPath, std::uint64_t frames) { queued_[resolvedPath] = frames; }

 private:
  std::filesystem::path path_;
  std::map<std::string, std::uint64_t> queued_;
};

}  // namespace vornel
