#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// The output beside a log: the extension of its file name (from the last "."
// of the name) replaced by `extension`, or `extension` appended when the name
// has no ".". "logs.2018/beacon.2018-01.kss" gives "logs.2018/beacon.2018-01.csv".
//
// An export never overwrites what it read: where that name is the same file
// as `logPath` or one of `inputs` (paths compared resolved: links followed,
// "." and ".." gone, a path that does not exist yet in its normalised
// absolute form), "-records" goes before the extension, again as long as
// the name is one of them: "logs/frames.csv" gives "logs/frames-records.csv".
std::string OutputPathFor(std::string_view logPath, std::string_view extension,
                          const std::vector<std::string>& inputs = {});

}  // namespace vornel
