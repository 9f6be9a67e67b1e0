/*
 * Picks a value axis of round steps, 1, 2 or 5 times a power of ten, with ends on whole steps.
 */
#include "analysis/row_chart.hpp"

#include <cmath>

namespace vornel {

int ValueScale::Divisions() const { return static_cast<int>(std::lround((high - low) / step)); }

ValueScale RoundValueScale(double minimum, double maximum) {
  if (!(maximum > minimum)) {
    minimum -= 1;
    maximum += 1;
  }
  // For 0 to 23: rough 4.6, magnitude 1, fraction 4.6 gives step 5, so the axis runs 0 to 25 in
  // five divisions with no decimals.
  const double rough = (maximum - minimum) / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / magnitude;
  double step = 10;
  if (fraction <= 1) {
    step = 1;
  } else if (fraction <= 2) {
    step = 2;
  } else if (fraction <= 5) {
    step = 5;
  }
  ValueScale scale;
  scale.step = step * magnitude;
  scale.low = std::floor(minimum / scale.step) * scale.step + 0.0;
  scale.high = std::ceil(maximum / scale.step) * scale.step + 0.0;
  scale.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(scale.step) + 1e-9)));
  return scale;
}

}  // namespace vornel
