#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/atomic_file.hpp"
#include "common/date_time.hpp"
#include "common/number_format.hpp"
#include "ui/common/limit_colours.hpp"
#include "ui/common/path_text.hpp"
#include "ui/common/window_settings.hpp"

namespace vornel {

// Ticks of a UTC date and time axis, chosen by ChooseTimeTicks for the
// axis's width, labelled by the unit they step in.
class UtcTicker : public QCPAxisTicker {
 public:
  void SetPixels(int pixels) { pixels_ = pixels; }

 protected:
  QVector<double> createTickVector(double /*tickStep*/, const QCPRange& range) override {
    constexpr int kPixelsPerTick = 110;
    ticks_ = ChooseTimeTicks(range.lower, range.upper, std::max(2, pixels_ / kPixelsPerTick));
    return {ticks_.positions.begin(), ticks_.positions.end()};
  }
  QString getTickLabel(double tick, const QLocale& /*locale*/, QChar /*formatChar*/,
                       int /*precision*/) override {
    return QString::fromStdString(TickLabel(tick, ticks_.unit));
  }
  int getSubTickCount(double /*tickStep*/) override { return 0; }

 private:
  int pixels_ = 600;
  TimeTicks ticks_;
};

namespace {

constexpr double kMillisPerMinute = 60.0 * 1000.0;
constexpr int kColumnsPerPixel = 1;
constexpr double kFitMargin = 0.05;
constexpr int kRecordsDelayMs = 100;

const Channel& ChannelAt(int index) { return ChannelTable[static_cast<std::size_t>(index)]; }

// The channels a user can chart, in the order the window lists them.
constexpr std::array<int, 7> kChartChannels{1, 2, 3, 4, 5, 7, 0};

QColor ChannelColour(int channel) {
  static const std::array<QColor, kChannelCount> colours{
      QColor(120, 60, 160), QColor(0, 90, 200),  QColor(0, 150, 60), QColor(150, 90, 0),
      QColor(0, 160, 170),  QColor(200, 0, 140), QColor(0, 0, 0),    QColor(90, 90, 90)};
  return colours[static_cast<std::size_t>(channel)];
}

// Each channel's value of every raw byte, built once.
const std::array<std::array<double, 256>, kChannelCount>& ValueTables() {
  static const auto tables = [] {
    std::array<std::array<double, 256>, kChannelCount> result{};
    for (int channel = 0; channel < kChannelCount; ++channel) {
      for (int raw = 0; raw < 256; ++raw) {
        result[static_cast<std::size_t>(channel)][static_cast<std::size_t>(raw)] =
            ChannelValue(channel, static_cast<std::uint8_t>(raw));
      }
    }
    return result;
  }();
  return tables;
}

QString AxisTitle(TimeAxis axis) {
  switch (axis) {
    case TimeAxis::Reception:
      return QStringLiteral("Reception time (UTC)");
    case TimeAxis::OnBoard:
      return QStringLiteral("On-board clock");
    case TimeAxis::RecordNumber:
      return QStringLiteral("Record number");
  }
  return {};
}

}  // namespace

ChartWindow::ChartWindow(RecordStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(store),
      decimalSeparator_(QLocale::system().decimalPoint().toStdString()) {
  setWindowTitle(QStringLiteral("VORNEL chart"));
  setAttribute(Qt::WA_DeleteOnClose);
  shown_[3] = true;  // the main window's first channel after an open
  BuildControls();
  rebuildTimer_.setSingleShot(true);
  connect(&rebuildTimer_, &QTimer::timeout, this, [this] { Rebuild(); });
  index_.CatchUp(store_);
  store_.AddObserver(this);
  resize(1000, 700);
  const QSettings settings = WindowSettings();
  restoreGeometry(settings.value(QStringLiteral("ChartWindow/geometry")).toByteArray());
  FitTimeAxis();
  ScheduleRebuild();
}

// The window closed by the user or with the main window: either way its
// place is kept for the next time.
ChartWindow::~ChartWindow() {
  SaveGeometry();
  store_.RemoveObserver(this);
}

void ChartWindow::SaveGeometry() const {
  QSettings settings = WindowSettings();
  settings.setValue(QStringLiteral("ChartWindow/geometry"), saveGeometry());
}

void ChartWindow::closeEvent(QCloseEvent* event) {
  SaveGeometry();
  QWidget::closeEvent(event);
}

void ChartWindow::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  auto* bar = new QHBoxLayout;
  axisChoice_ = new QComboBox;
  axisChoice_->addItems(
      {QStringLiteral("UTC time"), QStringLiteral("On-board time"), QStringLiteral("Record number")});
  styleChoice_ = new QComboBox;
  styleChoice_->addItems(
      {QStringLiteral("Lines"), QStringLiteral("Points"), QStringLiteral("Lines and points")});
  gapMinutes_ = new QDoubleSpinBox;
  gapMinutes_->setRange(0.1, 100000);
  gapMinutes_->setDecimals(1);
  gapMinutes_->setValue(gap_ / kMillisPerMinute);
  gapMinutes_->setSuffix(QStringLiteral(" min"));
  gapMinutes_->setToolTip(QStringLiteral("Lines break where records lie further apart than this"));
  fixedAxes_ = new QCheckBox(QStringLiteral("Fix value axes"));
  fixedAxes_->setToolTip(QStringLiteral("Keep the value ranges; Ctrl+wheel and Ctrl+drag change them"));
  auto* undo = new QPushButton(QStringLiteral("Undo zoom"));
  auto* reset = new QPushButton(QStringLiteral("Show all"));
  auto* saveImage = new QPushButton(QStringLiteral("Save image..."));
  auto* saveCsv = new QPushButton(QStringLiteral("Save CSV..."));
  auto* reload = new QPushButton(QStringLiteral("Reload limits"));
  bar->addWidget(new QLabel(QStringLiteral("Axis:")));
  bar->addWidget(axisChoice_);
  bar->addWidget(styleChoice_);
  bar->addWidget(new QLabel(QStringLiteral("Gap:")));
  bar->addWidget(gapMinutes_);
  bar->addWidget(fixedAxes_);
  bar->addStretch();
  for (QPushButton* button : {undo, reset, saveImage, saveCsv, reload}) {
    bar->addWidget(button);
  }
  layout->addLayout(bar);

  auto* middle = new QHBoxLayout;
  auto* channelGrid = new QGridLayout;
  channelGrid->addWidget(new QLabel(QStringLiteral("Channel")), 0, 0);
  channelGrid->addWidget(new QLabel(QStringLiteral("Average")), 0, 1);
  int row = 1;
  for (const int channel : kChartChannels) {
    ChannelControls& controls = channels_[static_cast<std::size_t>(channel)];
    controls.shown = new QCheckBox(FromUtf8(ChannelAt(channel).name));
    QPixmap swatch(12, 12);
    swatch.fill(ChannelColour(channel));
    controls.shown->setIcon(QIcon(swatch));
    controls.shown->setChecked(shown_[static_cast<std::size_t>(channel)]);
    controls.average = new QSpinBox;
    controls.average->setRange(0, 100000);
    controls.average->setSpecialValueText(QStringLiteral("off"));
    controls.average->setToolTip(QStringLiteral("Running average over this many records"));
    channelGrid->addWidget(controls.shown, row, 0);
    channelGrid->addWidget(controls.average, row, 1);
    connect(controls.shown, &QCheckBox::toggled, this,
            [this, channel](bool on) { SetChannelShown(channel, on); });
    connect(controls.average, qOverload<int>(&QSpinBox::valueChanged), this,
            [this, channel](int records) { SetAverage(channel, records); });
    ++row;
  }
  channelGrid->setRowStretch(row, 1);
  middle->addLayout(channelGrid);

  plot_ = new QCustomPlot;
  plot_->setMinimumSize(300, 200);
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->axisRect()->setRangeDrag(Qt::Horizontal);
  plot_->axisRect()->setRangeZoom(Qt::Horizontal);
  plot_->axisRect()->setRangeDragAxes(plot_->xAxis, nullptr);
  plot_->axisRect()->setRangeZoomAxes(plot_->xAxis, nullptr);
  plot_->setNoAntialiasingOnDrag(true);
  plot_->legend->setVisible(true);
  plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
  plot_->setMouseTracking(true);
  plot_->installEventFilter(this);
  ticker_ = new UtcTicker;
  plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(ticker_));
  plot_->xAxis->setLabel(AxisTitle(index_.axis()));
  marker_ = new QCPItemStraightLine(plot_);
  marker_->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
  marker_->setVisible(false);
  WatchValueAxis(plot_->yAxis);
  WatchValueAxis(plot_->yAxis2);
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange&) {
    if (!rebuilding_) {
      Rebuild();
    }
  });

  table_ = new QTableWidget(0, 8);
  table_->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Count"),
                                     QStringLiteral("Minimum"), QStringLiteral("at"),
                                     QStringLiteral("Maximum"), QStringLiteral("at"), QStringLiteral("Mean"),
                                     QStringLiteral("Std. deviation")});
  table_->verticalHeader()->setVisible(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(plot_);
  splitter->addWidget(table_);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({520, 130});
  middle->addWidget(splitter, 1);
  layout->addLayout(middle, 1);

  note_ = new QLabel;
  note_->setWordWrap(true);
  hover_ = new QLabel;
  hover_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(note_);
  layout->addWidget(hover_);

  connect(axisChoice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int choice) { SetAxis(static_cast<TimeAxis>(choice)); });
  connect(styleChoice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int choice) { SetTraceStyle(static_cast<TraceStyle>(choice)); });
  connect(gapMinutes_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
          [this](double minutes) { SetGapMinutes(minutes); });
  connect(fixedAxes_, &QCheckBox::toggled, this, [this](bool fixed) { SetValueAxesFixed(fixed); });
  connect(undo, &QPushButton::clicked, this, [this] { UndoZoom(); });
  connect(reset, &QPushButton::clicked, this, [this] { ShowAll(); });
  connect(saveImage, &QPushButton::clicked, this, [this] { SaveImageAs(); });
  connect(saveCsv, &QPushButton::clicked, this, [this] { SaveCsvAs(); });
  connect(reload, &QPushButton::clicked, this, [this] { emit ReloadLimitsRequested(); });
}

