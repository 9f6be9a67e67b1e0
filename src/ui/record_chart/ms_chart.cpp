/*
 * Paints a single series over numbered rows: a value axis on round divisions, bars or a line, a
 * min/max envelope per pixel column when rows outnumber columns, a marker over the row on view and
 * thinned category labels. Every setter ends in Changed, which only schedules a repaint, so
 * paintEvent works the whole layout out again from the current settings. SetRowCount drops the
 * series, so SetSeries has to follow it; rows past the series read 0. Each paint also records
 * which rows received labels and where the marker went.
 */
#include "ui/record_chart/ms_chart.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "analysis/row_chart.hpp"
#include "common/number_format.hpp"

namespace vornel {
namespace {

const QColor kBackground(255, 255, 255);
const QColor kGrid(222, 222, 222);
const QColor kAxis(96, 96, 96);
const QColor kSeries(28, 86, 160);
const QColor kText(0, 0, 0);
// The record on view: a colour no series or grid line has.
const QColor kMarker(230, 110, 0);
constexpr int kMarkerHead = 5;  // half the width of the triangle above the plot

constexpr int kTopMargin = 10;
constexpr int kRightMargin = 14;
constexpr int kGap = 4;
// A line of one record is this marker alone: seen at a glance.
constexpr double kLoneMarkerRadius = 6.0;

}  // namespace

// paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
MSChart::MSChart(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void MSChart::SetChartType(int type) {
  chartType_ = type;
  Changed();
}

void MSChart::SetSeriesDrawingAttribute(int series, float value) {
  // Only series 1 exists; any other number is ignored.
  if (series == 1) {
    seriesAttribute_ = value;
  }
}

float MSChart::SeriesDrawingAttribute(int series) const { return series == 1 ? seriesAttribute_ : 0.0F; }

void MSChart::SetRowCount(int count) {
  rowCount_ = std::max(count, 0);
  // The series is dropped here: until SetSeries is called, every row reads 0 and has no label.
  series_ = ChartSeries();
  Changed();
}

void MSChart::SetSeries(ChartSeries series) {
  series_ = std::move(series);
  Changed();
}

void MSChart::SetCategoryScaleAuto(bool automatic) {
  categoryAuto_ = automatic;
  Changed();
}

void MSChart::SetDivisionsPerLabel(int divisions) {
  divisionsPerLabel_ = std::max(divisions, 1);
  Changed();
}

void MSChart::SetDivisionsPerTick(int divisions) {
  divisionsPerTick_ = std::max(divisions, 1);
  Changed();
}

double MSChart::Data(int row) const { return row >= 1 && row <= SeriesRows() ? series_.Value(row) : 0.0; }

QString MSChart::RowLabel(int row) const {
  if (row < 1 || row > SeriesRows()) {
    return {};
  }
  const std::string label = series_.Label(row);
  // Latin-1 turns each byte of the label into exactly one character.
  return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

std::pair<double, double> MSChart::ValueRange(int first, int last) const {
  double low = 0;
  double high = 0;
  // E.g. rows 1 to 10 with a six-row series: the range of rows 1 to 6, widened to take in the 0
  // the other four read.
  const int bound = std::min(last, SeriesRows());
  // When first lies past the series, the range stays 0 to 0.
  if (first <= bound) {
    std::tie(low, high) = series_.ValueRange(first, bound);
    if (last > bound) {
      // Unbound rows read 0.
      low = std::min(low, 0.0);
      high = std::max(high, 0.0);
    }
  }
  return {low, high};
}

void MSChart::SetLabelsKeepClear(const QRect& place) {
  keepClear_ = place;
  Changed();
}

// An automatic scale labels every row; otherwise every divisionsPerLabel-th one.
int MSChart::LabelStep() const { return categoryAuto_ ? 1 : divisionsPerLabel_; }

void MSChart::SetMarkedRow(int row) {
  // Repaints only on a change, so setting the same row again costs nothing.
  if (row != markedRow_) {
    markedRow_ = row;
    update();
  }
}

void MSChart::Changed() { update(); }

void MSChart::paintEvent(QPaintEvent* /*event*/) {
  // Both are rebuilt by this paint, so the last paint's values must not linger.
  drawnLabelRows_.clear();
  markerX_.reset();
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  const bool bars = chartType_ != kLine2d;
  const int rows = RowCount();

  // Without rows the axis spans 0 to 1.
  double minimum = 0;
  double maximum = 1;
  if (rows > 0) {
    std::tie(minimum, maximum) = ValueRange(1, rows);
    // Bars rise from zero, so zero must lie within the scale.
    if (bars) {
      minimum = std::min(minimum, 0.0);
      maximum = std::max(maximum, 0.0);
    }
  }
  const ValueScale scale = RoundValueScale(minimum, maximum);

  int labelWidth = 0;
  for (int k = 0; k <= scale.Divisions(); ++k) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::fromStdString(
                                          FormatFixed(scale.Tick(k), scale.decimals, decimalSeparator_))));
  }
  // The plot starts right of the widest tick number plus its gaps.
  const int left = labelWidth + 2 * kGap + 2;
  const int plotWidth = std::max(width() - left - kRightMargin, 1);
  // Pixels per row, e.g. 600 px over 1200 rows gives 0.5.
  const double slot = rows > 0 ? static_cast<double>(plotWidth) / rows : 0.0;

