#pragma once

#include <iostream>
#include <string>
#include <string_view>

#include "kiss/log_reader.hpp"
#include "serverlog/server_log.hpp"

namespace vornel {

// A log the command-line tools could not read whole, on stderr: one line
// behind a prefix of the tool's, CR LF inside the text as plain line ends.
// Nothing for a log read to its end.
inline void PrintDecodeFailure(const DecodeFileResult& result, std::string_view openErrorPrefix,
                               std::string_view readErrorPrefix) {
  switch (result.outcome) {
    case DecodeFileResult::Outcome::NotOpened: {
      std::string text = result.message;
      std::erase(text, '\r');
      std::cerr << openErrorPrefix << text << '\n';
      break;
    }
    case DecodeFileResult::Outcome::ReadError:
      std::cerr << readErrorPrefix << result.message << '\n';
      break;
    case DecodeFileResult::Outcome::Complete:
    case DecodeFileResult::Outcome::Stopped:
      break;
  }
}

// A server log's skipped lines, on stderr: a warning, not a failure.
inline void PrintSkippedEntries(const SkippedEntries& skipped, std::string_view prefix) {
  if (skipped.count > 0) {
    std::cerr << prefix << skipped.Summary() << '\n';
  }
}

}  // namespace vornel
