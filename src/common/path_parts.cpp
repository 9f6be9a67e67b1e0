/*
 * Splits UTF-8 path text at the last "/" or "\" into folder and name, returning views into the
 * caller's text.
 */
#include "common/path_parts.hpp"

namespace vornel {
namespace {

std::size_t NameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string_view FolderPart(std::string_view path) { return path.substr(0, NameStart(path)); }

std::string_view FileNamePart(std::string_view path) { return path.substr(NameStart(path)); }

std::string_view FileStem(std::string_view path) {
  const std::string_view name = FileNamePart(path);
  // Without a '.', rfind gives npos and the whole name stays: "a/b.c.kss" gives "b.c", "a/readme"
  // gives "readme".
  return name.substr(0, name.rfind('.'));
}

}  // namespace vornel
