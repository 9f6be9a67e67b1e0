#pragma once

// Log files of any kind into a decoder: a KISS log as it is, a server log
// read whole, ordered by reception time, and handed over frame by frame
// through the one frame-to-record path.

#include <filesystem>
#include <functional>
#include <string>

#include "kiss/kiss_decoder.hpp"
#include "kiss/log_reader.hpp"
#include "serverlog/log_kind.hpp"
#include "serverlog/server_log.hpp"

namespace vornel {

// How reading a log of any kind ended.
struct LogFileResult {
  LogKind kind = LogKind::Kiss;
  // NotOpened also for a server log without a usable line or JSON that does
  // not parse; `message` says why.
  DecodeFileResult file;
  SkippedEntries skipped;  // a server log's bad lines or entries
};

// Told the observer of the records that follow, whenever it changes: its
// number in its log (from 0) and its station name.
using ObserverBegins = std::function<void(std::uint32_t observer, const std::string& name)>;

// Reads a server log file of `kind` whole into `log`, ordered by reception
// time.
DecodeFileResult ReadServerLogFile(const std::filesystem::path& path, LogKind kind, ServerLog& log,
                                   const FileReadControl& control = {});

// Every frame of `log` through `decoder`, behind KISS command byte 0x00,
// with its reception time beside it.
void FeedServerLog(const ServerLog& log, KissDecoder& decoder, const ObserverBegins& observerBegins = {});

// Reads a log of the kind its first bytes say. A KISS log goes through
// `kissDecoder` (its time stamp carries over from log to log); a server log
// through a decoder of its own with the same sinks, so it neither uses nor
// changes that stamp.
LogFileResult DecodeLogFile(const std::filesystem::path& path, KissDecoder& kissDecoder,
                            const ObserverBegins& observerBegins = {}, const FileReadControl& control = {});

}  // namespace vornel
