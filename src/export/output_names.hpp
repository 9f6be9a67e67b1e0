#pragma once

#include <string>
#include <string_view>

namespace vornel {

// The output beside a log: the extension of its file name (from the last "."
// of the name) replaced by `extension`, or `extension` appended when the name
// has no ".". "logs.2018/beacon.2018-01.kss" gives "logs.2018/beacon.2018-01.csv".
std::string OutputPathFor(std::string_view logPath, std::string_view extension);

}  // namespace vornel
