#include "common/log_order.hpp"

#include <algorithm>

namespace vornel {
namespace {

unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

bool LogPathLess(std::string_view left, std::string_view right) {
  const bool foldedLess = std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                                       [](char a, char b) { return Folded(a) < Folded(b); });
  if (foldedLess) {
    return true;
  }
  const bool foldedGreater =
      std::lexicographical_compare(right.begin(), right.end(), left.begin(), left.end(),
                                   [](char a, char b) { return Folded(a) < Folded(b); });
  return !foldedGreater && left < right;
}

void SortLogPaths(std::vector<std::string>& paths) {
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::string& a, const std::string& b) { return LogPathLess(a, b); });
}

}  // namespace vornel
