#pragma once

#include <QPoint>
#include <string>

#include "analysis/chart_plan.hpp"
#include "analysis/time_index.hpp"
#include "store/record_store.hpp"

class QCustomPlot;
class QLabel;

namespace vornel {

// The readout of the record nearest the pointer: its time, number, the
// shown channels' values and the stations that heard it, in the hover line
// below the plot and at the pointer.
class ChartHover {
 public:
  // `store` and `shown` (the window's index) outlive the readout.
  ChartHover(const RecordStore& store, const TimeIndex& shown, std::string decimalSeparator);

  // The hover line, for the window's layout (which then owns it).
  [[nodiscard]] QLabel* Label() const { return label_; }
  // The readout for the pointer at `at` over `plot`; cleared off the plot.
  void Show(QCustomPlot& plot, QPoint at, const ChartChoice& choice);

 private:
  const RecordStore& store_;
  const TimeIndex& shown_;
  std::string decimalSeparator_;
  QLabel* label_ = nullptr;
};

}  // namespace vornel