void ChartWindow::SetAxis(TimeAxis axis) {
  if (axis == index_.axis()) {
    return;
  }
  {
    const QSignalBlocker blocker(axisChoice_);
    axisChoice_->setCurrentIndex(static_cast<int>(axis));
  }
  index_ = TimeIndex(axis);
  index_.CatchUp(store_);
  if (axis == TimeAxis::RecordNumber) {
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot_->xAxis->setNumberFormat(QStringLiteral("f"));
    plot_->xAxis->setNumberPrecision(0);
    ticker_ = nullptr;
  } else if (ticker_ == nullptr) {
    ticker_ = new UtcTicker;
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(ticker_));
  }
  plot_->xAxis->setLabel(AxisTitle(axis));
  undo_.clear();
  ShowAll();
  undo_.clear();
}

void ChartWindow::SetChannelShown(int channel, bool shown) {
  shown_[static_cast<std::size_t>(channel)] = shown;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].shown);
  channels_[static_cast<std::size_t>(channel)].shown->setChecked(shown);
  ScheduleRebuild();
}

void ChartWindow::SetAverage(int channel, int records) {
  average_[static_cast<std::size_t>(channel)] = records;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].average);
  channels_[static_cast<std::size_t>(channel)].average->setValue(records);
  ScheduleRebuild();
}

