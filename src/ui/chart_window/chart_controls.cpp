#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/path_text.hpp"
#include "ui/common/window_settings.hpp"

// The window's controls: the bar of choices and buttons, the channel list
// and the plot, the statistics and passes tables below them, the note,
// message and hover lines.
namespace vornel {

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
  gapMinutes_->setRange(GapSetting::kShortestMinutes, GapSetting::kLongestMinutes);
  gapMinutes_->setDecimals(1);
  gapMinutes_->setValue(choice_.gapMillis / kMillisPerMinute);
  gapMinutes_->setSuffix(QStringLiteral(" min"));
  gapMinutes_->setToolTip(
      QStringLiteral("Lines break and passes end where records lie further apart than this"));
  followChoice_ = new QComboBox;
  followChoice_->addItems({QStringLiteral("current pass"), QStringLiteral("last 10 min"),
                           QStringLiteral("last 1 h"), QStringLiteral("last 1 day"), QStringLiteral("all")});
  followChoice_->setToolTip(
      QStringLiteral("What the view shows of a live link while it shows the newest records"));
  fixedAxes_ = new QCheckBox(QStringLiteral("Fix value axes"));
  fixedAxes_->setToolTip(QStringLiteral("Keep the value ranges; Ctrl+wheel and Ctrl+drag change them"));
  auto* undo = new QPushButton(QStringLiteral("Undo zoom"));
  auto* reset = new QPushButton(QStringLiteral("Show all"));
  auto* saveImage = new QPushButton(QStringLiteral("Save image..."));
  saveImage->setObjectName(QStringLiteral("saveImage"));
  auto* saveCsv = new QPushButton(QStringLiteral("Save CSV..."));
  auto* reload = new QPushButton(QStringLiteral("Reload limits"));
  bar->addWidget(new QLabel(QStringLiteral("Axis:")));
  bar->addWidget(axisChoice_);
  bar->addWidget(styleChoice_);
  bar->addWidget(new QLabel(QStringLiteral("Gap:")));
  bar->addWidget(gapMinutes_);
  bar->addWidget(fixedAxes_);
  bar->addStretch();
  for (QPushButton* button : {saveImage, saveCsv, reload}) {
    bar->addWidget(button);
  }
  layout->addLayout(bar);

  auto* middle = new QHBoxLayout;
  auto* channelGrid = new QGridLayout;
  channelGrid->addWidget(new QLabel(QStringLiteral("Channel")), 0, 0);
  channelGrid->addWidget(new QLabel(QStringLiteral("Average")), 0, 1);
  channelGrid->addWidget(new QLabel(QStringLiteral("Limits")), 0, 2);
  auto* pickGroup = new QButtonGroup(this);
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
    controls.picked = new QRadioButton;
    controls.picked->setToolTip(
        QStringLiteral("Draw this channel's limit bands; the passes table shows its extremes"));
    pickGroup->addButton(controls.picked);
    channelGrid->addWidget(controls.picked, row, 2);
    connect(controls.picked, &QRadioButton::toggled, this, [this, channel](bool on) {
      if (on) {
        SetPickedChannel(channel);
      }
    });
    connect(controls.shown, &QCheckBox::toggled, this,
            [this, channel](bool on) { SetChannelShown(channel, on); });
    connect(controls.average, qOverload<int>(&QSpinBox::valueChanged), this,
            [this, channel](int records) { SetAverage(channel, records); });
    ++row;
  }
  channelGrid->addWidget(new QLabel(QStringLiteral("Follow")), row, 0);
  channelGrid->addWidget(followChoice_, row, 1, 1, 2);
  ++row;
  // The zoom's buttons beside the plot: the bar above stays within the
  // window's usual width.
  channelGrid->addWidget(undo, row, 0);
  channelGrid->addWidget(reset, row, 1, 1, 2);
  ++row;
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
  ArrangeLegendBelow(*plot_);
  // A rubber band seen over dense traces.
  plot_->selectionRect()->setPen(QPen(QColor(0, 0, 0), 1.5, Qt::DashLine));
  plot_->selectionRect()->setBrush(QColor(0, 120, 215, 70));
  plot_->setMouseTracking(true);
  plot_->installEventFilter(this);
  ticker_ = UseUtcTicker(*plot_);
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
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  BuildPassTable();
  tabs_ = new QTabWidget;
  tabs_->addTab(table_, QStringLiteral("Statistics"));
  tabs_->addTab(passTable_, QStringLiteral("Passes"));
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { ShowPasses(); });

  // The tables under the plot and the channel list, the whole width: the
  // statistics of every channel without scrolling at the usual size.
  middle->addWidget(plot_, 1);
  auto* top = new QWidget;
  top->setLayout(middle);
  middle->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(top);
  splitter->addWidget(tabs_);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setChildrenCollapsible(false);
  const int rowHeight = table_->verticalHeader()->defaultSectionSize();
  const int tableHeight = table_->horizontalHeader()->sizeHint().height() +
                          rowHeight * static_cast<int>(kChartChannels.size()) + 2 * table_->frameWidth() +
                          tabs_->tabBar()->sizeHint().height() + 8;
  splitter->setSizes({500, tableHeight});
  layout->addWidget(splitter, 1);

  note_ = new QLabel;
  note_->setWordWrap(true);
  message_ = new QLabel;
  message_->setWordWrap(true);
  message_->setVisible(false);
  layout->addWidget(message_);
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
  connect(followChoice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int choice) { SetFollow(static_cast<Follow>(choice)); });
  auto* undoKey = new QShortcut(QKeySequence::Undo, this);
  connect(undoKey, &QShortcut::activated, this, [this] { UndoZoom(); });
  undo->setToolTip(QStringLiteral("Ctrl+Z"));
  // Whatever has the focus: a spin box or table would take these keys.
  for (const auto& [key, step] : {std::pair{Qt::Key_PageUp, -1}, std::pair{Qt::Key_PageDown, 1}}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, [this, step = step] { StepPass(step); });
  }
}

}  // namespace vornel
