#pragma once

#include <string_view>

namespace vornel {

// The parts of a path held as UTF-8 text; both "/" and "\" separate.

// The folder part of a path, separator included ("" when it has none).
std::string_view FolderPart(std::string_view path);

// The file name, the text after the last separator.
std::string_view FileNamePart(std::string_view path);

// The file name up to, not including, its last "." (the whole name without one).
std::string_view FileStem(std::string_view path);

}  // namespace vornel
