/*
 * Keeps, for each log, how many of its frames are settled, plus a queue of batches still waiting,
 * and stores both in a tab-separated text file. Load rebuilds both from that file and drops
 * everything at the first malformed line. Save writes the settled lines first, then the waiting
 * batches oldest first, through the atomic writer. AddWaiting adds batches at the back. Reconcile
 * moves frames from the front batches into the settled counts. Any change stays in memory until
 * Save is called.
 */
#include "forward/queue/upload_ledger.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <numeric>
#include <string_view>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/file_io.hpp"

namespace vornel {

namespace {

constexpr std::string_view kWaitingPrefix = "waiting\t";

// "COUNT<TAB>PATH": the count and the path; none for anything else.
std::optional<std::pair<std::uint64_t, std::string_view>> CountAndPath(std::string_view line) {
  const std::size_t tab = line.find('\t');
  // Rejects a line with no tab, with an empty count ("\tpath") or with an empty path ("5\t").
  if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) {
    return std::nullopt;
  }
  std::uint64_t count = 0;
  // The whole text before the tab must parse, so "5x\tp", a sign or an out-of-range count all give
  // no result.
  const auto [countEnd, error] = std::from_chars(line.data(), line.data() + tab, count);
  if (error != std::errc() || countEnd != line.data() + tab) {
    return std::nullopt;
  }
  return std::pair{count, line.substr(tab + 1)};
}

}  // namespace

std::string LedgerErrorText(const LedgerError& error) {
  return "Upload ledger " + Utf8FromPath(error.path) + ": " + error.reason;
}

std::optional<LedgerError> UploadLedger::Load() {
  settled_.clear();
  waiting_.clear();
  // Cleared so that only this open's failure is reported. A missing file leaves both containers
  // empty, which is an empty ledger.
  errno = 0;
  const FileHandle file = OpenFile(path_, "rb");
  if (!file) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    return LedgerError{path_, ErrorReason(errno != 0 ? errno : EIO)};
  }
  std::string text;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    text.append(block, got);
  }
  if (std::ferror(file.get()) != 0) {
    return LedgerError{path_, ErrorReason(errno != 0 ? errno : EIO)};
  }
  std::size_t lineNumber = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    ++lineNumber;
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without '\n' is taken whole. A final '\n' adds no empty line, but a blank line
    // in the middle fails to parse.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const bool waiting = line.starts_with(kWaitingPrefix);
    if (waiting) {
      line.remove_prefix(kWaitingPrefix.size());
    }
    const auto parsed = CountAndPath(line);
    if (!parsed) {
      // No partly read ledger is kept: an error leaves it empty.
      settled_.clear();
      waiting_.clear();
      return LedgerError{path_, "line " + std::to_string(lineNumber) + " is not " +
                                    (waiting ? "waiting<TAB>COUNT<TAB>PATH" : "COUNT<TAB>PATH")};
    }
    if (waiting) {
      // Going through AddWaiting merges consecutive lines of one log and drops zero counts.
      AddWaiting(std::string(parsed->second), parsed->first);
    } else {
      // When a path appears on two settled lines, the later line's count wins.
      settled_[std::string(parsed->second)] = parsed->first;
    }
  }
  return std::nullopt;
}

std::optional<LedgerError> UploadLedger::Save() const {
  std::error_code madeError;
  // A failure here is not reported itself; the write below then reports it.
  std::filesystem::create_directories(path_.parent_path(), madeError);
  std::string text;
  for (const auto& [log, count] : settled_) {
    text += std::to_string(count) + '\t' + log + '\n';
  }
  for (const Batch& batch : waiting_) {
    text += std::string(kWaitingPrefix) + std::to_string(batch.frames) + '\t' + batch.log + '\n';
  }
  const std::string failure = WriteFileAtomically(Utf8FromPath(path_), text);
  if (!failure.empty()) {
    return LedgerError{path_, failure};
  }
  return std::nullopt;
}

std::uint64_t UploadLedger::Settled(const std::string& resolvedPath) const {
  const auto found = settled_.find(resolvedPath);
  return found == settled_.end() ? 0 : found->second;
}

std::uint64_t UploadLedger::Waiting(const std::string& resolvedPath) const {
  std::uint64_t frames = 0;
  for (const Batch& batch : waiting_) {
    if (batch.log == resolvedPath) {
      frames += batch.frames;
    }
  }
  return frames;
}

void UploadLedger::AddWaiting(const std::string& resolvedPath, std::uint64_t frames) {
  if (frames == 0) {
    return;
  }
  // Only the last batch merges, so A, B, A stays three batches and keeps the queue order.
  if (!waiting_.empty() && waiting_.back().log == resolvedPath) {
    waiting_.back().frames += frames;
  } else {
    waiting_.push_back(Batch{resolvedPath, frames});
  }
}

void UploadLedger::Reconcile(std::uint64_t stillWaiting) {
  const std::uint64_t waiting =
      std::accumulate(waiting_.begin(), waiting_.end(), std::uint64_t{0},
                      [](std::uint64_t sum, const Batch& batch) { return sum + batch.frames; });
  // With batches A:3 and B:5 (8 in all) and 4 still waiting, 4 are done: A settles 3 and is
  // removed, B settles 1 and keeps 4. If more are still waiting than are recorded, nothing
  // settles.
  std::uint64_t done = waiting - std::min(waiting, stillWaiting);
  while (done > 0 && !waiting_.empty()) {
    Batch& oldest = waiting_.front();
    const std::uint64_t taken = std::min(done, oldest.frames);
    settled_[oldest.log] += taken;
    oldest.frames -= taken;
    done -= taken;
    if (oldest.frames == 0) {
      waiting_.pop_front();
    }
  }
}

}  // namespace vornel
