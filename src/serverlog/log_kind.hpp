#pragma once

// The serverlog room: the frames a telemetry server hands out (its frame
// CSV, its telemetry API's JSON) as records of the one data path. A log's
// kind is told by its first bytes, never by its name.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vornel {

enum class LogKind : std::uint8_t {
  Kiss,        // a KISS log (anything that is neither of the others)
  ServerCsv,   // lines "YYYY-MM-DD hh:mm:ss|HEX|...|OBSERVER", no header
  ServerJson,  // an array of frame objects, or a page with "results"
};

// How many first bytes of a file tell its kind.
inline constexpr std::size_t kLogKindHeadBytes = 4096;

// After an optional UTF-8 byte order mark and blanks, "[" or "{" is JSON;
// a first line beginning "YYYY-MM-DD hh:mm:ss|hex|" is a server CSV; any
// other bytes are a KISS log (whose frames begin with FEND).
LogKind LogKindOf(std::string_view head);

// The kind of a file by its first bytes; one that cannot be read, and
// anything but a regular file (a pipe), is taken for a KISS log, whose
// reader then says why or reads it.
LogKind LogKindOfFile(const std::filesystem::path& path);

// Whether `line` (line end and all) begins "YYYY-MM-DD hh:mm:ss|hex|".
bool StartsServerCsvLine(std::string_view line);

}  // namespace vornel
