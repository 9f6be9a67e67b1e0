#include "common/log_order.hpp"

#include <algorithm>

namespace vornel {
namespace {

unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool FoldedLess(std::string_view left, std::string_view right) {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) { return Folded(a) < Folded(b); });
}

// The path without its file name's extension: "/logs/day-2.kss" gives "/logs/day-2".
std::string_view WithoutExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  if (dot == std::string_view::npos || dot <= nameStart) {
    return path;
  }
  return path.substr(0, dot);
}

}  // namespace

bool LogPathLess(std::string_view left, std::string_view right) {
  const std::string_view leftStem = WithoutExtension(left);
  const std::string_view rightStem = WithoutExtension(right);
  if (FoldedLess(leftStem, rightStem)) {
    return true;
  }
  if (FoldedLess(rightStem, leftStem)) {
    return false;
  }
  if (FoldedLess(left, right)) {
    return true;
  }
  return !FoldedLess(right, left) && left < right;
}

void SortLogPaths(std::vector<std::string>& paths) {
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::string& a, const std::string& b) { return LogPathLess(a, b); });
}

}  // namespace vornel