  // Category labels lie flat when they fit between two labelled rows,
  // else they stand upright; if even that is too tight every k-th is drawn.
  const int step = LabelStep();
  const int rowLabelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00"));
  const double labelSpacing = slot * step;
  // E.g. slot 12 and step 5 give 60 px between labels; labels 50 px wide need 58, so they lie
  // flat.
  const bool flat = labelSpacing >= rowLabelWidth + 2 * kGap;
  int thinning = 1;
  if (!flat && rows > 0 && labelSpacing < metrics.height() + 2) {
    // Upright labels need a line's height plus 2 each: spacing 6 and height 14 give ceil(16 / 6) =
    // 3, every third label.
    thinning = static_cast<int>(std::ceil((metrics.height() + 2) / labelSpacing));
  }
  const int labelBand = (flat ? metrics.height() : rowLabelWidth) + 2 * kGap;
  const QRect plot(left, kTopMargin, plotWidth, std::max(height() - kTopMargin - labelBand, 1));

  auto yOf = [&](double value) {
    // Maps scale.low to the plot's bottom row and scale.high to its top row.
    return plot.bottom() - (value - scale.low) / (scale.high - scale.low) * (plot.height() - 1);
  };

  // Value axis: grid lines and numbers at round divisions.
  painter.setPen(kText);
  for (int k = 0; k <= scale.Divisions(); ++k) {
    const double tick = scale.Tick(k);
    const double y = yOf(tick);
    painter.setPen(kGrid);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(kText);
    const QString text = QString::fromStdString(FormatFixed(tick, scale.decimals, decimalSeparator_));
    painter.drawText(QRectF(0, y - metrics.height() / 2.0, left - kGap - 2, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, text);
  }

  // The series.
  if (rows > 0) {
    painter.save();
    painter.setClipRect(plot);
    // Bars start at zero, or at the scale edge nearer to it when zero lies outside the scale.
    const double base = std::clamp(0.0, scale.low, scale.high);
    if (rows <= plotWidth) {
      if (bars) {
        // A bar takes 70% of its slot but never less than one pixel.
        const double barWidth = std::max(1.0, slot * 0.7);
        for (int i = 0; i < rows; ++i) {
          const double x = plot.left() + (i + 0.5) * slot - barWidth / 2;
          const double y = yOf(Data(i + 1));
          // The extra pixel keeps a bar at the base visible as a line.
          painter.fillRect(QRectF(x, std::min(y, yOf(base)), barWidth, std::abs(yOf(base) - y) + 1), kSeries);
        }
      } else {
        QPainterPath path;
        for (int i = 0; i < rows; ++i) {
          const QPointF point(plot.left() + (i + 0.5) * slot, yOf(Data(i + 1)));
          if (i == 0) {
            path.moveTo(point);
          } else {
            path.lineTo(point);
          }
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kSeries, 1.5));
        painter.drawPath(path);
        if (rows == 1) {
          // A point with no neighbour to join: a line alone would draw nothing.
          painter.setPen(QPen(kAxis, 1.0));
          painter.setBrush(kSeries);
          painter.drawEllipse(path.currentPosition(), kLoneMarkerRadius, kLoneMarkerRadius);
        }
      }
    } else {
      // One pixel column per group of rows: their min/max envelope.
      painter.setPen(kSeries);
      // Bars pass their base, so each envelope column reaches from the base; a line passes none.
      const std::optional<double> barBase = bars ? std::optional<double>(base) : std::nullopt;
      const auto range = [this](int first, int last) { return ValueRange(first, last); };
      const auto value = [this](int row) { return Data(row); };
      for (const RowColumn& column : RowEnvelope(rows, plotWidth, barBase, range, value)) {
        const int x = plot.left() + column.column;
        painter.drawLine(QPointF(x, yOf(column.high)), QPointF(x, yOf(column.low)));
      }
    }
    painter.restore();
  }