void ChartWindow::SetGapMinutes(double minutes) {
  gap_ = minutes * kMillisPerMinute;
  const QSignalBlocker blocker(gapMinutes_);
  gapMinutes_->setValue(minutes);
  ScheduleRebuild();
}

void ChartWindow::SetTraceStyle(TraceStyle style) {
  style_ = style;
  const QSignalBlocker blocker(styleChoice_);
  styleChoice_->setCurrentIndex(static_cast<int>(style));
  ScheduleRebuild();
}

void ChartWindow::SetValueAxesFixed(bool fixed) {
  axesFixed_ = fixed;
  const QSignalBlocker blocker(fixedAxes_);
  fixedAxes_->setChecked(fixed);
  ScheduleRebuild();
}

void ChartWindow::SetLimits(const LimitsTable& limits, const QString& problems) {
  limits_ = limits;
  limitProblems_ = problems;
  UpdateNote();
  ScheduleRebuild();
}

std::pair<double, double> ChartWindow::VisibleRange() const {
  return {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
}

void ChartWindow::PushZoomStep() {
  const std::pair<double, double> range = VisibleRange();
  if (undo_.empty() || undo_.back() != range) {
    undo_.push_back(range);
  }
}

void ChartWindow::SetRangeQuietly(double first, double last) {
  rebuilding_ = true;
  plot_->xAxis->setRange(first, last);
  rebuilding_ = false;
}

void ChartWindow::SetVisibleRange(double first, double last) {
  PushZoomStep();
  SetRangeQuietly(first, last);
  Rebuild();
}

void ChartWindow::UndoZoom() {
  if (undo_.empty()) {
    return;
  }
  const std::pair<double, double> range = undo_.back();
  undo_.pop_back();
  SetRangeQuietly(range.first, range.second);
  Rebuild();
}

void ChartWindow::ShowAll() {
  PushZoomStep();
  FitTimeAxis();
  Rebuild();
}

void ChartWindow::FitTimeAxis() {
  double first = 0.0;
  double last = 1.0;
  if (!index_.empty()) {
    first = index_.X(0);
    last = index_.X(index_.size() - 1);
    const double margin = last > first ? (last - first) * 0.01
                                       : (index_.axis() == TimeAxis::RecordNumber ? 1.0 : kMillisPerMinute);
    first -= margin;
    last += margin;
  }
  SetRangeQuietly(first, last);
}

// Changes of the controls and new records are drawn together at the next
// turn of the event loop (records: after a short wait, so a fast link does
// not redraw for each).
void ChartWindow::ScheduleRebuild(int delayMs) {
  if (!rebuildTimer_.isActive()) {
    rebuildTimer_.start(delayMs);
  }
}

void ChartWindow::Refresh() {
  rebuildTimer_.stop();
  Rebuild();
  plot_->replot(QCustomPlot::rpImmediateRefresh);
}

QCPAxis* ChartWindow::ValueAxis(std::size_t group) {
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
void ChartWindow::WatchValueAxis(QCPAxis* axis) {
  connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange&) {
    if (!rebuilding_) {
      ScheduleRebuild();
    }
  });
}

