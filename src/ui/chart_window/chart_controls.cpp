#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/path_text.hpp"

// The window's controls: the bar of choices and buttons, the channel list,
// the plot and the statistics table below it, the note and hover lines.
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

}  // namespace vornel
