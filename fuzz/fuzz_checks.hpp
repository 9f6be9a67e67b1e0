#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// What must hold for any input of the KISS reader, the settings reader and
// the two writers. Each check returns an empty text when everything holds,
// else a description of the first thing that did not. The fuzz targets abort
// on such a text; the regression test replays every kept input through the
// same checks.
namespace vornel::fuzzing {

// Decodes the log and compares the records, the reception times and the
// state of the frame last read with a plain byte-at-a-time reading of the
// framing rules; then reads every record back through the record store and
// the value fields, decodes the log again after a reset, and once more from a
// file in `folder` with a read boundary inside the log.
std::string CheckKissLog(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder);

// The first byte chooses how the text is cut into pieces (and may insert a
// line near the length limit); the rest is the text. The whole text, the same
// text fed in pieces, fed byte by byte and (for long texts) read from a file
// must all give the same settings.
std::string CheckSettingsText(const std::uint8_t* data, std::size_t size,
                              const std::filesystem::path& folder);

// Any text as limits.ini: read from memory and from a file it gives the same
// limits and errors; errors name lines that exist, one at most per line, in
// order; bounds are finite; a section appended after it still applies.
std::string CheckLimitsText(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder);

// The first byte chooses the decimal separator and the record the summary
// shows; the rest is a log. Decodes it and writes the CSV table and the TLM
// report into `folder`, then checks both files line by line.
std::string CheckExports(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder);

// Any text as a telemetry server's frame CSV: the same frames whole and in
// pieces (the first byte chooses their size), in time order, the same
// records as the same frames in a KISS log with binary stamps, and the same
// frames when written as the telemetry JSON and read again.
std::string CheckServerCsv(const std::uint8_t* data, std::size_t size);

// Any text as the telemetry JSON: refused only with a reason; otherwise in
// time order, and the same frames when written as the frame CSV (whole
// seconds) and read again.
std::string CheckServerJson(const std::uint8_t* data, std::size_t size);

// The check of the fuzz target of that name ("kiss", "settings", "limits",
// "export", "servercsv", "serverjson");
// an unknown name is reported as a failure.
std::string CheckTarget(std::string_view target, const std::uint8_t* data, std::size_t size,
                        const std::filesystem::path& folder);

}  // namespace vornel::fuzzing
