#pragma once

// The output guard: the one rule for where a file the program writes may
// go. Every writer asks it for its path, then writes through
// AtomicFileWriter.
//
// - A name the program chooses (a log's name with its extension replaced)
//   never names an input, nor an existing file that is not this program's
//   own earlier output of that kind: "-records" goes before the extension
//   instead (OutputPathFor).
// - A name the user gives (a command line's, a save dialog's) is refused
//   when it is one of the inputs (InputNamedBy); any other file of that
//   name is replaced, as asked.
//
// Whether a file is "ours" is told by its first bytes, by a test that lives
// beside the writer of that kind and its header.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// Whether the existing file at `path` (UTF-8, no folder) is this program's
// own earlier output of one kind.
using OwnOutputTest = bool (*)(const std::string& path);

// One output named after a log: its ending (".csv", "-report.pdf") and the
// test of a file already there. A null test lets any file that is no input
// be replaced: only for the name a save dialog proposes, which asks first.
struct OutputKind {
  std::string_view extension;
  OwnOutputTest isOurs = nullptr;
};

// The output beside a log: the extension of its file name (from the last "."
// of the name) replaced by `extension`, or `extension` appended when the name
// has no ".": "logs.2018/beacon.2018-01.kss" gives "logs.2018/beacon.2018-01.csv".
//
// While that name is `logPath` or one of `inputs` (the same file as the file
// system resolves them: SamePlace), or an existing file `isOurs` does not
// take for ours, "-records" goes before the extension: "logs/frames.csv"
// gives "logs/frames-records.csv". A folder of that name stays the writer's
// failure to report.
std::string OutputPathFor(std::string_view logPath, std::string_view extension,
                          const std::vector<std::string>& inputs, OwnOutputTest isOurs);

// Outputs that share one stem (a picture and its converted copy): "-records"
// until every one of them may go there. One path per kind, in order.
std::vector<std::string> OutputPathsFor(std::string_view logPath, const std::vector<OutputKind>& kinds,
                                        const std::vector<std::string>& inputs);

// The input that a name the user gave is, if any: then nothing may be written.
std::optional<std::string> InputNamedBy(std::string_view output, const std::vector<std::string>& inputs);

// Whether the file at `path` begins with `start`; false when it cannot be
// read. The "ours" test of a writer whose first line never changes.
bool FileBeginsWith(const std::string& path, std::string_view start);

// Up to the first `count` bytes of the file at `path`; none when it cannot
// be read.
std::string FileHead(const std::string& path, std::size_t count);

}  // namespace vornel
