#include "forward/queue/upload_ledger.hpp"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/file_io.hpp"

namespace vornel {

std::string LedgerErrorText(const LedgerError& error) {
  return "Upload ledger " + Utf8FromPath(error.path) + ": " + error.reason;
}

std::optional<LedgerError> UploadLedger::Load() {
  queued_.clear();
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
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const std::size_t tab = line.find('\t');
    std::uint64_t count = 0;
    const auto [countEnd, error] =
        std::from_chars(line.data(), line.data() + std::min(tab, line.size()), count);
    if (tab == std::string_view::npos || tab == 0 || error != std::errc() || countEnd != line.data() + tab ||
        tab + 1 == line.size()) {
      queued_.clear();
      return LedgerError{path_, "line " + std::to_string(lineNumber) + " is not COUNT<TAB>PATH"};
    }
    queued_[std::string(line.substr(tab + 1))] = count;
  }
  return std::nullopt;
}

std::optional<LedgerError> UploadLedger::Save() const {
  std::error_code madeError;
  std::filesystem::create_directories(path_.parent_path(), madeError);
  std::string text;
  for (const auto& [log, count] : queued_) {
    text += std::to_string(count) + '\t' + log + '\n';
  }
  const std::string failure = WriteFileAtomically(Utf8FromPath(path_), text);
  if (!failure.empty()) {
    return LedgerError{path_, failure};
  }
  return std::nullopt;
}

std::uint64_t UploadLedger::Queued(const std::string& resolvedPath) const {
  const auto found = queued_.find(resolvedPath);
  return found == queued_.end() ? 0 : found->second;
}

}  // namespace vornel