void ChartWindow::RemoveUnusedAxes(std::size_t groups) {
  plot_->yAxis2->setVisible(groups > 1);
  while (extraAxes_.size() + 2 > std::max<std::size_t>(groups, 2)) {
    plot_->axisRect()->removeAxis(extraAxes_.back());
    extraAxes_.pop_back();
  }
}

void ChartWindow::Rebuild() {
  if (rebuilding_) {
    return;
  }
  rebuilding_ = true;
  const auto [first, last] = VisibleRange();
  const int columns = std::max(1, plot_->axisRect()->width() * kColumnsPerPixel);
  if (ticker_ != nullptr) {
    ticker_->SetPixels(plot_->axisRect()->width());
  }
  plot_->clearGraphs();
  for (int i = plot_->itemCount() - 1; i >= 0; --i) {
    if (plot_->item(i) != marker_) {
      plot_->removeItem(i);
    }
  }

  // Channels of one unit share an axis, in the order they are listed.
  std::vector<std::string_view> units;
  std::vector<QString> axisNames;
  std::vector<std::pair<double, double>> extents;
  std::vector<std::pair<int, QCPAxis*>> banded;  // channels with limits, on their axes
  const std::span<const double> xs(index_.Xs());
  const auto& tables = ValueTables();
  std::vector<int> shownChannels;
  for (const int channel : kChartChannels) {
    if (shown_[static_cast<std::size_t>(channel)]) {
      shownChannels.push_back(channel);
    }
  }
  const std::size_t statisticsBegin = index_.LowerBound(first);
  const std::size_t statisticsEnd = index_.UpperBound(last);
  std::vector<RawByteCounter> counters(shownChannels.size());
  // Every shown channel's envelope from one pass over the records.
  const std::vector<std::vector<EnvelopeColumn>> envelopes = ColumnEnvelopes(
      xs, first, last, columns, gap_, shownChannels.size(), [&](std::size_t position, double* values) {
        const BeaconData& bytes = index_.Data(position);
        // The statistics of the visible records come from the same pass.
        const bool visible = position >= statisticsBegin && position < statisticsEnd;
        for (std::size_t k = 0; k < shownChannels.size(); ++k) {
          const auto channel = static_cast<std::size_t>(shownChannels[k]);
          const std::uint8_t raw = bytes[ChannelOffset(shownChannels[k])];
          values[k] = tables[channel][raw];
          if (visible) {
            counters[k].Add(position, raw);
          }
        }
      });
  for (std::size_t shownIndex = 0; shownIndex < shownChannels.size(); ++shownIndex) {
    const int channel = shownChannels[shownIndex];
    const Channel& info = ChannelAt(channel);
    auto unit = std::find(units.begin(), units.end(), info.unit);
    const auto group = static_cast<std::size_t>(unit - units.begin());
    if (unit == units.end()) {
      units.push_back(info.unit);
      axisNames.emplace_back();
      extents.emplace_back(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
    }
    QString& axisName = axisNames[group];
    axisName += (axisName.isEmpty() ? QString() : QStringLiteral(", ")) + FromUtf8(info.name);
    QCPAxis* axis = ValueAxis(group);
    std::pair<double, double>& extent = extents[group];

    const std::array<double, 256>& valueOf = tables[static_cast<std::size_t>(channel)];
    const std::size_t offset = ChannelOffset(channel);
    const auto rawValue = [&](std::size_t position) { return valueOf[index_.Data(position)[offset]]; };
    const std::vector<EnvelopeColumn>& envelope = envelopes[shownIndex];

    const QColor colour = ChannelColour(channel);
    const auto addGraph = [&](const std::vector<EnvelopeColumn>& columnsOf, const QColor& pen,
                              const QString& name) {
      QVector<QCPGraphData> points;
      points.reserve(static_cast<qsizetype>(columnsOf.size() * 3));
      for (const EnvelopeColumn& column : columnsOf) {
        if (column.breakBefore) {
          points.append({column.x, std::numeric_limits<double>::quiet_NaN()});
        }
        points.append({column.x, column.low});
        if (column.high != column.low) {
          points.append({column.x, column.high});
        }
        extent.first = std::min(extent.first, column.low);
        extent.second = std::max(extent.second, column.high);
      }
      QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
      graph->setAdaptiveSampling(false);  // the envelope already fits the pixels
      // A dense envelope is a pixel column's span: smoothing its edges costs
      // the most time of a repaint and shows nothing.
      const bool dense = points.size() > columns / 4;
      graph->setAntialiased(!dense);
      graph->setAntialiasedScatters(!dense);
      graph->data()->set(points, true);
      graph->setPen(QPen(pen, dense ? 1.0 : 1.5));
      graph->setName(name);
      graph->setLineStyle(style_ == TraceStyle::Points ? QCPGraph::lsNone : QCPGraph::lsLine);
      if (style_ != TraceStyle::Lines) {
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
      }
      return graph;
    };
    const QString unitText =
        info.unit.empty() ? QString() : QStringLiteral(" [") + FromUtf8(info.unit) + QStringLiteral("]");
    addGraph(envelope, colour, FromUtf8(info.name) + unitText);

    const int averaged = average_[static_cast<std::size_t>(channel)];
    if (averaged > 1) {
      RunningMean mean(static_cast<std::size_t>(averaged));
      bool warmed = false;
      const auto averageAt = [&](std::size_t position) {
        if (!warmed) {
          warmed = true;
          // The records before the first one shown fill the window.
          for (std::size_t p =
                   position - std::min<std::size_t>(position, static_cast<std::size_t>(averaged - 1));
               p < position; ++p) {
            mean.Add(rawValue(p));
          }
        }
        return mean.Add(rawValue(position));
      };
      addGraph(ColumnEnvelope(xs, first, last, columns, gap_, averageAt), colour.darker(170),
               FromUtf8(info.name) + QStringLiteral(" (average of %1)").arg(averaged));
    }

    // Values outside the limits, drawn over the trace in their colour.
    const ChannelLimits& limits = limits_[static_cast<std::size_t>(channel)];
    if (limits.Any()) {
      std::array<QVector<QCPGraphData>, 3> outside;
      for (const EnvelopeColumn& column : envelope) {
        for (const double value : {column.low, column.high}) {
          outside[static_cast<std::size_t>(limits.Classify(value))].append({column.x, value});
          if (column.low == column.high) {
            break;
          }
        }
      }
      for (const LimitLevel level : {LimitLevel::Warning, LimitLevel::Critical}) {
        QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
        graph->data()->set(outside[static_cast<std::size_t>(level)], true);
        graph->setLineStyle(QCPGraph::lsNone);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, LevelColour(level, colour), 6));
        graph->removeFromLegend();
      }
      banded.emplace_back(channel, axis);
    }
  }
  RemoveUnusedAxes(units.size());
  for (std::size_t group = 0; group < units.size(); ++group) {
    QCPAxis* axis = ValueAxis(group);
    axis->setLabel(axisNames[group] + (units[group].empty() ? QString()
                                                            : QStringLiteral(" [") + FromUtf8(units[group]) +
                                                                  QStringLiteral("]")));
  }
  if (units.empty()) {
    plot_->yAxis->setLabel(QString());
  }
  FitValueAxes(extents);
  for (const auto& [channel, axis] : banded) {
    DrawLimitBands(channel, axis);
  }
  UpdateMarker();
  statistics_.clear();
  for (std::size_t k = 0; k < shownChannels.size(); ++k) {
    statistics_.push_back(counters[k].Result(xs, tables[static_cast<std::size_t>(shownChannels[k])]));
  }
  statisticsChannels_ = shownChannels;
  ShowStatistics();
  UpdateNote();
  plot_->replot(QCustomPlot::rpQueuedReplot);
  rebuilding_ = false;
}

