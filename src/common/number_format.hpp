#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornel {

// The one number formatter of the system ("0.0", "0.00", ...): `decimals`
// digits after the separator, at least one before it, no grouping, a leading
// "-" for negative values. A half at the last decimal goes away from zero,
// judged on the value's 15-significant-digit decimal form, so 3.05 gives 3.1
// with one decimal even though the double lies just below 3.05.
std::string FormatFixed(double value, int decimals, std::string_view decimalSeparator);
void AppendFixed(std::string& out, double value, int decimals, std::string_view decimalSeparator);

// The one number reader for what users write in files and options: the
// whole of `text` as a finite number, "." as separator whatever the locale,
// an optional leading "+"; nothing for anything else.
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace vornel
