#pragma once

// The chart window room: the store's channels drawn against time with
// QCustomPlot, and nothing more. Its one main type is ChartWindow.
// In: the RecordStore, its new records and resets told through
// StoreObserver and read through a TimeIndex (never copied); the limits from
// the main window. What to draw comes as a ChartPlan (analysis/chart_plan),
// which the window turns into plot calls.
// Out: the plot on screen; pictures (PNG, SVG, PDF) through the atomic file
// writer; the visible records through the CSV export; the record a click
// chooses (RecordChosen). Its choices are remembered in WindowSettings; the
// gap also through ReadGapMinutes, which the passes of the main window's
// "Go to" use.

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/chart_plan.hpp"
#include "analysis/chart_view_range.hpp"
#include "analysis/passes.hpp"
#include "analysis/time_index.hpp"
#include "config/limits_file.hpp"
#include "export/exports.hpp"
#include "store/record_store.hpp"
#include "ui/chart_window/chart_controls.hpp"
#include "ui/chart_window/chart_hover.hpp"
#include "ui/chart_window/chart_passes.hpp"
#include "ui/chart_window/chart_plot.hpp"
#include "ui/chart_window/chart_saving.hpp"
#include "ui/chart_window/chart_statistics.hpp"
#include "ui/chart_window/plan_drawing.hpp"

class QCustomPlot;
class QLabel;
class QTableView;
class QTableWidget;
class QSplitter;
class QTabWidget;

namespace vornel {

// A resizable window charting any of the seven channels over reception
// time (or the on-board clock, or the record number) for every record of
// the store: zoom, pan, gaps, running averages, limits and statistics of
// the visible range. It is a view over the store: it keeps a time index,
// never a copy of the records, and hands the plot one envelope of the
// visible range per pixel column. The window wires its parts: the plot,
// the controls, the statistics and passes tabs, the hover line and the
// saving; where the view goes is worked out in analysis/chart_view_range.
class ChartWindow : public QWidget, public StoreObserver {
  Q_OBJECT

 public:
  using TraceStyle = vornel::TraceStyle;
  // What the view shows while new records come in at its newest end.
  using Follow = FollowView;

  // `store` outlives the window.
  explicit ChartWindow(RecordStore& store, QWidget* parent = nullptr);
  ChartWindow(const ChartWindow&) = delete;
  ChartWindow& operator=(const ChartWindow&) = delete;
  ChartWindow(ChartWindow&&) = delete;
  ChartWindow& operator=(ChartWindow&&) = delete;
  ~ChartWindow() override;

  // On a first open (no place remembered), beside `main` where the screen
  // has room, else below it; wholly on the screen either way.
  void PlaceBeside(const QWidget& main);

  // What the controls set; the controls show it too.
  void SetAxis(TimeAxis axis);
  void SetChannelShown(int channel, bool shown);
  void SetAverage(int channel, int records);  // below 2: no average
  void SetGapMinutes(double minutes);
  void SetTraceStyle(TraceStyle style);
  void SetValueAxesFixed(bool fixed);
  void SetLimits(const LimitsTable& limits, const QString& problems);
  // The channel whose extremes the passes table shows.
  void SetPickedChannel(int channel);
  // Whether `channel`'s limit bands are drawn (any number of channels).
  void SetBandsShown(int channel, bool shown);
  void SetFollow(Follow follow);

  // Zoom steps: each can be undone.
  void SetVisibleRange(double first, double last);
  void UndoZoom();
  void ShowAll();
  // Zooms to pass `index` (from 0) with a small margin; Page Up and Page
  // Down step to the pass before and after the one shown.
  void ShowPass(std::size_t index);
  void StepPass(int step);

  // The record the main window shows, marked by a vertical line.
  void MarkRecord(int record);
  // The view keeps its width and centres `record` (one zoom step); nothing
  // for a record without a value on the axis shown.
  void CentreOn(std::int32_t record);

  // Empty on success, else the reason.
  QString SaveImage(const QString& path);
  ExportOutcome SaveCsv(const std::string& path);