void ChartWindow::FitValueAxes(const std::vector<std::pair<double, double>>& extents) {
  if (axesFixed_) {
    return;
  }
  for (std::size_t group = 0; group < extents.size(); ++group) {
    auto [low, high] = extents[group];
    if (!(low <= high)) {
      continue;  // nothing visible on this axis
    }
    const double margin = high > low ? (high - low) * kFitMargin : std::max(std::abs(low) * kFitMargin, 1.0);
    ValueAxis(group)->setRange(low - margin, high + margin);
  }
}

// Warning bands between the warning and critical bounds, critical bands
// beyond the critical ones, behind the traces.
void ChartWindow::DrawLimitBands(int channel, QCPAxis* axis) {
  const ChannelLimits& limits = limits_[static_cast<std::size_t>(channel)];
  constexpr double kFar = 1e12;
  const auto band = [&](double low, double high, const QColor& colour) {
    if (!(high > low)) {
      return;
    }
    auto* rect = new QCPItemRect(plot_);
    rect->setLayer(QStringLiteral("grid"));
    rect->setClipAxisRect(plot_->axisRect());
    for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
      corner->setAxes(plot_->xAxis, axis);
      corner->setTypeX(QCPItemPosition::ptAxisRectRatio);
      corner->setTypeY(QCPItemPosition::ptPlotCoords);
    }
    // Far bounds are cut to just beyond the axis: huge coordinates are not
    // drawn reliably.
    const QCPRange range = axis->range();
    const double span = range.size();
    rect->topLeft->setCoords(0, std::min(high, range.upper + span));
    rect->bottomRight->setCoords(1, std::max(low, range.lower - span));
    rect->setVisible(rect->topLeft->coords().y() > rect->bottomRight->coords().y());
    QColor fill = colour;
    fill.setAlpha(45);
    rect->setBrush(fill);
    rect->setPen(Qt::NoPen);
  };
  const double critLow = limits.critLow.value_or(-kFar);
  const double critHigh = limits.critHigh.value_or(kFar);
  if (limits.critLow) {
    band(-kFar, critLow, CriticalColour());
  }
  if (limits.critHigh) {
    band(critHigh, kFar, CriticalColour());
  }
  if (limits.warnLow) {
    band(critLow, *limits.warnLow, WarningColour());
  }
  if (limits.warnHigh) {
    band(*limits.warnHigh, critHigh, WarningColour());
  }
}

