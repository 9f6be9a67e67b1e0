#pragma once

#include <string>
#include <vector>

#include "analysis/chart_plan.hpp"
#include "config/limits_file.hpp"

class QTableWidget;

namespace vornel {

// The statistics tab: each shown channel's count, extremes, mean and
// deviation over the visible range, as the last plan or refresh worked
// them out.
class ChartStatisticsTab {
 public:
  explicit ChartStatisticsTab(std::string decimalSeparator);

  // The table, for the window's tabs (which then own it).
  [[nodiscard]] QTableWidget* Table() const { return table_; }
  // The height showing `rows` rows without scrolling.
  [[nodiscard]] int HeightFor(int rows) const;
  [[nodiscard]] const std::vector<RangeStatistics>& Values() const { return statistics_.values; }

  // `statistics`, their places named on `axis`: values with the channel's
  // decimals and unit, in the colour of their level by `limits`.
  void Show(ShownStatistics statistics, TimeAxis axis, const LimitsTable& limits);

 private:
  QTableWidget* table_ = nullptr;
  ShownStatistics statistics_;
  std::string decimalSeparator_;
};

}  // namespace vornel