  // What the window shows, for its tests and the benchmark.
  [[nodiscard]] QCustomPlot* Plot() const { return plot_.Widget(); }
  [[nodiscard]] QTableWidget* StatisticsTable() const { return statistics_.Table(); }
  [[nodiscard]] QLabel* HoverLabel() const { return hover_.Label(); }
  [[nodiscard]] QLabel* NoteLabel() const { return note_; }
  [[nodiscard]] QLabel* MessageLabel() const { return message_; }
  // What the plot says in place of a chart; empty while it draws one.
  [[nodiscard]] QString EmptyChartText() const { return plot_.EmptyText(); }
  [[nodiscard]] QTabWidget* Tabs() const { return tabs_; }
  [[nodiscard]] QTableView* PassTable() const { return passes_.View(); }
  [[nodiscard]] const std::vector<Pass>& Passes() const { return passes_.Passes(); }
  [[nodiscard]] int PickedChannel() const { return controls_.PickedChannel(); }
  [[nodiscard]] Follow FollowChoice() const { return controls_.Follow(); }
  [[nodiscard]] const ChartChoice& Choice() const { return controls_.Choice(); }
  [[nodiscard]] TraceStyle Style() const { return controls_.Style(); }
  // The folder and name the Save dialogs propose.
  [[nodiscard]] QString ProposedPath(const char* ending) const { return saving_.ProposedPath(ending); }
  [[nodiscard]] const TimeIndex& Index() const { return index_; }
  [[nodiscard]] std::pair<double, double> VisibleRange() const { return plot_.VisibleRange(); }
  [[nodiscard]] const std::vector<RangeStatistics>& Statistics() const { return statistics_.Values(); }
  // Where the value of `channel` at `record` is drawn, in plot pixels.
  [[nodiscard]] QPoint PixelOf(int record, int channel) const;
  // Where the line marking the main window's record stands; none when hidden.
  [[nodiscard]] std::optional<double> MarkerX() const { return plot_.MarkerX(); }
  // The record nearest the plot's pixel column `x`; 0 when none.
  [[nodiscard]] int RecordAt(int x) const;
  // Brings the plot and the table up to date now rather than at the next
  // turn of the event loop.
  void Refresh();
  // The statistics table of the visible range, computed anew.
  void RefreshStatistics();

  // StoreObserver.
  void RecordsAppended(std::int32_t first, std::int32_t last) override;
  void StoreReset() override;

 signals:
  // The user clicked the chart at record `record`.
  void RecordChosen(int record);
  void ReloadLimitsRequested();
  // The gap setting changed (it is remembered; the alarms use it too).
  void GapChanged(double minutes);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildLayout();
  void Wire();
  void SaveGeometry() const;
  void FitTables();
  // The span and tab of the last time, where they still fit the records.
  void RestoreView();
  void ShowMessage(const QString& text);
  void ScheduleRebuild(int delayMs = 0);
  void Rebuild();
  void UpdateNote();
  // What the plot says when it has nothing to draw; empty when it has.
  [[nodiscard]] QString EmptyText() const;
  void UpdateMarker();
  void ChangeAxis(TimeAxis axis);
  void FitTimeAxis();
  void FindAllPasses();
  void ShowPasses();

  RecordStore& store_;
  // The records on the axis shown; the parts read it.
  TimeIndex index_;
  std::string decimalSeparator_;
  ChartPlot plot_;
  ChartControls controls_;
  ChartStatisticsTab statistics_;
  ChartPassesTab passes_;
  ChartHover hover_;
  ChartSaving saving_;
  QTabWidget* tabs_ = nullptr;
  QSplitter* splitter_ = nullptr;
  bool tablesPlaced_ = false;  // the user moved the divider
  QLabel* note_ = nullptr;
  QLabel* message_ = nullptr;
  LimitsTable limits_{};
  QString limitProblems_;
  int markedRecord_ = 0;
  // On the record-number axis: where the lines break (analysis/chart_plan),
  // for the gap they were worked out with.
  std::vector<std::uint8_t> breaks_;
  double breaksGap_ = 0.0;
  bool placeRemembered_ = false;
  QTimer rebuildTimer_;
};

}  // namespace vornel
