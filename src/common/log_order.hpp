#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// Alphabetical order of whole paths without regard to letter case; paths that
// differ only in case keep a fixed order by their bytes. A day's recordings
// read in the order they were begun: "vornel-2026-12-12.kss", then the
// second recorder's "vornel-2026-12-12_2.kss", which an earlier version
// named "vornel-2026-12-12-2.kss" and which sorts as the new name.
bool LogPathLess(std::string_view left, std::string_view right);

// Sorts the paths of a selection into the order they are decoded in.
void SortLogPaths(std::vector<std::string>& paths);

}  // namespace vornel