  // The record on view: a line over its row and a triangle above it,
  // beside the bars rather than on them.
  if (markedRow_ >= 1 && markedRow_ <= rows) {
    // In the per-row layout the marker sits on the row's centre; in the envelope layout it sits on
    // the column the row falls into, with the product in 64 bits because 1,500,000 rows times
    // 1,500 px exceeds an int.
    const int x =
        rows <= plotWidth
            ? static_cast<int>(std::lround(plot.left() + (markedRow_ - 0.5) * slot))
            : plot.left() + static_cast<int>((static_cast<std::int64_t>(markedRow_ - 1) * plotWidth) / rows);
    markerX_ = x;
    painter.save();
    painter.setPen(QPen(kMarker, 1.0, Qt::DashLine));
    painter.drawLine(QPoint(x, plot.top()), QPoint(x, plot.bottom()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarker);
    // The triangle's base lies in the top margin and its point on the plot's top edge.
    const QPolygonF head({QPointF(x - kMarkerHead, plot.top() - kTopMargin + 1.0),
                          QPointF(x + kMarkerHead, plot.top() - kTopMargin + 1.0), QPointF(x, plot.top())});
    painter.drawPolygon(head);
    painter.restore();
  }

  // Axes.
  painter.setPen(kAxis);
  painter.drawLine(plot.bottomLeft(), plot.topLeft());
  painter.drawLine(plot.bottomLeft(), QPoint(plot.right(), plot.bottom()));

  // Without rows there are no ticks or labels to place.
  if (rows == 0) {
    return;
  }

  // Category ticks, thinned to stay apart.
  const int tickStep = categoryAuto_ ? 1 : divisionsPerTick_;
  // Ticks stay at least 3 px apart: slot 0.5 and step 1 give ceil(3 / 0.5) = 6, a tick every sixth
  // row.
  const int tickThinning = std::max(1, static_cast<int>(std::ceil(3.0 / (slot * tickStep))));
  for (int row = 1; row <= rows; row += tickStep * tickThinning) {
    const double x = plot.left() + (row - 1) * slot;
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kGap));
  }

  painter.setPen(kText);
  const double top = plot.bottom() + kGap + 1;
  // Half the width a label takes along the axis.
  const double halfWidth = (flat ? rowLabelWidth : metrics.height()) / 2.0;
  const QRectF band(0, top, width(), flat ? metrics.height() : rowLabelWidth);
  // Kept apart, and out from under the covered place: a label there moves
  // left of it, and where it then runs into the labels before it, those
  // give way, so the newest labelled row keeps its label.
  struct Placed {
    int row;
    double x;
  };
  std::vector<Placed> placed;
  // Labels are moved only when the label band actually overlaps the kept-clear place.
  const bool underCover = !keepClear_.isEmpty() && band.intersects(keepClear_);
  for (int row = 1; row <= rows; row += step * thinning) {
    if (RowLabel(row).isEmpty()) {
      continue;
    }
    double x = plot.left() + (row - 0.5) * slot;
    if (underCover && x + halfWidth >= keepClear_.left()) {
      // E.g. the place starting at x 900 with a half width of 25: a label at 910 moves to 874.
      x = std::min(x, keepClear_.left() - halfWidth - 1);
      // Earlier labels that the moved one would overlap are dropped, nearest first.
      while (!placed.empty() && x - halfWidth <= placed.back().x + halfWidth) {
        placed.pop_back();
      }
    }
    placed.push_back({row, x});
  }
  for (const auto& [row, x] : placed) {
    // The labelled rows are recorded in the order drawn, left to right.
    drawnLabelRows_.push_back(row);
    const QString label = RowLabel(row);
    if (flat) {
      // A flat label is centred in a box as wide as the spacing between labelled rows.
      painter.drawText(QRectF(x - labelSpacing / 2, top, labelSpacing, metrics.height()), Qt::AlignCenter,
                       label);
    } else {
      painter.save();
      painter.translate(x, top);
      // Turned a quarter anticlockwise so the text reads upward, right-aligned so its end meets
      // the axis.
      painter.rotate(-90);
      painter.drawText(QRectF(-rowLabelWidth, -metrics.height() / 2.0, rowLabelWidth, metrics.height()),
                       Qt::AlignRight | Qt::AlignVCenter, label);
      painter.restore();
    }
  }
}

}  // namespace vornel
