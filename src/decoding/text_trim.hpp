#pragma once

#include <string_view>

namespace vornel {

// `text` without the `blanks` at its start and end.
inline std::string_view TrimmedOf(std::string_view text, std::string_view blanks = " \t") {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace vornel
