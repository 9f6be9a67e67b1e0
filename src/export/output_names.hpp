#pragma once

#include <string>
#include <string_view>

namespace vornel {

// The folder part of a path, separator included ("" when it has none). Both
// "/" and "\" separate.
std::string_view FolderPart(std::string_view path);

// The file name, the text after the last separator.
std::string_view FileNamePart(std::string_view path);

// The file name up to, not including, its last "." (the whole name without one).
std::string_view FileStem(std::string_view path);

// The output beside a log: the extension of its file name (from the last "."
// of the name) replaced by `extension`, or `extension` appended when the name
// has no ".". "logs.2018/beacon.2018-01.kss" gives "logs.2018/beacon.2018-01.csv".
std::string OutputPathFor(std::string_view logPath, std::string_view extension);

}  // namespace vornel
