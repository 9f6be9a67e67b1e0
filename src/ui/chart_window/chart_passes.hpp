#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/chart_view_range.hpp"
#include "analysis/passes.hpp"
#include "analysis/time_index.hpp"
#include "store/record_store.hpp"

class QTableView;

namespace vornel {

class PassTableModel;

// The passes tab: the passes over every timed record's reception time,
// whatever the axis shown, found when the store or the gap changes and
// grown with appends; the table lists those the view shares time with. A
// double click on a row asks for that pass.
class ChartPassesTab : public QObject {
  Q_OBJECT

 public:
  // `shown` is the window's index of the axis shown; both outlive the tab.
  ChartPassesTab(const RecordStore& store, const TimeIndex& shown, std::string decimalSeparator);
  ChartPassesTab(const ChartPassesTab&) = delete;
  ChartPassesTab& operator=(const ChartPassesTab&) = delete;
  ChartPassesTab(ChartPassesTab&&) = delete;
  ChartPassesTab& operator=(ChartPassesTab&&) = delete;
  ~ChartPassesTab() override;

  // The table, for the window's tabs (which then own it). It reads the
  // passes: the window deletes it before the tab goes.
  [[nodiscard]] QTableView* View() const { return view_; }
  [[nodiscard]] const std::vector<Pass>& Passes() const { return passes_; }

  // The shown index or the passes are about to change: the table holds no
  // row of them until Show.
  void Changing();
  void FindAll(double gapMillis);
  // Records [first, last] were appended to the shown index.
  void Extend(std::int32_t first, std::int32_t last, double gapMillis);
  // The passes `view` (on the shown axis) shares time with, their extremes
  // of `channel`.
  void Show(AxisRange view, int channel);

  // The pass at the middle of `view`, or the first after it.
  [[nodiscard]] std::optional<std::size_t> PassShown(AxisRange view) const;
  // The pass holding `record`; none for a record without reception time.
  [[nodiscard]] std::optional<std::size_t> PassOf(std::int32_t record) const;
  // Where pass `pass` lies on the shown axis.
  [[nodiscard]] std::optional<AxisRange> RangeOf(std::size_t pass) const;
  // The first record in time of pass `pass`; 0 when there is no such pass.
  [[nodiscard]] std::int32_t FirstRecordOf(std::size_t pass) const;
  // Where the newest pass starts on the shown axis.
  [[nodiscard]] std::optional<double> NewestStart() const;

 signals:
  void PassChosen(std::size_t pass);

 private:
  [[nodiscard]] const TimeIndex& ReceptionIndex() const;
  // The pass holding reception-index position `position`.
  [[nodiscard]] std::optional<std::size_t> PassAt(std::size_t position) const;

  const RecordStore& store_;
  const TimeIndex& shown_;
  PassTableModel* model_ = nullptr;  // a child of the tab
  QTableView* view_ = nullptr;
  // The reception times when another axis is shown.
  TimeIndex reception_;
  std::vector<Pass> passes_;
  bool found_ = false;  // found anew since the table last showed them
};

}  // namespace vornel
