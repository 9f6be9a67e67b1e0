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

constexpr int kRecordsDelayMs = 100;

const Channel& ChannelAt(int index) { return ChannelTable[static_cast<std::size_t>(index)]; }

QColor ChannelColour(int channel) {
  static const std::array<QColor, kChannelCount> colours{
      QColor(120, 60, 160), QColor(0, 90, 200),  QColor(0, 150, 60), QColor(150, 90, 0),
      QColor(0, 160, 170),  QColor(200, 0, 140), QColor(0, 0, 0),    QColor(90, 90, 90)};
  return colours[static_cast<std::size_t>(channel)];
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

QVector<QCPGraphData> GraphData(const std::vector<PlotPoint>& points) {
  QVector<QCPGraphData> data;
  data.reserve(static_cast<qsizetype>(points.size()));
  for (const PlotPoint& point : points) {
    data.append({point.x, point.value});
  }
  return data;
}

}  // namespace

ChartWindow::ChartWindow(RecordStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(store),
      decimalSeparator_(QLocale::system().decimalPoint().toStdString()) {
  setWindowTitle(QStringLiteral("VORNEL chart"));
  setAttribute(Qt::WA_DeleteOnClose);
  choice_.shown[3] = true;  // the main window's first channel after an open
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
  gapMinutes_->setValue(choice_.gapMillis / kMillisPerMinute);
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
    controls.shown->setChecked(choice_.shown[static_cast<std::size_t>(channel)]);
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
  choice_.shown[static_cast<std::size_t>(channel)] = shown;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].shown);
  channels_[static_cast<std::size_t>(channel)].shown->setChecked(shown);
  ScheduleRebuild();
}

void ChartWindow::SetAverage(int channel, int records) {
  choice_.average[static_cast<std::size_t>(channel)] = records;
  const QSignalBlocker blocker(channels_[static_cast<std::size_t>(channel)].average);
  channels_[static_cast<std::size_t>(channel)].average->setValue(records);
  ScheduleRebuild();
}

void ChartWindow::SetGapMinutes(double minutes) {
  choice_.gapMillis = minutes * kMillisPerMinute;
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
  const auto [first, last] = WholeRange(index_);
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
  const int pixels = plot_->axisRect()->width();
  if (ticker_ != nullptr) {
    ticker_->SetPixels(pixels);
  }
  plot_->clearGraphs();
  for (int i = plot_->itemCount() - 1; i >= 0; --i) {
    if (plot_->item(i) != marker_) {
      plot_->removeItem(i);
    }
  }

  ChartPlan plan = PlanChart(index_, choice_, limits_, {first, last, pixels});
  std::vector<std::pair<int, QCPAxis*>> banded;  // channels with limits, on their axes
  for (const PlannedChannel& planned : plan.channels) {
    QCPAxis* axis = ValueAxis(planned.axis);
    const QColor colour = ChannelColour(planned.channel);
    AddTrace(planned.trace, axis, colour);
    if (planned.average) {
      AddTrace(*planned.average, axis, colour.darker(170));
    }
    if (planned.limited) {
      AddLimitMarks(planned, axis, colour);
      banded.emplace_back(planned.channel, axis);
    }
  }
  RemoveUnusedAxes(plan.axes.size());
  for (std::size_t group = 0; group < plan.axes.size(); ++group) {
    ValueAxis(group)->setLabel(FromUtf8(plan.axes[group].label));
  }
  if (plan.axes.empty()) {
    plot_->yAxis->setLabel(QString());
  }
  FitValueAxes(plan.axes);
  for (const auto& [channel, axis] : banded) {
    DrawLimitBands(channel, axis);
  }
  UpdateMarker();
  statistics_ = std::move(plan.statistics);
  ShowStatistics();
  UpdateNote();
  plot_->replot(QCustomPlot::rpQueuedReplot);
  rebuilding_ = false;
}

void ChartWindow::AddTrace(const PlannedTrace& trace, QCPAxis* axis, const QColor& colour) {
  QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
  graph->setAdaptiveSampling(false);  // the envelope already fits the pixels
  // A dense envelope is a pixel column's span: smoothing its edges costs
  // the most time of a repaint and shows nothing.
  graph->setAntialiased(!trace.dense);
  graph->setAntialiasedScatters(!trace.dense);
  graph->data()->set(GraphData(trace.points), true);
  graph->setPen(QPen(colour, trace.dense ? 1.0 : 1.5));
  graph->setName(FromUtf8(trace.name));
  graph->setLineStyle(style_ == TraceStyle::Points ? QCPGraph::lsNone : QCPGraph::lsLine);
  if (style_ != TraceStyle::Lines) {
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
  }
}

// Values outside the limits, drawn over the trace in their colour.
void ChartWindow::AddLimitMarks(const PlannedChannel& planned, QCPAxis* axis, const QColor& colour) {
  for (const LimitLevel level : {LimitLevel::Warning, LimitLevel::Critical}) {
    QCPGraph* graph = plot_->addGraph(plot_->xAxis, axis);
    graph->data()->set(GraphData(level == LimitLevel::Warning ? planned.warning : planned.critical), true);
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, LevelColour(level, colour), 6));
    graph->removeFromLegend();
  }
}

void ChartWindow::FitValueAxes(const std::vector<PlannedAxis>& axes) {
  if (axesFixed_) {
    return;
  }
  for (std::size_t group = 0; group < axes.size(); ++group) {
    if (axes[group].fitted) {
      ValueAxis(group)->setRange(axes[group].fitted->first, axes[group].fitted->second);
    }
  }
}

// The bands behind the traces, on the value axis's present range.
void ChartWindow::DrawLimitBands(int channel, QCPAxis* axis) {
  const QCPRange range = axis->range();
  for (const LimitBand& band :
       LimitBands(limits_[static_cast<std::size_t>(channel)], range.lower, range.upper)) {
    auto* rect = new QCPItemRect(plot_);
    rect->setLayer(QStringLiteral("grid"));
    rect->setClipAxisRect(plot_->axisRect());
    for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
      corner->setAxes(plot_->xAxis, axis);
      corner->setTypeX(QCPItemPosition::ptAxisRectRatio);
      corner->setTypeY(QCPItemPosition::ptPlotCoords);
    }
    rect->topLeft->setCoords(0, band.high);
    rect->bottomRight->setCoords(1, band.low);
    rect->setVisible(band.visible);
    QColor fill = LevelColour(band.level, WarningColour());
    fill.setAlpha(45);
    rect->setBrush(fill);
    rect->setPen(Qt::NoPen);
  }
}

QString ChartWindow::AxisText(double x) const {
  return QString::fromStdString(AxisValueText(x, index_.axis()));
}

QString ChartWindow::ValueText(double value) const {
  return QString::fromStdString(FormatFixed(value, 3, decimalSeparator_));
}

void ChartWindow::RefreshStatistics() {
  const auto [first, last] = VisibleRange();
  statistics_ = VisibleStatistics(index_, choice_, first, last);
  ShowStatistics();
}

void ChartWindow::ShowStatistics() {
  table_->setRowCount(static_cast<int>(statistics_.values.size()));
  for (std::size_t row = 0; row < statistics_.values.size(); ++row) {
    const RangeStatistics& s = statistics_.values[row];
    const int channel = statistics_.channels[row];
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
  const double value = ValueAt(index_, *position, channel);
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
