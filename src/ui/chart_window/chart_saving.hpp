#pragma once

#include <QString>
#include <string>

#include "analysis/time_index.hpp"
#include "export/exports.hpp"
#include "store/record_store.hpp"

class QWidget;

namespace vornel {

class ChartPlot;

// Saving what the chart shows: the plot as a picture, the visible records
// as the CSV export writes them. The name is the user's: it replaces any
// file (the dialog asks first) but a log the chart shows.
class ChartSaving {
 public:
  // `store`, `shown` (the window's index) and `plot` outlive the saving.
  ChartSaving(const RecordStore& store, const TimeIndex& shown, const ChartPlot& plot,
              std::string decimalSeparator);

  // Empty on success, else the reason. `title` names an SVG.
  [[nodiscard]] QString SaveImage(const QString& path, const QString& title) const;
  [[nodiscard]] ExportOutcome SaveCsv(const std::string& path) const;
  // The folder and name the Save dialogs propose.
  [[nodiscard]] QString ProposedPath(const char* ending) const;

  // The Save dialogs over `parent`, then the saving: what happened, to
  // show; empty when the user cancelled.
  [[nodiscard]] QString SaveImageAs(QWidget* parent) const;
  [[nodiscard]] QString SaveCsvAs(QWidget* parent) const;

 private:
  const RecordStore& store_;
  const TimeIndex& shown_;
  const ChartPlot& plot_;
  std::string decimalSeparator_;
};

}  // namespace vornel