QString ChartWindow::AxisText(double x) const {
  if (index_.axis() == TimeAxis::RecordNumber) {
    return QStringLiteral("#%1").arg(static_cast<long long>(x));
  }
  const std::optional<CivilDateTime> date =
      DateOfUnixSeconds(static_cast<std::int64_t>(std::floor(x / 1000.0)));
  if (!date) {
    return {};
  }
  return QString::fromStdString(FormatIsoDateTime(*date)) +
         (index_.axis() == TimeAxis::OnBoard ? QStringLiteral(" OBC") : QStringLiteral(" UTC"));
}

QString ChartWindow::ValueText(double value) const {
  return QString::fromStdString(FormatFixed(value, 3, decimalSeparator_));
}

void ChartWindow::RefreshStatistics() {
  const auto [first, last] = VisibleRange();
  UpdateStatistics(first, last);
}

void ChartWindow::UpdateStatistics(double first, double last) {
  const std::size_t begin = index_.LowerBound(first);
  const std::size_t end = index_.UpperBound(last);
  statisticsChannels_.clear();
  std::vector<std::size_t> offsets;
  std::vector<const std::array<double, 256>*> tables;
  for (const int channel : kChartChannels) {
    if (shown_[static_cast<std::size_t>(channel)]) {
      statisticsChannels_.push_back(channel);
      offsets.push_back(ChannelOffset(channel));
      tables.push_back(&ValueTables()[static_cast<std::size_t>(channel)]);
    }
  }
  // One pass over the records for every shown channel.
  statistics_ = RawStatistics(
      std::span<const double>(index_.Xs()), begin, end,
      [&](std::size_t position) { return index_.Data(position).data(); }, offsets, tables);
  ShowStatistics();
}

