/*
 * ChartWindow watches its plot through an event filter. A press saves a zoom step and picks drag
 * or rubber-band mode. A release that barely moved chooses the nearest record. A double click
 * zooms to that record's pass, wheel notches zoom, and moves refresh the hover readout. The marked
 * record is kept in markedRecord_ and placed on the time axis by UpdateMarker, while RecordAt and
 * PixelOf map between plot pixels and records through index_.
 */
#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/path_text.hpp"

// The pointer over the plot: zoom and pan by wheel and drag, a click
// choosing a record, a double click zooming to its pass, the readout at the
// pointer and in the hover line; and the line marking the main window's
// record.
namespace vornel {

// The replot is queued, not immediate, so several marks within one event-loop turn draw only once.
void ChartWindow::MarkRecord(int record) {
  markedRecord_ = record;
  UpdateMarker();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartWindow::UpdateMarker() {
  // A number outside 1..RecordCount skips the lookup; it and a record the index has no position
  // for both hide the marker.
  const std::optional<std::size_t> position = markedRecord_ > 0 && markedRecord_ <= store_.RecordCount()
                                                  ? index_.PositionOf(store_, markedRecord_)
                                                  : std::nullopt;
  marker_->setVisible(position.has_value());
  if (position) {
    const double x = index_.X(*position);
    // The straight line runs through (x,0) and (x,1), so it is vertical and spans the whole plot
    // whatever the value range.
    marker_->point1->setCoords(x, 0);
    marker_->point2->setCoords(x, 1);
  }
}

std::optional<double> ChartWindow::MarkerX() const {
  return marker_->visible() ? std::optional<double>(marker_->point1->coords().x()) : std::nullopt;
}

int ChartWindow::RecordAt(int x) const {
  // Record numbers start at 1 (every caller tests > 0), so 0 means no record lies near that
  // column.
  const std::optional<std::size_t> position = index_.Nearest(plot_->xAxis->pixelToCoord(x));
  return position ? index_.Record(*position) : 0;
}

QPoint ChartWindow::PixelOf(int record, int channel) const {
  const std::optional<std::size_t> position = index_.PositionOf(store_, record);
  if (!position) {
    // {-1, -1} stands for a record the current index does not hold.
    return {-1, -1};
  }
  QCPAxis* axis = plot_->yAxis;
  // The first graph whose name starts with the channel's name gives the value axis; with no match
  // the left axis stays.
  for (int i = 0; i < plot_->graphCount(); ++i) {
    if (plot_->graph(i)->name().startsWith(FromUtf8(ChannelAt(channel).name))) {
      axis = plot_->graph(i)->valueAxis();
      break;
    }
  }
  const double value = ValueAt(index_, *position, channel);
  return {static_cast<int>(std::lround(plot_->xAxis->coordToPixel(index_.X(*position)))),
          static_cast<int>(std::lround(axis->coordToPixel(value)))};
}

void ChartWindow::ShowHover(QPoint at) {
  const std::optional<std::size_t> position = index_.Nearest(plot_->xAxis->pixelToCoord(at.x()));
  // Over the axes or margins, or with an empty index, both the hover line and the tooltip are
  // cleared.
  if (!position || !plot_->axisRect()->rect().contains(at)) {
    hover_->clear();
    QToolTip::hideText();
    return;
  }
  const std::int32_t record = index_.Record(*position);
  // Fields are joined by three spaces, e.g. "AXIS   #42   NAME VALUE UNIT"; the tooltip below
  // splits on the same separator to put each field on its own line.
  QString text = AxisText(index_.X(*position)) + QStringLiteral("   #%1").arg(record);
  for (const int channel : ShownChannels(choice_)) {
    const Channel& info = ChannelAt(channel);
    const double value = ValueAt(index_, *position, channel);
    text += QStringLiteral("   ") + FromUtf8(info.name) + QStringLiteral(" ") +
            QString::fromStdString(ValueFieldText(channel, value, decimalSeparator_)) +
            (info.unit.empty() ? QString() : QStringLiteral(" ") + FromUtf8(info.unit));
  }
  // Every station that heard the record: a log by its file name, a link by
  // its host and port; the full paths in the tooltip.
  QStringList shortNames;
  QStringList fullNames;
  for (const SourceId id : store_.HeardBy(record)) {
    const SourceInfo& source = store_.SourceOf(id);
    const QString name = ShownPath(source.name);
    shortNames << (source.kind == SourceInfo::Kind::File ? QFileInfo(name).fileName() : name);
    fullNames << name;
  }
  // One station gives "from NAME"; none or several give "heard by" and the list.
  text += (shortNames.size() == 1 ? QStringLiteral("   from ") : QStringLiteral("   heard by ")) +
          shortNames.join(QStringLiteral(", "));
  hover_->setText(text);
  hover_->setToolTip(fullNames.join(QLatin1Char('\n')));
  // The same at the pointer, a line each.
  QToolTip::showText(plot_->mapToGlobal(at), text.split(QStringLiteral("   ")).join(QLatin1Char('\n')),
                     plot_);
}

// Wheel turns, drag and rubber band each make one zoom step; a click without a
// drag chooses the nearest record.
bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plot_) {
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Every press saves the range first, so the drag or rubber band that may follow can be
      // undone; a plain click removes the step again at release.
      PushZoomStep();
      pressPosition_ = mouse->position().toPoint();
      pressed_ = mouse->button() == Qt::LeftButton;
      // The right button or Shift starts a rubber-band zoom, otherwise the press only drags.
      const bool rubberBand =
          mouse->button() == Qt::RightButton || (mouse->modifiers() & Qt::ShiftModifier) != 0;
      plot_->setSelectionRectMode(rubberBand ? QCP::srmZoom : QCP::srmNone);
      // Ctrl drags the value axes only while they are fixed; otherwise the drag moves the time
      // axis alone.
      const bool vertical = axesFixed_ && (mouse->modifiers() & Qt::ControlModifier) != 0;
      plot_->axisRect()->setRangeDrag(vertical ? Qt::Vertical : Qt::Horizontal);
      QList<QCPAxis*> valueAxes = plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight);
      plot_->axisRect()->setRangeDragAxes(QList<QCPAxis*>{plot_->xAxis},
                                          vertical ? valueAxes : QList<QCPAxis*>{});
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A click is a left press and release less than 4 pixels apart by Manhattan length: a move
      // of (2,1) is 3, a click; (3,1) is 4, a drag.
      const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                         (mouse->position().toPoint() - pressPosition_).manhattanLength() < 4;
      pressed_ = false;
      if (click) {
        // An unchanged range means the step saved at the press holds nothing new.
        if (!undo_.empty() && undo_.back() == VisibleRange()) {
          undo_.pop_back();  // no zoom step after all
        }
        const int record = RecordAt(pressPosition_.x());
        if (record > 0) {
          emit RecordChosen(record);
        }
      }
      break;
    }
    case QEvent::MouseMove:
      ShowHover(static_cast<QMouseEvent*>(event)->position().toPoint());
      break;
    case QEvent::MouseButtonDblClick: {
      const int record = RecordAt(static_cast<QMouseEvent*>(event)->position().toPoint().x());
      const std::optional<std::size_t> position =
          record > 0 ? ReceptionIndex().PositionOf(store_, record) : std::nullopt;
      if (position) {
        // partition_point needs passes_ ordered by end: it finds the first pass ending after the
        // position, e.g. ends 10 and 20 with position 15 pick the second.
        const auto pass = std::partition_point(passes_.begin(), passes_.end(),
                                               [&](const Pass& each) { return each.end <= *position; });
        if (pass != passes_.end()) {
          ShowPass(static_cast<std::size_t>(pass - passes_.begin()));
        }
      }
      // Returning true consumes the double click, so the plot never sees it.
      return true;
    }
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const bool vertical = axesFixed_ && (wheel->modifiers() & Qt::ControlModifier) != 0;
      plot_->axisRect()->setRangeZoom(vertical ? Qt::Vertical : Qt::Horizontal);
      plot_->axisRect()->setRangeZoomAxes(
          QList<QCPAxis*>{plot_->xAxis},
          vertical ? plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight) : QList<QCPAxis*>{});
      // Notches that come within half a second of each other are one step.
      if (!lastWheel_.isValid() || lastWheel_.elapsed() > kWheelStepMs) {
        PushZoomStep();
      }
      lastWheel_.start();
      break;
    }
    case QEvent::Resize:
      ScheduleRebuild();
      break;
    default:
      break;
  }
  // Every other event, including those handled above, still reaches the plot, which does its own
  // dragging and zooming.
  return QWidget::eventFilter(watched, event);
}

}  // namespace vornel
