#pragma once

// Log files into a decoder: the file loop, how reading one file ended, and
// the texts that say why it failed.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/file_io.hpp"

namespace vornel {

class KissDecoder;

// How reading one log file ended.
struct DecodeFileResult {
  enum class Outcome : std::uint8_t {
    Complete,   // read to its end
    NotOpened,  // errorNumber says why
    ReadError,  // stopped early; errorNumber says why
    Stopped,    // the caller asked to stop
  };
  Outcome outcome = Outcome::Complete;
  int errorNumber = 0;
  std::string message;  // the text shown for a failure, empty otherwise

  [[nodiscard]] bool opened() const { return outcome != Outcome::NotOpened; }
  [[nodiscard]] bool complete() const { return outcome == Outcome::Complete; }  // read to its end
};

// What a caller may watch and steer while a file is read on another thread.
struct FileReadControl {
  std::atomic<std::uint64_t>* bytesRead = nullptr;  // grows as the file is read
  const std::atomic<bool>* stop = nullptr;          // set: reading ends early
};

// The "Open Error" text of a log that could not be opened.
std::string OpenErrorText(std::string_view path, int errorNumber, std::string_view description);
// The text of a log whose reading stopped early on an I/O error.
std::string ReadErrorText(std::string_view path, int errorNumber);

// Opens the log at `path` for reading. A folder or a file that cannot be
// opened gives no handle and sets `result` to NotOpened with its message.
FileHandle OpenLogFile(const std::filesystem::path& path, DecodeFileResult& result);

// Reads the open log `file` (at `path`) to its end, handing each piece read
// to `take`, counting the bytes and stopping as `control` says. Sets
// `result` to Stopped, or to ReadError with its message.
void ReadLogPieces(std::FILE* file, const std::filesystem::path& path, const FileReadControl& control,
                   DecodeFileResult& result, const std::function<void(std::span<const std::uint8_t>)>& take);

// Reads one log file to its end through `decoder` (Push, then Finish; an
// early stop abandons the frame in progress). The decoder keeps its time
// stamp from file to file.
DecodeFileResult DecodeKissFile(KissDecoder& decoder, const std::filesystem::path& path,
                                const FileReadControl& control = {});

}  // namespace vornel
