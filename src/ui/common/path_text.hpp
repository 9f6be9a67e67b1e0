#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace vornel {

// Paths between the window and the core: the core takes and gives paths as
// the file system's text (UTF-8 on Windows, where the local 8-bit encoding
// cannot hold every name; the local encoding elsewhere).
std::string LocalPath(const QString& path);
QString ShownPath(const std::string& path);

// The core's names and units, which are UTF-8.
QString FromUtf8(std::string_view text);

// A message made to fit `room` (in the units of `width`) by shortening its
// paths, never its words: the folders of each path give way to "…" from the
// front ("…/logs/random.kss", then "…/random.kss"), longest path first, so
// the reason after a path ("…/limits.ini: line 31: not a number") stays
// whole. A path is a run without blanks holding "/" or "\". Only when every
// path is down to its file name and the text is still too long is its end
// cut, with "…".
QString FitByShorteningPaths(const QString& text, const std::function<double(const QString&)>& width,
                             double room);

}  // namespace vornel
