#pragma once

#include <QPoint>
#include <QString>
#include <cstddef>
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
  // In a gap it says how far the record named lies from the pointer.
  void Show(QCustomPlot& plot, QPoint at, const ChartChoice& choice);
  // No readout: the records, the axis or the store it named changed.
  void Clear();

 private:
  [[nodiscard]] QString GapText(const QCustomPlot& plot, double pointer, std::size_t position,
                                double gapMillis) const;

  const RecordStore& store_;
  const TimeIndex& shown_;
  std::string decimalSeparator_;
  QLabel* label_ = nullptr;
};

}  // namespace vornel
