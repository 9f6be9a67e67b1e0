/*
 * Feeds a log file into a KissDecoder. OpenLogFile turns a folder, or an open that fails, into a
 * NotOpened result with its message. ReadLogPieces reads 256 KiB pieces unbuffered, handing each
 * to the callback and adding to the byte counter. DecodeKissFile then finishes the decoder or,
 * when stopped, abandons it. The stop flag is looked at only before each piece, so a stop waits
 * for the read in progress.
 */
#include "kiss/log_reader.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/file_io.hpp"
#include "kiss/kiss_decoder.hpp"

namespace vornel {
namespace {

constexpr std::size_t kReadBufferSize = std::size_t{256} * 1024;

}  // namespace

std::string OpenErrorText(std::string_view path, int errorNumber, std::string_view description) {
  std::string text = "The following error with ";
  text += path;
  text += " occured: \r\nError # ";
  text += std::to_string(errorNumber);
  text += "\r\n";
  text += description;
  return text;
}

std::string ReadErrorText(std::string_view path, int errorNumber) {
  std::string text(path);
  text += " could not be read to its end: ";
  text += ErrorReason(errorNumber);
  return text;
}

void ReadLogPieces(std::FILE* file, const std::filesystem::path& path, const FileReadControl& control,
                   DecodeFileResult& result, const std::function<void(std::span<const std::uint8_t>)>& take) {
  // Read unbuffered straight into a buffer that is never cleared first: a
  // small log costs no more than its own bytes.
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBufferSize);
  std::setvbuf(file, nullptr, _IONBF, 0);
  for (;;) {
    if (control.stop != nullptr && control.stop->load(std::memory_order_relaxed)) {
      result.outcome = DecodeFileResult::Outcome::Stopped;
      return;
    }
    const std::size_t count = std::fread(buffer.get(), 1, kReadBufferSize, file);
    // Called even for an empty final read, so take may see a zero-length piece.
    take({buffer.get(), count});
    if (control.bytesRead != nullptr) {
      control.bytesRead->fetch_add(count, std::memory_order_relaxed);
    }
    // A short read means end of file or an error, and ferror below tells which.
    if (count < kReadBufferSize) {
      break;
    }
  }
  if (std::ferror(file) != 0) {
    result.outcome = DecodeFileResult::Outcome::ReadError;
    // fread need not set errno, so EIO is used then and the message always has a reason.
    result.errorNumber = errno != 0 ? errno : EIO;
    result.message = ReadErrorText(Utf8FromPath(path), result.errorNumber);
  }
}

FileHandle OpenLogFile(const std::filesystem::path& path, DecodeFileResult& result) {
  FileHandle file;
  std::error_code ignored;
  // With an error code, a path that cannot be checked counts as no folder and goes on to the open.
  if (std::filesystem::is_directory(path, ignored)) {
    result.errorNumber = EISDIR;
  } else {
    // Cleared so that an open failing without touching errno falls back to ENOENT rather than an
    // older error.
    errno = 0;
    file = OpenFile(path, "rb");
    if (!file) {
      result.errorNumber = errno != 0 ? errno : ENOENT;
    }
  }
  if (!file) {
    result.outcome = DecodeFileResult::Outcome::NotOpened;
    result.message = OpenErrorText(Utf8FromPath(path), result.errorNumber, ErrorReason(result.errorNumber));
  }
  return file;
}

DecodeFileResult DecodeKissFile(KissDecoder& decoder, const std::filesystem::path& path,
                                const FileReadControl& control) {
  DecodeFileResult result;
  const FileHandle file = OpenLogFile(path, result);
  if (!file) {
    return result;
  }

  ReadLogPieces(file.get(), path, control, result,
                [&decoder](std::span<const std::uint8_t> piece) { decoder.Push(piece); });
  // Finish is skipped after a stop, so the frame in progress is dropped rather than completed.
  if (result.outcome == DecodeFileResult::Outcome::Stopped) {
    decoder.Abandon();
    return result;
  }
  decoder.Finish();
  return result;
}

}  // namespace vornel
