/*
 * Writes into a randomly named temporary file in the target's folder and, on Commit, renames it
 * over the target. The first failure records its reason and deletes the temporary file, after
 * which Write and Commit do nothing and return false. The destructor discards too, so a writer
 * dropped before Commit leaves nothing behind. Calls go construct, Write any number of times, then
 * Commit.
 */
#include "common/atomic_file.hpp"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "common/file_io.hpp"
#include "common/path_parts.hpp"

namespace vornel {
namespace {

constexpr int kNameAttempts = 16;

std::string RandomSuffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // The upper bound leaves out the terminating null, so all 36 characters can be picked.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string suffix(8, 'x');
  for (char& c : suffix) {
    c = kAlphabet[pick(generator)];
  }
  return suffix;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(PathFromUtf8(path)) {
  std::error_code status;
  if (std::filesystem::is_directory(path_, status)) {
    Fail(EISDIR);
    return;
  }
  for (int attempt = 0; attempt < kNameAttempts && file_ == nullptr; ++attempt) {
    temporaryPath_ = PathFromUtf8(std::string(FolderPart(path)) + "." + std::string(FileNamePart(path)) +
                                  "." + RandomSuffix() + ".tmp");
    errno = 0;
    // "x": never reuse a file that is already there.
    file_ = OpenFile(temporaryPath_, "wbx").release();
    // Only a name already in use is worth another try; any other error ends the loop.
    if (file_ == nullptr && errno != EEXIST) {
      break;
    }
  }
  if (file_ == nullptr) {
    temporaryPath_.clear();
    Fail(errno != 0 ? errno : EIO);
  }
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Fail(int errorNumber) {
  if (error_.empty()) {
    error_ = ErrorReason(errorNumber);
  }
  Discard();
  return false;
}

void AtomicFileWriter::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporaryPath_.empty()) {
    std::error_code ignored;
    if (!std::filesystem::remove(temporaryPath_, ignored)) {
      // Windows deletes no read-only file: the copy of a read-only earlier
      // file's permissions, when it could not replace that file.
      std::filesystem::permissions(temporaryPath_, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
      std::filesystem::remove(temporaryPath_, ignored);
    }
    temporaryPath_.clear();
  }
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (file_ == nullptr) {
    return false;
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return Fail(errno != 0 ? errno : EIO);
  }
  return true;
}

bool AtomicFileWriter::Commit() {
  if (file_ == nullptr) {
    return false;
  }
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  // Kept before fclose can overwrite errno.
  const int flushError = errno;
  const bool closed = std::fclose(file_) == 0;
  // Closed either way, so Discard must not close it again.
  file_ = nullptr;
  if (!flushed || !closed) {
    return Fail(flushError != 0 ? flushError : (errno != 0 ? errno : EIO));
  }
  std::error_code status;
  // A replaced file keeps its permissions.
  const auto previous = std::filesystem::status(path_, status);
  // Only when the status could be read and a file is there.
  if (!status && std::filesystem::exists(previous)) {
    std::filesystem::permissions(temporaryPath_, previous.permissions(), status);
  }
  // On failure the temporary file is removed and the target left as it was.
  std::filesystem::rename(temporaryPath_, path_, status);
  if (status) {
    error_ = status.message();
    Discard();
    return false;
  }
  // Cleared so the destructor's Discard leaves the renamed file in place.
  temporaryPath_.clear();
  return true;
}

std::string WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  // Each step does nothing after a failure, so no result needs checking between them.
  writer.Write(bytes);
  writer.Commit();
  return writer.error();
}

}  // namespace vornel