void ChartWindow::ShowStatistics() {
  table_->setRowCount(static_cast<int>(statistics_.size()));
  for (std::size_t row = 0; row < statistics_.size(); ++row) {
    const RangeStatistics& s = statistics_[row];
    const int channel = statisticsChannels_[row];
    const bool any = s.count > 0;
    const QStringList cells = {FromUtf8(ChannelAt(channel).name),   QString::number(s.count),
                               any ? ValueText(s.min) : QString(),  any ? AxisText(s.minX) : QString(),
                               any ? ValueText(s.max) : QString(),  any ? AxisText(s.maxX) : QString(),
                               any ? ValueText(s.mean) : QString(), any ? ValueText(s.stdDev) : QString()};
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = table_->item(static_cast<int>(row), column);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        table_->setItem(static_cast<int>(row), column, item);
      }
      item->setText(cells[column]);
      item->setForeground(column == 0 ? QBrush(ChannelColour(channel)) : QBrush());
    }
  }
}

void ChartWindow::UpdateNote() {
  QStringList notes;
  if (index_.SkippedCount() > 0) {
    const std::int64_t skipped = index_.SkippedCount();
    notes << (skipped == 1 ? QStringLiteral("1 record without reception time is not shown.")
                           : QStringLiteral("%1 records without reception time are not shown.").arg(skipped));
  }
  if (!limitProblems_.isEmpty()) {
    notes << limitProblems_;
  }
  note_->setText(notes.join(QLatin1Char('\n')));
  note_->setVisible(!notes.isEmpty());
}

void ChartWindow::MarkRecord(int record) {
  markedRecord_ = record;
  UpdateMarker();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartWindow::UpdateMarker() {
  const std::optional<std::size_t> position = markedRecord_ > 0 && markedRecord_ <= store_.RecordCount()
                                                  ? index_.PositionOf(store_, markedRecord_)
                                                  : std::nullopt;
  marker_->setVisible(position.has_value());
  if (position) {
    const double x = index_.X(*position);
    marker_->point1->setCoords(x, 0);
    marker_->point2->setCoords(x, 1);
  }
}

std::optional<double> ChartWindow::MarkerX() const {
  return marker_->visible() ? std::optional<double>(marker_->point1->coords().x()) : std::nullopt;
}

int ChartWindow::RecordAt(int x) const {
  const std::optional<std::size_t> position = index_.Nearest(plot_->xAxis->pixelToCoord(x));
  return position ? index_.Record(*position) : 0;
}

QPoint ChartWindow::PixelOf(int record, int channel) const {
  const std::optional<std::size_t> position = index_.PositionOf(store_, record);
  if (!position) {
    return {-1, -1};
  }
  QCPAxis* axis = plot_->yAxis;
  for (int i = 0; i < plot_->graphCount(); ++i) {
    if (plot_->graph(i)->name().startsWith(FromUtf8(ChannelAt(channel).name))) {
      axis = plot_->graph(i)->valueAxis();
      break;
    }
  }
  const double value =
      ValueTables()[static_cast<std::size_t>(channel)][index_.Data(*position)[ChannelOffset(channel)]];
  return {static_cast<int>(std::lround(plot_->xAxis->coordToPixel(index_.X(*position)))),
          static_cast<int>(std::lround(axis->coordToPixel(value)))};
}

void ChartWindow::ShowHover(int x) {
  const std::optional<std::size_t> position = index_.Nearest(plot_->xAxis->pixelToCoord(x));
  if (!position) {
    hover_->clear();
    return;
  }
  const std::int32_t record = index_.Record(*position);
  QString text = AxisText(index_.X(*position)) + QStringLiteral("   #%1").arg(record);
  for (const int channel : kChartChannels) {
    if (!shown_[static_cast<std::size_t>(channel)]) {
      continue;
    }
    const Channel& info = ChannelAt(channel);
    const double value =
        ValueTables()[static_cast<std::size_t>(channel)][index_.Data(*position)[ChannelOffset(channel)]];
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
  text += (shortNames.size() == 1 ? QStringLiteral("   from ") : QStringLiteral("   heard by ")) +
          shortNames.join(QStringLiteral(", "));
  hover_->setText(text);
  hover_->setToolTip(fullNames.join(QLatin1Char('\n')));
}

// Wheel, drag and rubber band each make one zoom step; a click without a
// drag chooses the nearest record.
bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plot_) {
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      PushZoomStep();
      pressPosition_ = mouse->position().toPoint();
      pressed_ = mouse->button() == Qt::LeftButton;
      const bool rubberBand =
          mouse->button() == Qt::RightButton || (mouse->modifiers() & Qt::ShiftModifier) != 0;
      plot_->setSelectionRectMode(rubberBand ? QCP::srmZoom : QCP::srmNone);
      const bool vertical = axesFixed_ && (mouse->modifiers() & Qt::ControlModifier) != 0;
      plot_->axisRect()->setRangeDrag(vertical ? Qt::Vertical : Qt::Horizontal);
      QList<QCPAxis*> valueAxes = plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight);
      plot_->axisRect()->setRangeDragAxes(QList<QCPAxis*>{plot_->xAxis},
                                          vertical ? valueAxes : QList<QCPAxis*>{});
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                         (mouse->position().toPoint() - pressPosition_).manhattanLength() < 4;
      pressed_ = false;
      if (click) {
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
      ShowHover(static_cast<QMouseEvent*>(event)->position().toPoint().x());
      break;
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const bool vertical = axesFixed_ && (wheel->modifiers() & Qt::ControlModifier) != 0;
      plot_->axisRect()->setRangeZoom(vertical ? Qt::Vertical : Qt::Horizontal);
      plot_->axisRect()->setRangeZoomAxes(
          QList<QCPAxis*>{plot_->xAxis},
          vertical ? plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight) : QList<QCPAxis*>{});
      PushZoomStep();
      break;
    }
    case QEvent::Resize:
      ScheduleRebuild();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ChartWindow::RecordsAppended(std::int32_t first, std::int32_t last) {
  const bool wasEmpty = index_.empty();
  const double newestBefore = wasEmpty ? 0.0 : index_.X(index_.size() - 1);
  const auto [shownFirst, shownLast] = VisibleRange();
  index_.Append(store_, first, last);
  if (index_.empty()) {
    UpdateNote();
    return;
  }
  const double newest = index_.X(index_.size() - 1);
  if (wasEmpty) {
    ShowAll();
    undo_.clear();
    return;
  }
  // A view showing the newest end scrolls along with it.
  if (shownLast >= newestBefore && newest > newestBefore) {
    SetRangeQuietly(shownFirst + (newest - newestBefore), shownLast + (newest - newestBefore));
  }
  ScheduleRebuild(kRecordsDelayMs);
}

