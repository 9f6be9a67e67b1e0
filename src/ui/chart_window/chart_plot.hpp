#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/chart_plan.hpp"
#include "analysis/chart_view_range.hpp"
#include "config/limits_file.hpp"
#include "ui/chart_window/plan_drawing.hpp"

class QCPAxis;
class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;

namespace vornel {

class UtcTicker;

// The chart window's plot: the QCustomPlot with its time axis, value axes
// and the line marking a record; the visible range and the zoom steps
// "Undo zoom" goes back through; the pointer over it (wheel and drag zoom
// and pan, rubber band), told onwards as signals. It knows no records: the
// window hands it plans and axis values.
class ChartPlot : public QObject {
  Q_OBJECT

 public:
  ChartPlot();
  ChartPlot(const ChartPlot&) = delete;
  ChartPlot& operator=(const ChartPlot&) = delete;
  ChartPlot(ChartPlot&&) = delete;
  ChartPlot& operator=(ChartPlot&&) = delete;
  ~ChartPlot() override = default;

  // The widget, for the window's layout (which then owns it).
  [[nodiscard]] QCustomPlot* Widget() const { return plot_; }

  [[nodiscard]] AxisRange VisibleRange() const;
  // The range shown, without a zoom step or a redraw.
  void SetRangeQuietly(AxisRange range);
  // The range now, for "Undo zoom" to come back to.
  void PushZoomStep();
  // Back to the last zoom step; false when there is none.
  bool UndoZoomStep();
  void ForgetZoomSteps();

  // The ticker and title of the time axis for `axis`.
  void UseAxis(TimeAxis axis);
  // Ctrl+wheel and Ctrl+drag move the value axes (while they are fixed).
  void SetValueAxesMovable(bool movable) { valueAxesMovable_ = movable; }
  // The visible range and the plot's width in pixels, the ticks chosen for it.
  ChartView View();
  // `plan` drawn anew over the plot's graphs and items (but the marker).
  void Draw(const ChartPlan& plan, const LimitsTable& limits, const PlanDrawingOptions& options);
  // Every value axis back to 0 to 1, quietly.
  void ResetValueAxes();
  // Drawn now rather than at the next turn of the event loop.
  void ReplotNow();
  void ReplotSoon();

  // `text` in the middle of the plot and no tick labels, for a chart with
  // nothing to show; an empty text shows the axes again.
  void ShowEmpty(const QString& text);
  [[nodiscard]] QString EmptyText() const;

  // The line marking a record at `x`; hidden for none.
  void ShowMarker(std::optional<double> x);
  [[nodiscard]] std::optional<double> MarkerX() const;
  // The time axis's value at pixel column `x`.
  [[nodiscard]] double AxisValueAt(int x) const;
  // Where `value` at `x` is drawn, on the value axis of the graph named
  // after `channelName` (the left one when none is).
  [[nodiscard]] QPoint PixelAt(double x, double value, const QString& channelName) const;

 signals:
  // The user moved the time axis (drag, wheel, rubber band).
  void ViewMoved();
  // The user moved a value axis, or the plot was resized.
  void LayoutMoved();
  // A zoom step was taken: what the last action said no longer holds.
  void ZoomStepped();
  // A click without a drag, a double click, the pointer moving: at these
  // plot pixels.
  void Clicked(QPoint at);
  void DoubleClicked(QPoint at);
  void Hovered(QPoint at);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] int AxisPixels() const;
  void RetickIfResized(bool immediate);
  QCPAxis* ValueAxis(std::size_t group);
  void WatchValueAxis(QCPAxis* axis);
  void RemoveUnusedAxes(std::size_t groups);

  QCustomPlot* plot_ = nullptr;
  UtcTicker* ticker_ = nullptr;  // shared with the axis; none on the record numbers
  std::vector<QCPAxis*> extraAxes_;
  QCPItemStraightLine* marker_ = nullptr;
  QCPItemText* empty_ = nullptr;
  std::vector<AxisRange> undo_;
  // Ranges set by the program, not the user: nothing to redraw for.
  bool quiet_ = false;
  bool valueAxesMovable_ = false;
  QPoint pressPosition_;
  bool pressed_ = false;
  static constexpr qint64 kWheelStepMs = 500;
  QElapsedTimer clock_;                // for wheel events that carry no time
  std::optional<qint64> lastWheelAt_;  // the last wheel notch's time
};

}  // namespace vornel
