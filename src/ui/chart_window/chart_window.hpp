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

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/chart_plan.hpp"
#include "analysis/passes.hpp"
#include "analysis/time_index.hpp"
#include "config/limits_file.hpp"
#include "export/exports.hpp"
#include "store/record_store.hpp"
#include "ui/chart_window/plan_drawing.hpp"

class QCheckBox;
class QColor;
class QComboBox;
class QCPAxis;
class QCPItemStraightLine;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTabWidget;

namespace vornel {

class UtcTicker;
class PassTableModel;

// A resizable window charting any of the seven channels over reception
// time (or the on-board clock, or the record number) for every record of
// the store: zoom, pan, gaps, running averages, limits and statistics of
// the visible range. It is a view over the store: it keeps a time index,
// never a copy of the records, and hands the plot one envelope of the
// visible range per pixel column.
class ChartWindow : public QWidget, public StoreObserver {
  Q_OBJECT

 public:
  using TraceStyle = vornel::TraceStyle;
  // What the view shows while new records come in at its newest end.
  enum class Follow { CurrentPass, LastTenMinutes, LastHour, LastDay, All };

  // `store` outlives the window.
  explicit ChartWindow(RecordStore& store, QWidget* parent = nullptr);
  ChartWindow(const ChartWindow&) = delete;
  ChartWindow& operator=(const ChartWindow&) = delete;
  ChartWindow(ChartWindow&&) = delete;
  ChartWindow& operator=(ChartWindow&&) = delete;
  ~ChartWindow() override;

  // What the controls set; the controls show it too.
  void SetAxis(TimeAxis axis);
  void SetChannelShown(int channel, bool shown);
  void SetAverage(int channel, int records);  // below 2: no average
  void SetGapMinutes(double minutes);
  void SetTraceStyle(TraceStyle style);
  void SetValueAxesFixed(bool fixed);
  void SetLimits(const LimitsTable& limits, const QString& problems);
  // The channel whose limit bands are drawn and whose extremes the passes
  // table shows.
  void SetPickedChannel(int channel);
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

  // Empty on success, else the reason.
  QString SaveImage(const QString& path);
  ExportOutcome SaveCsv(const std::string& path);

  // What the window shows, for its tests and the benchmark.
  [[nodiscard]] QCustomPlot* Plot() const { return plot_; }
  [[nodiscard]] QTableWidget* StatisticsTable() const { return table_; }
  [[nodiscard]] QLabel* HoverLabel() const { return hover_; }
  [[nodiscard]] QLabel* NoteLabel() const { return note_; }
  [[nodiscard]] QLabel* MessageLabel() const { return message_; }
  [[nodiscard]] QTabWidget* Tabs() const { return tabs_; }
  [[nodiscard]] QTableView* PassTable() const { return passTable_; }
  [[nodiscard]] const std::vector<Pass>& Passes() const { return passes_; }
  [[nodiscard]] int PickedChannel() const { return picked_; }
  [[nodiscard]] Follow FollowChoice() const { return follow_; }
  [[nodiscard]] const ChartChoice& Choice() const { return choice_; }
  [[nodiscard]] TraceStyle Style() const { return style_; }
  // The folder and name the Save dialogs propose.
  [[nodiscard]] QString ProposedPath(const char* ending) const;
  [[nodiscard]] const TimeIndex& Index() const { return index_; }
  [[nodiscard]] std::pair<double, double> VisibleRange() const;
  [[nodiscard]] const std::vector<RangeStatistics>& Statistics() const { return statistics_.values; }
  // Where the value of `channel` at `record` is drawn, in plot pixels.
  [[nodiscard]] QPoint PixelOf(int record, int channel) const;
  // Where the line marking the main window's record stands; none when hidden.
  [[nodiscard]] std::optional<double> MarkerX() const;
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
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct ChannelControls {
    QCheckBox* shown = nullptr;
    QSpinBox* average = nullptr;
    QRadioButton* picked = nullptr;
  };

  // The window's life (chart_window.cpp).
  void SaveGeometry() const;
  void ShowMessage(const QString& text);
  void ScheduleRebuild(int delayMs = 0);
  [[nodiscard]] int AxisPixels() const;
  void RetickIfResized(bool immediate);
  void UpdateNote();
  // The controls (chart_controls.cpp).
  void BuildControls();
  // What the window remembers (chart_settings.cpp).
  void RestoreChoices();
  void Remember(const QString& key, const QVariant& value) const;
  [[nodiscard]] std::optional<std::pair<double, double>> RangeOnAxis(const TimeIndex& from, double first,
                                                                     double last) const;
  // The visible range (chart_zoom.cpp).
  void PushZoomStep();
  void SetRangeQuietly(double first, double last);
  void FitTimeAxis();
  void FollowNewest(double newestBefore, std::pair<double, double> shown);
  // The plot (chart_drawing.cpp).
  void Rebuild();
  QCPAxis* ValueAxis(std::size_t group);
  void WatchValueAxis(QCPAxis* axis);
  void RemoveUnusedAxes(std::size_t groups);
  // The pointer and the marked record (chart_pointer.cpp).
  void UpdateMarker();
  void ShowHover(QPoint at);
  // The passes and their table (chart_passes.cpp).
  void BuildPassTable();
  [[nodiscard]] const TimeIndex& ReceptionIndex() const;
  void PassesChanging();
  void FindAllPasses();
  void ExtendAllPasses(std::int32_t first, std::int32_t last);
  void ShowPasses();
  [[nodiscard]] std::optional<std::size_t> PassShown() const;
  // The statistics table (chart_statistics.cpp).
  void ShowStatistics();
  [[nodiscard]] QString AxisText(double x) const;
  [[nodiscard]] QString ValueText(double value) const;
  // Saving (chart_saving.cpp).
  void SaveImageAs();
  void SaveCsvAs();

  RecordStore& store_;
  TimeIndex index_;
  QCustomPlot* plot_ = nullptr;
  UtcTicker* ticker_ = nullptr;  // shared with the axis
  QTableWidget* table_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTableView* passTable_ = nullptr;
  PassTableModel* passModel_ = nullptr;
  QLabel* hover_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* message_ = nullptr;
  QComboBox* axisChoice_ = nullptr;
  QComboBox* styleChoice_ = nullptr;
  QComboBox* followChoice_ = nullptr;
  QDoubleSpinBox* gapMinutes_ = nullptr;
  QCheckBox* fixedAxes_ = nullptr;
  std::array<ChannelControls, kChannelCount> channels_{};
  std::vector<QCPAxis*> extraAxes_;
  QCPItemStraightLine* marker_ = nullptr;

  ChartChoice choice_;
  TraceStyle style_ = TraceStyle::Lines;
  Follow follow_ = Follow::CurrentPass;
  int picked_ = 3;
  // The passes over the reception times, whatever the axis.
  TimeIndex reception_;
  std::vector<Pass> passes_;
  bool passesFound_ = false;  // found anew since the table last showed them
  bool axesFixed_ = false;
  LimitsTable limits_{};
  QString limitProblems_;
  std::vector<std::pair<double, double>> undo_;
  ShownStatistics statistics_;
  int markedRecord_ = 0;
  bool rebuilding_ = false;
  bool restoring_ = false;  // choices being restored: nothing to remember
  QTimer rebuildTimer_;
  QPoint pressPosition_;
  bool pressed_ = false;
  static constexpr qint64 kWheelStepMs = 500;
  QElapsedTimer lastWheel_;  // since the last wheel notch
  std::string decimalSeparator_;
};

}  // namespace vornel
