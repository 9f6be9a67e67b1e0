/*
 * Orders log paths without regard to ASCII letter case by comparing keys in which an old-style
 * numbered day name is rewritten to the current "_N" form. When two keys tie, the original paths
 * decide, first with case folded and then by bytes, so LogPathLess is a strict order that
 * SortLogPaths can sort with.
 */
#include "common/log_order.hpp"

#include <algorithm>
#include <string>

namespace vornel {
namespace {

unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Only ASCII letters are folded; every other byte, UTF-8 included, compares by its unsigned
  // value.
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool FoldedLess(std::string_view left, std::string_view right) {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) { return Folded(a) < Folded(b); });
}

// The second text must already be lower case, because only the first is folded.
bool FoldedEqual(std::string_view text, std::string_view lowerCase) {
  return text.size() == lowerCase.size() &&
         std::equal(text.begin(), text.end(), lowerCase.begin(),
                    [](char a, char b) { return Folded(a) == static_cast<unsigned char>(b); });
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Earlier versions named a day's second recording "vornel-YYYY-MM-DD-2.kss",
// which sorts before the day's first file, "vornel-YYYY-MM-DD.kss"; it
// sorts as "vornel-YYYY-MM-DD_2.kss" now, as the recorder names it, after it.
std::string OrderKey(std::string_view path) {
  std::string key(path);
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  const std::string_view name = path.substr(nameStart);
  constexpr std::size_t kNumberDash = 17;  // after "vornel-YYYY-MM-DD"
  constexpr std::string_view kExtension = ".kss";
  // "vornel-2026-12-12-2.kss" passes: four, two and two digits between dashes, a dash at 17, at
  // least one digit after it (the size test ensures one) and ".kss" in any case.
  const bool oldNumbered =
      name.size() > kNumberDash + 1 + kExtension.size() && FoldedEqual(name.substr(0, 7), "vornel-") &&
      AllDigits(name.substr(7, 4)) && name[11] == '-' && AllDigits(name.substr(12, 2)) && name[14] == '-' &&
      AllDigits(name.substr(15, 2)) && name[kNumberDash] == '-' &&
      AllDigits(name.substr(kNumberDash + 1, name.size() - kNumberDash - 1 - kExtension.size())) &&
      FoldedEqual(name.substr(name.size() - kExtension.size()), kExtension);
  if (oldNumbered) {
    // '_' sorts after '.', so "vornel-2026-12-12_2.kss" follows "vornel-2026-12-12.kss", where '-'
    // would have sorted before it.
    key[nameStart + kNumberDash] = '_';
  }
  return key;
}

}  // namespace

bool LogPathLess(std::string_view left, std::string_view right) {
  const std::string leftKey = OrderKey(left);
  const std::string rightKey = OrderKey(right);
  if (FoldedLess(leftKey, rightKey)) {
    return true;
  }
  if (FoldedLess(rightKey, leftKey)) {
    return false;
  }
  // Keys tie, for example, for the old and the new name of the same recording; the original paths
  // then decide.
  if (FoldedLess(left, right)) {
    return true;
  }
  // Paths that differ only in case fall to byte order, so no two different paths compare equal.
  return !FoldedLess(right, left) && left < right;
}

void SortLogPaths(std::vector<std::string>& paths) {
  // A stable sort keeps identical paths in their input order.
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::string& a, const std::string& b) { return LogPathLess(a, b); });
}

}  // namespace vornel
