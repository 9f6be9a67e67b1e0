#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// Alphabetical order of whole paths without regard to letter case; paths that
// differ only in case keep a fixed order by their bytes.
bool LogPathLess(std::string_view left, std::string_view right);

// Sorts the paths of a selection into the order they are decoded in.
void SortLogPaths(std::vector<std::string>& paths);

}  // namespace vornel
