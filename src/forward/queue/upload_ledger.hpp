#pragma once

// What vornel-upload has done with each log, so a day file that has grown
// since gives only its new frames, and a frame that waits is not queued twice.

#include <cstdint>
#include <deque>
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

// One line a log: the count of its timed beacon frames the server has
// taken or refused, a tab, the log's resolved path. Then, oldest first, a
// line for each batch of a log's frames still waiting in the forward queue:
// "waiting", a tab, the count, a tab, the path. The queue sends in order, so
// what it still holds is always the newest batches. Written whole by the
// atomic file writer.
class UploadLedger {
 public:
  explicit UploadLedger(std::filesystem::path path) : path_(std::move(path)) {}

  // A missing file is an empty ledger.
  std::optional<LedgerError> Load();
  std::optional<LedgerError> Save() const;

  // Frames of the log at `resolvedPath` (UTF-8) delivered or rejected.
  [[nodiscard]] std::uint64_t Settled(const std::string& resolvedPath) const;
  // Frames of that log queued and not yet settled.
  [[nodiscard]] std::uint64_t Waiting(const std::string& resolvedPath) const;
  // `frames` more of that log were queued, behind every frame before them.
  void AddWaiting(const std::string& resolvedPath, std::uint64_t frames);
  // The queue holds `stillWaiting` frames: the older batches beyond them
  // have been delivered or rejected.
  void Reconcile(std::uint64_t stillWaiting);

 private:
  struct Batch {
    std::string log;
    std::uint64_t frames = 0;
  };

  std::filesystem::path path_;
  std::map<std::string, std::uint64_t> settled_;
  std::deque<Batch> waiting_;  // oldest first
};

}  // namespace vornel
