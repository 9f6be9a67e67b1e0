/*
 * Decodes one log file into a KissDecoder. DecodeLogFile picks the kind from the file and hands a
 * KISS log straight on. For a server log, ReadServerLogFile gathers every piece: JSON text whole,
 * CSV lines through ServerCsvReader as they come. It turns a log without frames into a NotOpened
 * result and sorts the rest. FeedServerLog then replays the frames into a second decoder that
 * shares only the caller's sinks. Each result carries the outcome, a "path: reason" message on
 * failure and the tally of skipped entries.
 */
#include "serverlog/server_log_file.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/file_io.hpp"

namespace vornel {
namespace {

// Every failure found after opening a server log takes this form: NotOpened, with the path in
// UTF-8 ahead of the reason.
DecodeFileResult Unusable(const std::filesystem::path& path, std::string_view reason) {
  DecodeFileResult result;
  result.outcome = DecodeFileResult::Outcome::NotOpened;
  result.message = Utf8FromPath(path) + ": " + std::string(reason);
  return result;
}

}  // namespace

DecodeFileResult ReadServerLogFile(const std::filesystem::path& path, LogKind kind, ServerLog& log,
                                   const FileReadControl& control) {
  DecodeFileResult result;
  const FileHandle file = OpenLogFile(path, result);
  if (!file) {
    return result;
  }
  std::error_code ignored;

  // A size that cannot be read only loses the reservation: Reserve(0), and reading goes on.
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  log.Reserve(ignored ? 0 : static_cast<std::uint64_t>(size));
  ServerCsvReader csv(log);
  std::string json;
  // JSON cannot be parsed until its text is whole, so its pieces are only gathered; CSV lines are
  // decoded as they arrive.
  ReadLogPieces(file.get(), path, control, result, [&](std::span<const std::uint8_t> bytes) {
    const std::string_view piece(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (kind == LogKind::ServerJson) {
      json.append(piece);
    } else {
      csv.Push(piece);
    }
  });
  // A read that stopped or failed is returned as ReadLogPieces left it, before any parse or
  // Finish.
  if (result.outcome != DecodeFileResult::Outcome::Complete) {
    return result;
  }
  if (kind == LogKind::ServerJson) {
    std::string error;
    if (!ReadServerJson(json, log, error)) {
      return Unusable(path, error);
    }
  } else {
    // Lets the reader take a last line that had no line end.
    csv.Finish();
  }
  if (log.frames().empty()) {
    std::string reason = kind == LogKind::ServerJson ? "no usable entry" : "no usable line";
    // The skipped summary is added only when something was skipped, e.g. "no usable line (…)"
    // rather than a bare "no usable line".
    if (log.skipped().count > 0) {
      reason += " (" + log.skipped().Summary() + ")";
    }
    return Unusable(path, reason);
  }
  // Sorting comes only after every frame is in, so frames of several observers interleave by
  // reception time.
  log.Sort();
  return result;
}

void FeedServerLog(const ServerLog& log, KissDecoder& decoder, const ObserverBegins& observerBegins) {
  // UINT32_MAX stands for no observer yet, so the first frame always tells its observer.
  std::uint32_t observer = UINT32_MAX;
  for (const ServerFrame& frame : log.frames()) {
    // Told only on a change: sorted frames that alternate between two observers tell one on every
    // switch.
    if (frame.observer != observer) {
      observer = frame.observer;
      if (observerBegins) {
        observerBegins(observer, log.observers()[observer]);
      }
    }
    decoder.PushTimedFrame(log.KissFrame(frame), frame.millis);
  }
}

LogFileResult DecodeLogFile(const std::filesystem::path& path, KissDecoder& kissDecoder,
                            const ObserverBegins& observerBegins, const FileReadControl& control) {
  LogFileResult result;
  result.kind = LogKindOfFile(path);
  if (result.kind == LogKind::Kiss) {
    result.file = DecodeKissFile(kissDecoder, path, control);
    return result;
  }
  ServerLog log(Utf8FromPath(path));
  result.file = ReadServerLogFile(path, result.kind, log, control);
  // The skipped tally is returned even when the read failed, so the caller can say what was wrong.
  result.skipped = log.skipped();
  if (!result.file.complete()) {
    return result;
  }
  // Only the record and data-frame sinks are shared; the caller's decoder state stays as it was.
  KissDecoder serverDecoder(kissDecoder.recordSink());
  serverDecoder.SetDataFrameSink(kissDecoder.dataFrameSink());
  FeedServerLog(log, serverDecoder, observerBegins);
  return result;
}

}  // namespace vornel
