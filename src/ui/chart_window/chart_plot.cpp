/*
 * Wraps a QCustomPlot whose drag and wheel zoom move only the time axis, or the value axes with
 * Ctrl when these are movable. Each press and each burst of wheel notches pushes the visible range
 * onto an undo stack, and a plain click takes that step back. Changes made by code run under
 * QuietGuard, so ViewMoved and LayoutMoved signal only changes the user made. Draw clears the plot
 * except the marker and empty-text items, which live as long as the plot. After each replot, the
 * ticks are chosen again if the axis came out at another width.
 */
#include "ui/chart_window/chart_plot.hpp"

#include <qcustomplot.h>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/chart_window/chart_look.hpp"

namespace vornel {
namespace {

// Sets `flag` for the life of the guard and puts back what it was.
class QuietGuard {
 public:
  // Puts back the earlier value rather than false, so a guard inside another one leaves quiet_ set
  // until the outer guard ends.
  explicit QuietGuard(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  QuietGuard(const QuietGuard&) = delete;
  QuietGuard& operator=(const QuietGuard&) = delete;
  QuietGuard(QuietGuard&&) = delete;
  QuietGuard& operator=(QuietGuard&&) = delete;
  ~QuietGuard() { flag_ = was_; }

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

ChartPlot::ChartPlot() : plot_(new QCustomPlot) {
  clock_.start();
  plot_->setMinimumSize(300, 200);
  // Dragging and zooming start on the time axis only; eventFilter picks the axes again on each
  // press and each wheel turn.
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->axisRect()->setRangeDrag(Qt::Horizontal);
  plot_->axisRect()->setRangeZoom(Qt::Horizontal);
  plot_->axisRect()->setRangeDragAxes(plot_->xAxis, nullptr);
  plot_->axisRect()->setRangeZoomAxes(plot_->xAxis, nullptr);
  plot_->setNoAntialiasingOnDrag(true);
  ArrangeLegendBelow(*plot_);
  // A rubber band seen over dense traces.
  plot_->selectionRect()->setPen(QPen(QColor(0, 0, 0), 1.5, Qt::DashLine));
  plot_->selectionRect()->setBrush(QColor(0, 120, 215, 70));
  plot_->setMouseTracking(true);
  // The filter sees mouse events before QCustomPlot handles them.
  plot_->installEventFilter(this);
  ticker_ = UseUtcTicker(*plot_);
  plot_->xAxis->setLabel(AxisTitle(TimeAxis::Reception));
  // The marker and the empty text are created once here and kept by Draw, which removes every
  // other item.
  marker_ = new QCPItemStraightLine(plot_);
  marker_->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
  marker_->setVisible(false);
  empty_ = new QCPItemText(plot_);
  empty_->setClipToAxisRect(false);
  // Axis-rect ratio coordinates keep the text at the centre of the plot area, whatever the ranges
  // are.
  empty_->position->setType(QCPItemPosition::ptAxisRectRatio);
  empty_->position->setCoords(0.5, 0.5);
  empty_->setPositionAlignment(Qt::AlignCenter);
  empty_->setTextAlignment(Qt::AlignCenter);
  QFont emptyFont = empty_->font();
  emptyFont.setPointSizeF(emptyFont.pointSizeF() * 1.3);
  empty_->setFont(emptyFont);
  empty_->setColor(QColor(90, 90, 90));
  empty_->setVisible(false);
  // The two built-in value axes are watched here; ValueAxis watches the extra axes as it adds
  // them.
  WatchValueAxis(plot_->yAxis);
  WatchValueAxis(plot_->yAxis2);
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange&) {
    if (!quiet_) {
      emit ViewMoved();
    }
  });
  connect(plot_, &QCustomPlot::afterReplot, this, [this] { RetickIfResized(false); });
}

AxisRange ChartPlot::VisibleRange() const {
  return {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
}

void ChartPlot::SetRangeQuietly(AxisRange range) {
  // A range set by code emits no ViewMoved.
  const QuietGuard quiet(quiet_);
  plot_->xAxis->setRange(range.first, range.second);
}

void ChartPlot::PushZoomStep() {
  emit ZoomStepped();
  const AxisRange range = VisibleRange();
  // ZoomStepped is emitted on every call, but a range equal to the top of the stack is not pushed
  // a second time.
  if (undo_.empty() || undo_.back() != range) {
    undo_.push_back(range);
  }
}

// Returns false when there is nothing to undo. The range is restored quietly, so the caller has to
// redraw.
bool ChartPlot::UndoZoomStep() {
  if (undo_.empty()) {
    return false;
  }
  const AxisRange range = undo_.back();
  undo_.pop_back();
  SetRangeQuietly(range);
  return true;
}

void ChartPlot::ForgetZoomSteps() { undo_.clear(); }

void ChartPlot::UseAxis(TimeAxis axis) {
  if (axis == TimeAxis::RecordNumber) {
    // Record numbers get a plain ticker with no decimals. A null ticker_ makes View and
    // RetickIfResized skip setting the width.
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot_->xAxis->setNumberFormat(QStringLiteral("f"));
    plot_->xAxis->setNumberPrecision(0);
    ticker_ = nullptr;
  } else if (ticker_ == nullptr) {
    ticker_ = UseUtcTicker(*plot_);
  }
  plot_->xAxis->setLabel(AxisTitle(axis));
}

// The plot's width now: the widget's, less the value axes' room of the last
// layout (the axis rectangle itself is laid out only while it is drawn).
int ChartPlot::AxisPixels() const {
  const QCPAxisRect* rect = plot_->axisRect();
  const int axesRoom = rect->outerRect().width() - rect->width();
  // axesRoom comes from the last layout and is taken as at least 0; the result is never below 1
  // pixel.
  return std::max(1, plot_->width() - std::max(0, axesRoom));
}

// The ticks are chosen before the plot's layout settles: where the axis
// came out at another width, they are chosen again for it.
void ChartPlot::RetickIfResized(bool immediate) {
  // For example, if AxisPixels guessed 900 and the axis rect came out at 860, the width is set to
  // 860 and the plot replotted. On the next afterReplot the two widths match, so it stops.
  if (ticker_ != nullptr && ticker_->Pixels() != plot_->axisRect()->width()) {
    ticker_->SetPixels(plot_->axisRect()->width());
    plot_->replot(immediate ? QCustomPlot::rpImmediateRefresh : QCustomPlot::rpQueuedReplot);
  }
}

ChartView ChartPlot::View() {
  const auto [first, last] = VisibleRange();
  const int pixels = AxisPixels();
  if (ticker_ != nullptr) {
    // The ticker gets the width before planning, so the ticks and the plan agree.
    ticker_->SetPixels(pixels);
  }
  return {first, last, pixels};
}

QCPAxis* ChartPlot::ValueAxis(std::size_t group) {
  if (group == 0) {
    return plot_->yAxis;
  }
  if (group == 1) {
    plot_->yAxis2->setVisible(true);
    return plot_->yAxis2;
  }
  while (extraAxes_.size() < group - 1) {
    extraAxes_.push_back(plot_->axisRect()->addAxis(QCPAxis::atRight));
    WatchValueAxis(extraAxes_.back());
  }
  return extraAxes_[group - 2];
}

// A value range the user changes redraws the limit bands for it.
void ChartPlot::WatchValueAxis(QCPAxis* axis) {
  connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange&) {
    if (!quiet_) {
      emit LayoutMoved();
    }
  });
}

void ChartPlot::RemoveUnusedAxes(std::size_t groups) {
  plot_->yAxis2->setVisible(groups > 1);
  // With 3 groups one extra axis is kept; with 2 or fewer, every extra axis is removed.
  while (extraAxes_.size() + 2 > std::max<std::size_t>(groups, 2)) {
    plot_->axisRect()->removeAxis(extraAxes_.back());
    extraAxes_.pop_back();
  }
}

void ChartPlot::Draw(const ChartPlan& plan, const LimitsTable& limits, const PlanDrawingOptions& options) {
  // Quiet while drawing: the ranges DrawPlan sets emit no LayoutMoved.
  const QuietGuard quiet(quiet_);
  plot_->clearGraphs();
  // Walks backwards so the indices still to visit stay valid after each removal.
  for (int i = plot_->itemCount() - 1; i >= 0; --i) {
    if (plot_->item(i) != marker_ && plot_->item(i) != empty_) {
      plot_->removeItem(i);
    }
  }
  RemoveUnusedAxes(plan.axes.size());
  DrawPlan(*plot_, plan, limits, options, [this](std::size_t group) { return ValueAxis(group); });
}

void ChartPlot::ResetValueAxes() {
  const QuietGuard quiet(quiet_);
  // Every left and right axis is set to 0 to 1 without signalling.
  for (QCPAxis* axis : plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
    axis->setRange(0, 1);
  }
}

void ChartPlot::ReplotNow() {
  plot_->replot(QCustomPlot::rpImmediateRefresh);
  // Replots at once, then reticks at once, so the ticks match the width before this returns.
  RetickIfResized(true);
}

void ChartPlot::ReplotSoon() { plot_->replot(QCustomPlot::rpQueuedReplot); }

void ChartPlot::ShowMarker(std::optional<double> x) {
  marker_->setVisible(x.has_value());
  if (x) {
    marker_->point1->setCoords(*x, 0);
    marker_->point2->setCoords(*x, 1);
  }
}

void ChartPlot::ShowEmpty(const QString& text) {
  empty_->setText(text);
  empty_->setVisible(!text.isEmpty());
  // Any non-empty text hides the ticks and labels on every axis, and the grid on the time axis and
  // the left axis; empty text shows them again.
  for (QCPAxis* axis : plot_->axisRect()->axes()) {
    axis->setTickLabels(text.isEmpty());
    axis->setTicks(text.isEmpty());
  }
  plot_->xAxis->grid()->setVisible(text.isEmpty());
  plot_->yAxis->grid()->setVisible(text.isEmpty());
}

QString ChartPlot::EmptyText() const { return empty_->visible() ? empty_->text() : QString(); }

std::optional<double> ChartPlot::MarkerX() const {
  return marker_->visible() ? std::optional<double>(marker_->point1->coords().x()) : std::nullopt;
}

double ChartPlot::AxisValueAt(int x) const { return plot_->xAxis->pixelToCoord(x); }

QPoint ChartPlot::PixelAt(double x, double value, const QString& channelName) const {
  QCPAxis* axis = plot_->yAxis;
  // Takes the value axis of the first graph whose name starts with channelName, and falls back to
  // the left axis when none does.
  for (int i = 0; i < plot_->graphCount(); ++i) {
    if (plot_->graph(i)->name().startsWith(channelName)) {
      axis = plot_->graph(i)->valueAxis();
      break;
    }
  }
  return {static_cast<int>(std::lround(plot_->xAxis->coordToPixel(x))),
          static_cast<int>(std::lround(axis->coordToPixel(value)))};
}

// Wheel turns, drag and rubber band each make one zoom step; a click without a
// drag is told as a click, and takes none.
bool ChartPlot::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plot_) {
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Every press pushes a zoom step; the release of a plain click takes it back.
      PushZoomStep();
      pressPosition_ = mouse->position().toPoint();
      // Only a left press can become a click.
      pressed_ = mouse->button() == Qt::LeftButton;
      // A right press, or any press with Shift held, draws a rubber band that zooms to its
      // rectangle.
      const bool rubberBand =
          mouse->button() == Qt::RightButton || (mouse->modifiers() & Qt::ShiftModifier) != 0;
      plot_->setSelectionRectMode(rubberBand ? QCP::srmZoom : QCP::srmNone);
      // Ctrl drags every value axis vertically, but only when value axes are movable.
      const bool vertical = valueAxesMovable_ && (mouse->modifiers() & Qt::ControlModifier) != 0;
      plot_->axisRect()->setRangeDrag(vertical ? Qt::Vertical : Qt::Horizontal);
      QList<QCPAxis*> valueAxes = plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight);
      plot_->axisRect()->setRangeDragAxes(QList<QCPAxis*>{plot_->xAxis},
                                          vertical ? valueAxes : QList<QCPAxis*>{});
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A click is a left release less than 4 pixels (Manhattan distance) from where the press
      // was.
      const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                         (mouse->position().toPoint() - pressPosition_).manhattanLength() < 4;
      pressed_ = false;
      if (click) {
        // The step is dropped only when the view did not move; a drag keeps it.
        if (!undo_.empty() && undo_.back() == VisibleRange()) {
          undo_.pop_back();  // no zoom step after all
        }
        emit Clicked(pressPosition_);
      }
      break;
    }
    case QEvent::MouseMove:
      emit Hovered(static_cast<QMouseEvent*>(event)->position().toPoint());
      break;
    case QEvent::MouseButtonDblClick:
      emit DoubleClicked(static_cast<QMouseEvent*>(event)->position().toPoint());
      // Returns true, so QCustomPlot never sees the double click.
      return true;
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const bool vertical = valueAxesMovable_ && (wheel->modifiers() & Qt::ControlModifier) != 0;
      plot_->axisRect()->setRangeZoom(vertical ? Qt::Vertical : Qt::Horizontal);
      plot_->axisRect()->setRangeZoomAxes(
          QList<QCPAxis*>{plot_->xAxis},
          vertical ? plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight) : QList<QCPAxis*>{});
      // Notches that come within half a second of each other are one step,
      // by the times the events carry (the user's, not how long we took),
      // else by our clock.
      const qint64 at = wheel->timestamp() != 0 ? static_cast<qint64>(wheel->timestamp()) : clock_.elapsed();
      // A new step starts on the first notch, when the time runs backwards, or after a pause
      // longer than kWheelStepMs. Because lastWheelAt_ moves with every notch, a long run of close
      // notches stays one step.
      if (!lastWheelAt_ || at < *lastWheelAt_ || at - *lastWheelAt_ > kWheelStepMs) {
        PushZoomStep();
      }
      lastWheelAt_ = at;
      break;
    }
    case QEvent::Resize:
      // A resize changes the value axes' pixel scale, so it is signalled like a moved value range.
      emit LayoutMoved();
      break;
    default:
      break;
  }
  // Events are passed on, so QCustomPlot still drags, zooms and draws the rubber band.
  return QObject::eventFilter(watched, event);
}

}  // namespace vornel
