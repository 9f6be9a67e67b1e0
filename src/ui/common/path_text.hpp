#pragma once

#include <QString>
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

}  // namespace vornel
