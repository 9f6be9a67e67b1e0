#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// Alphabetical order of whole paths without regard to letter case, the
// file names' extensions aside first: a name sorts before the same name
// with more before its extension, so a day's recordings read in the order
// they were written ("vornel-2026-12-12.kss", "...-12-12-2.kss",
// "...-12-12_2.kss"). Paths that differ only in case keep a fixed order by
// their bytes.
bool LogPathLess(std::string_view left, std::string_view right);

// Sorts the paths of a selection into the order they are decoded in.
void SortLogPaths(std::vector<std::string>& paths);

}  // namespace vornel
