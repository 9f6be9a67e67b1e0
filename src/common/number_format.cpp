/*
 * Formats doubles in fixed notation from their 15-significant-digit decimal form: std::to_chars
 * gives the digits and exponent, the digit string is rounded half away from zero at the wanted
 * decimal, and the digits are laid out around the point. ParseDecimal reads with std::from_chars,
 * which does not depend on the locale.
 */
#include "common/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vornel {
namespace {

constexpr int kSignificantDigits = 15;

}  // namespace

std::string FormatFixed(double value, int decimals, std::string_view decimalSeparator) {
  std::string text;
  AppendFixed(text, value, decimals, decimalSeparator);
  return text;
}

void AppendFixed(std::string& out, double value, int decimals, std::string_view decimalSeparator) {
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    return;
  }
  decimals = decimals < 0 ? 0 : decimals;
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);

  // digits[0..14] with the value = 0.d0d1...d14 * 10^pointPosition.
  std::array<char, 40> scientific{};
  // Fourteen digits after the point give fifteen significant ones: 3.05 gives
  // "3.05000000000000e+00".
  const auto result = std::to_chars(scientific.data(), scientific.data() + scientific.size(), magnitude,
                                    std::chars_format::scientific, kSignificantDigits - 1);
  std::array<int, kSignificantDigits + 1> digits{};  // one spare place for a carry
  int digitCount = 0;
  const char* cursor = scientific.data();
  for (; cursor < result.ptr && *cursor != 'e'; ++cursor) {
    if (*cursor >= '0' && *cursor <= '9') {
      digits[static_cast<std::size_t>(digitCount++)] = *cursor - '0';
    }
  }
  // The exponent after 'e' is signed; for 3.05 it is 0, so the point follows one digit.
  const int exponent = std::atoi(cursor + 1);
  int pointPosition = exponent + 1;

  // Keep the digits up to the wanted decimal and round on the next one.
  int kept = pointPosition + decimals;
  // 3.05 with one decimal keeps two digits, 3 and 0; the next is 5, so the 0 becomes 1 and the
  // text is 3.1.
  if (kept < digitCount) {
    const bool roundUp = kept >= 0 && digits[static_cast<std::size_t>(kept)] >= 5;
    // A negative count means the first digit lies beyond the decimal after the wanted ones: 0.0004
    // with two decimals keeps nothing and gives 0.00.
    if (kept < 0) {
      kept = 0;
    }
    digitCount = kept;
    if (roundUp) {
      int position = kept - 1;
      while (position >= 0 && digits[static_cast<std::size_t>(position)] == 9) {
        digits[static_cast<std::size_t>(position)] = 0;
        --position;
      }
      // Without a digit to take the carry, the value gains a leading 1: 0.006 with two decimals
      // keeps no digits, the carry makes the single digit 1 with its point one place before it,
      // and the text is 0.01.
      if (position >= 0) {
        ++digits[static_cast<std::size_t>(position)];
      } else {
        // 9.99 -> 10.0: the carry adds a leading digit.
        for (int i = digitCount; i > 0; --i) {
          // The spare place in digits holds the shifted last digit.
          digits[static_cast<std::size_t>(i)] = digits[static_cast<std::size_t>(i - 1)];
        }
        digits[0] = 1;
        ++digitCount;
        ++pointPosition;
      }
    }
  }
  // Positions outside the kept digits, before the first or past the last, read as '0'.
  auto digitAt = [&](int index) {
    return (index >= 0 && index < digitCount)
               ? static_cast<char>('0' + digits[static_cast<std::size_t>(index)])
               : '0';
  };

  bool allZero = true;
  for (int i = 0; i < digitCount; ++i) {
    allZero = allZero && digits[static_cast<std::size_t>(i)] == 0;
  }
  // A value that rounds to zero loses its sign: -0.001 with two decimals gives 0.00, as does -0.0.
  if (negative && !allZero) {
    out += '-';
  }
  if (pointPosition <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < pointPosition; ++i) {
      out += digitAt(i);
    }
  }
  if (decimals > 0) {
    out += decimalSeparator;
    for (int i = 0; i < decimals; ++i) {
      out += digitAt(pointPosition + i);
    }
  }
}

std::optional<double> ParseDecimal(std::string_view text) {
  // from_chars accepts no leading '+', so it is dropped here first.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The empty test also rejects a lone "+"; end must reach the end of the text, and isfinite
  // rejects "inf" and "nan", which from_chars reads.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace vornel