void ChartWindow::StoreReset() {
  index_.Clear();
  undo_.clear();
  markedRecord_ = 0;
  ScheduleRebuild();
}

QString ChartWindow::SaveImage(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  const int width = plot_->width();
  const int height = plot_->height();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (suffix == QStringLiteral("svg")) {
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setTitle(windowTitle());
    QCPPainter painter(&generator);
    plot_->toPainter(&painter, width, height);
  } else if (suffix == QStringLiteral("pdf")) {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // a pixel to a point
    writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QCPPainter painter(&writer);
    painter.setMode(QCPPainter::pmVectorized);
    plot_->toPainter(&painter, width, height);
  } else if (suffix == QStringLiteral("png")) {
    if (!plot_->toPixmap(width, height).save(&buffer, "PNG")) {
      return QStringLiteral("the image could not be made");
    }
  } else {
    return QStringLiteral("unknown image type \"%1\" (png, svg or pdf)").arg(suffix);
  }
  buffer.close();
  const std::string error = WriteFileAtomically(
      LocalPath(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return ShownPath(error);
}

ExportOutcome ChartWindow::SaveCsv(const std::string& path) {
  CsvTableWriter writer(path, DefaultChannelNames(), decimalSeparator_);
  const auto [first, last] = VisibleRange();
  const std::size_t end = index_.UpperBound(last);
  for (std::size_t position = index_.LowerBound(first); position < end; ++position) {
    writer.Add(index_.Data(position).data(), RxTimeField(store_.Stamp(index_.Record(position))));
  }
  return writer.Finish();
}

void ChartWindow::SaveImageAs() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save chart"), QString(),
      QStringLiteral("PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)"));
  if (path.isEmpty()) {
    return;
  }
  const QString error = SaveImage(path);
  hover_->setText(error.isEmpty() ? path + QStringLiteral(" saved")
                                  : path + QStringLiteral(" could not be saved: ") + error);
}

void ChartWindow::SaveCsvAs() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save visible records"), QString(),
                                                    QStringLiteral("CSV table (*.csv)"));
  if (path.isEmpty()) {
    return;
  }
  hover_->setText(ShownPath(SaveCsv(LocalPath(path)).statusText));
}

}  // namespace vornel
