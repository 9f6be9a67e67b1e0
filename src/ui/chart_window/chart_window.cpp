#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "ui/common/path_text.hpp"
#include "ui/common/tool_windows.hpp"
#include "ui/common/window_settings.hpp"

namespace vornel {
namespace {

constexpr int kRecordsDelayMs = 100;
constexpr int kTabsFrame = 8;  // the tab widget's frame around its table
constexpr int kFrameTop = 40;  // a title bar and its border, where unknown
constexpr int kFrameSide = 8;

}  // namespace

ChartWindow::ChartWindow(RecordStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(store),
      decimalSeparator_(QLocale::system().decimalPoint().toStdString()),
      statistics_(decimalSeparator_),
      passes_(store_, index_, decimalSeparator_),
      hover_(store_, index_, decimalSeparator_),
      saving_(store_, index_, plot_, decimalSeparator_) {
  setWindowTitle(QStringLiteral("VORNEL chart"));
  setAttribute(Qt::WA_DeleteOnClose);
  BuildLayout();
  Wire();
  rebuildTimer_.setSingleShot(true);
  connect(&rebuildTimer_, &QTimer::timeout, this, [this] { Rebuild(); });
  index_.CatchUp(store_);
  // Wired first: the remembered choices come back through the parts' signals,
  // as a user's would.
  controls_.Restore();
  FindAllPasses();
  store_.AddObserver(this);
  resize(1000, 700);
  const QSettings settings = WindowSettings();
  placeRemembered_ = restoreGeometry(settings.value(QStringLiteral("ChartWindow/geometry")).toByteArray());
  FitTimeAxis();
  RestoreView();
  ScheduleRebuild();
}

void ChartWindow::PlaceBeside(const QWidget& main) {
  const QScreen* screen = main.screen();
  if (placeRemembered_ || screen == nullptr) {
    return;
  }
  // The frame this window will have, guessed from the main window's; a
  // window manager that has not told it yet gets a usual title bar's room.
  const QMargins frame(std::max(main.geometry().left() - main.frameGeometry().left(), kFrameSide),
                       std::max(main.geometry().top() - main.frameGeometry().top(), kFrameTop),
                       std::max(main.frameGeometry().right() - main.geometry().right(), kFrameSide),
                       std::max(main.frameGeometry().bottom() - main.geometry().bottom(), kFrameSide));
  const QSize framed = size().grownBy(frame);
  const QRect placed = vornel::PlaceBeside(main.frameGeometry(), framed, screen->availableGeometry());
  resize(placed.size().shrunkBy(frame));
  move(placed.topLeft());
}

void ChartWindow::RestoreView() {
  const QSettings settings = WindowSettings();
  const QStringList span =
      settings.value(QStringLiteral("ChartWindow/span")).toString().split(QLatin1Char(','));
  bool axisRead = false;
  bool firstRead = false;
  bool lastRead = false;
  if (span.size() == 3 && span[0].toInt(&axisRead) == static_cast<int>(index_.axis()) && axisRead) {
    const double first = span[1].toDouble(&firstRead);
    const double last = span[2].toDouble(&lastRead);
    const auto [whole0, whole1] = WholeRange(index_);
    // A span of other records (another log opened since) is not kept.
    if (firstRead && lastRead && last > first && !index_.empty() && first < whole1 && last > whole0) {
      plot_.SetRangeQuietly({first, last});
    }
  }
  bool tabRead = false;
  const int tab = settings.value(QStringLiteral("ChartWindow/tab")).toString().toInt(&tabRead);
  if (tabRead && tab >= 0 && tab < tabs_->count()) {
    tabs_->setCurrentIndex(tab);
  }
}

// The window closed by the user or with the main window: either way its
// place is kept for the next time.
ChartWindow::~ChartWindow() {
  SaveGeometry();
  store_.RemoveObserver(this);
  // The passes table reads the passes tab: it goes before the tab does, not
  // with the window's children after the parts.
  delete passes_.View();
}

// The controls and the plot, the statistics and passes tables below them,
// the message, note and hover lines.
void ChartWindow::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls_.Bar());
  auto* middle = new QHBoxLayout;
  middle->addLayout(controls_.ChannelList());
  // What the plot leaves out is said right under it.
  note_ = new QLabel;
  note_->setWordWrap(true);
  note_->setVisible(false);
  auto* plotColumn = new QVBoxLayout;
  plotColumn->addWidget(plot_.Widget(), 1);
  plotColumn->addWidget(note_);
  middle->addLayout(plotColumn, 1);

  tabs_ = new QTabWidget;
  tabs_->addTab(statistics_.Table(), QStringLiteral("Statistics"));
  tabs_->addTab(passes_.View(), QStringLiteral("Passes"));

  // The tables under the plot and the channel list, the whole width: the
  // statistics of every channel without scrolling at the usual size.
  auto* top = new QWidget;
  top->setLayout(middle);
  middle->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Vertical);
  splitter_->addWidget(top);
  splitter_->addWidget(tabs_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  splitter_->setChildrenCollapsible(false);
  FitTables();
  // Once the user has placed the divider, it stays where it was put.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { tablesPlaced_ = true; });
  layout->addWidget(splitter_, 1);

  message_ = new QLabel;
  message_->setWordWrap(true);
  message_->setVisible(false);
  layout->addWidget(message_);
  layout->addWidget(hover_.Label());
}

// What each part tells and what the window does about it.
void ChartWindow::Wire() {
  connect(&controls_, &ChartControls::AxisChanged, this, [this](TimeAxis axis) { ChangeAxis(axis); });
  connect(&controls_, &ChartControls::LookChanged, this, [this] {
    plot_.SetValueAxesMovable(controls_.ValueAxesFixed());
    FitTables();
    ShowMessage({});
    ScheduleRebuild();
  });
  connect(&controls_, &ChartControls::GapSet, this, [this](double minutes, bool changed) {
    if (changed) {
      FindAllPasses();
    }
    ShowMessage({});
    ScheduleRebuild();
    if (changed) {
      emit GapChanged(minutes);
    }
  });
  connect(&controls_, &ChartControls::PickedChanged, this, [this] { ShowPasses(); });
  connect(&controls_, &ChartControls::UndoZoomAsked, this, [this] { UndoZoom(); });
  connect(&controls_, &ChartControls::ShowAllAsked, this, [this] { ShowAll(); });
  connect(&controls_, &ChartControls::SaveImageAsked, this, [this] {
    ShowMessage({});
    ShowMessage(saving_.SaveImageAs(this));
  });
  connect(&controls_, &ChartControls::SaveCsvAsked, this, [this] {
    ShowMessage({});
    ShowMessage(saving_.SaveCsvAs(this));
  });
  connect(&controls_, &ChartControls::ReloadLimitsAsked, this, [this] { emit ReloadLimitsRequested(); });

  connect(&plot_, &ChartPlot::ViewMoved, this, [this] { Rebuild(); });
  connect(&plot_, &ChartPlot::LayoutMoved, this, [this] { ScheduleRebuild(); });
  connect(&plot_, &ChartPlot::ZoomStepped, this, [this] { ShowMessage({}); });
  connect(&plot_, &ChartPlot::Hovered, this,
          [this](QPoint at) { hover_.Show(*plot_.Widget(), at, controls_.Choice()); });
  connect(&plot_, &ChartPlot::Clicked, this, [this](QPoint at) {
    const int record = RecordAt(at.x());
    if (record > 0) {
      emit RecordChosen(record);
    }
  });
  connect(&plot_, &ChartPlot::DoubleClicked, this, [this](QPoint at) {
    const int record = RecordAt(at.x());
    const std::optional<std::size_t> pass = record > 0 ? passes_.PassOf(record) : std::nullopt;
    if (pass) {
      ShowPass(*pass);
    }
  });

  // A pass chosen in the table is a move to its first record, for the main
  // window too.
  connect(&passes_, &ChartPassesTab::PassChosen, this, [this](std::size_t pass) {
    ShowPass(pass);
    if (const std::int32_t record = passes_.FirstRecordOf(pass); record > 0) {
      emit RecordChosen(record);
    }
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { ShowPasses(); });

  auto* undoKey = new QShortcut(QKeySequence::Undo, this);
  connect(undoKey, &QShortcut::activated, this, [this] { UndoZoom(); });
  // Whatever has the focus: a spin box or table would take these keys.
  for (const auto& [key, step] : {std::pair{Qt::Key_PageUp, -1}, std::pair{Qt::Key_PageDown, 1}}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, [this, step = step] { StepPass(step); });
  }
}

// The tables as high as the shown channels' rows need, at most a third of
// the height: the plot keeps the rest.
void ChartWindow::FitTables() {
  if (tablesPlaced_) {
    return;
  }
  const int rows = std::max<int>(2, static_cast<int>(ShownChannels(controls_.Choice()).size()));
  const int wanted = statistics_.HeightFor(rows) + tabs_->tabBar()->sizeHint().height() + kTabsFrame;
  const int total = std::max(splitter_->height(), height() - controls_.Bar()->sizeHint().height());
  const int tables = std::min(wanted, total / 3);
  splitter_->setSizes({total - tables, tables});
}

void ChartWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitTables();
}

void ChartWindow::SaveGeometry() const {
  QSettings settings = WindowSettings();
  settings.setValue(QStringLiteral("ChartWindow/geometry"), saveGeometry());
  const AxisRange view = plot_.VisibleRange();
  settings.setValue(QStringLiteral("ChartWindow/span"), QStringLiteral("%1,%2,%3")
                                                            .arg(static_cast<int>(index_.axis()))
                                                            .arg(view.first, 0, 'g', 17)
                                                            .arg(view.second, 0, 'g', 17));
  settings.setValue(QStringLiteral("ChartWindow/tab"), tabs_->currentIndex());
}

// The result of the last action; the next one clears it.
void ChartWindow::ShowMessage(const QString& text) {
  message_->setText(text);
  message_->setVisible(!text.isEmpty());
}

void ChartWindow::closeEvent(QCloseEvent* event) {
  SaveGeometry();
  QWidget::closeEvent(event);
}

void ChartWindow::SetAxis(TimeAxis axis) { controls_.SetAxis(axis); }
void ChartWindow::SetChannelShown(int channel, bool shown) { controls_.SetChannelShown(channel, shown); }
void ChartWindow::SetAverage(int channel, int records) { controls_.SetAverage(channel, records); }
void ChartWindow::SetGapMinutes(double minutes) { controls_.SetGapMinutes(minutes); }
void ChartWindow::SetTraceStyle(TraceStyle style) { controls_.SetTraceStyle(style); }
void ChartWindow::SetValueAxesFixed(bool fixed) { controls_.SetValueAxesFixed(fixed); }
void ChartWindow::SetPickedChannel(int channel) { controls_.SetPickedChannel(channel); }
void ChartWindow::SetBandsShown(int channel, bool shown) { controls_.SetBandsShown(channel, shown); }
void ChartWindow::SetFollow(Follow follow) { controls_.SetFollow(follow); }

void ChartWindow::SetLimits(const LimitsTable& limits, const QString& problems) {
  limits_ = limits;
  limitProblems_ = problems;
  UpdateNote();
  ScheduleRebuild();
}

// The visible span stays where the new axis can show it: the records in
// view come into view again.
void ChartWindow::ChangeAxis(TimeAxis axis) {
  hover_.Clear();
  ShowMessage({});
  const AxisRange shown = plot_.VisibleRange();
  passes_.Changing();
  const TimeIndex previous = std::move(index_);
  index_ = TimeIndex(axis);
  breaks_.clear();
  index_.CatchUp(store_);
  plot_.UseAxis(axis);
  const bool wholeShown =
      previous.empty() || (shown.first <= previous.X(0) && shown.second >= previous.X(previous.size() - 1));
  const std::optional<AxisRange> kept =
      wholeShown ? std::nullopt : RangeOnAxis(store_, previous, shown.first, shown.second, axis);
  FindAllPasses();
  plot_.ForgetZoomSteps();
  if (kept) {
    plot_.SetRangeQuietly(KeptView(*kept));
    Rebuild();
  } else {
    ShowAll();
  }
  plot_.ForgetZoomSteps();
}

void ChartWindow::SetVisibleRange(double first, double last) {
  plot_.PushZoomStep();
  plot_.SetRangeQuietly({first, last});
  Rebuild();
}

void ChartWindow::UndoZoom() {
  if (plot_.UndoZoomStep()) {
    Rebuild();
  }
}

void ChartWindow::ShowAll() {
  plot_.PushZoomStep();
  FitTimeAxis();
  Rebuild();
}

void ChartWindow::FitTimeAxis() { plot_.SetRangeQuietly(WholeRange(index_)); }

void ChartWindow::ShowPass(std::size_t index) {
  if (const std::optional<AxisRange> pass = passes_.RangeOf(index)) {
    const AxisRange view = PassView(*pass, index_.axis());
    SetVisibleRange(view.first, view.second);
  }
}

void ChartWindow::StepPass(int step) {
  if (passes_.Passes().empty()) {
    return;
  }
  const AxisRange view = plot_.VisibleRange();
  const bool whole =
      !index_.empty() && view.first <= index_.X(0) && view.second >= index_.X(index_.size() - 1);
  ShowPass(PassAfterStep(passes_.Passes(),
                         {view, whole, passes_.PassShown(view), index_.axis() == TimeAxis::Reception}, step));
}

void ChartWindow::CentreOn(std::int32_t record) {
  if (const std::optional<double> x = AxisValue(store_, record, index_.axis())) {
    const AxisRange view = CentredOn(plot_.VisibleRange(), *x);
    SetVisibleRange(view.first, view.second);
  }
}

// A record shown outside the view brings the view to it, keeping its width:
// stepping through the records, the chart goes along. The first record
// marked (on opening) leaves the view as it was kept.
void ChartWindow::MarkRecord(int record) {
  const bool moved = markedRecord_ != 0 && record != markedRecord_;
  markedRecord_ = record;
  UpdateMarker();
  const std::optional<double> x = plot_.MarkerX();
  const AxisRange view = plot_.VisibleRange();
  if (moved && x && (*x < view.first || *x > view.second)) {
    plot_.SetRangeQuietly(CentredOn(view, *x));
    Rebuild();
    return;
  }
  plot_.ReplotSoon();
}

void ChartWindow::UpdateMarker() {
  const std::optional<std::size_t> position = markedRecord_ > 0 && markedRecord_ <= store_.RecordCount()
                                                  ? index_.PositionOf(store_, markedRecord_)
                                                  : std::nullopt;
  plot_.ShowMarker(position ? std::optional<double>(index_.X(*position)) : std::nullopt);
}

int ChartWindow::RecordAt(int x) const {
  const std::optional<std::size_t> position = index_.Nearest(plot_.AxisValueAt(x));
  return position ? index_.Record(*position) : 0;
}

QPoint ChartWindow::PixelOf(int record, int channel) const {
  const std::optional<std::size_t> position = index_.PositionOf(store_, record);
  if (!position) {
    return {-1, -1};
  }
  return plot_.PixelAt(index_.X(*position), ValueAt(index_, *position, channel),
                       FromUtf8(ChannelAt(channel).name));
}

QString ChartWindow::SaveImage(const QString& path) { return saving_.SaveImage(path, windowTitle()); }

ExportOutcome ChartWindow::SaveCsv(const std::string& path) { return saving_.SaveCsv(path); }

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
  plot_.ReplotNow();
}

void ChartWindow::Rebuild() {
  const ChartChoice& choice = controls_.Choice();
  // Record numbers run on across the hours between passes: the reception
  // times say where the lines break.
  if (index_.axis() == TimeAxis::RecordNumber) {
    if (breaksGap_ != choice.gapMillis) {
      breaks_.clear();
      breaksGap_ = choice.gapMillis;
    }
    ExtendReceptionBreaks(store_, index_, choice.gapMillis, breaks_);
  }
  ChartPlan plan = PlanChart(index_, choice, limits_, plot_.View(),
                             index_.axis() == TimeAxis::RecordNumber ? std::span<const std::uint8_t>(breaks_)
                                                                     : std::span<const std::uint8_t>());
  plot_.Draw(plan, limits_, {controls_.Style(), -1, !controls_.ValueAxesFixed()});
  UpdateMarker();
  plot_.ShowEmpty(EmptyText());
  statistics_.Show(std::move(plan.statistics), index_.axis(), limits_);
  if (tabs_->currentWidget() != statistics_.Table()) {
    ShowPasses();
  }
  UpdateNote();
  plot_.ReplotSoon();
}

void ChartWindow::RefreshStatistics() {
  const auto [first, last] = plot_.VisibleRange();
  statistics_.Show(VisibleStatistics(index_, controls_.Choice(), first, last), index_.axis(), limits_);
}

QString ChartWindow::EmptyText() const {
  if (store_.RecordCount() == 0) {
    return QStringLiteral("No records yet: open a log, add one or connect a TNC.");
  }
  if (index_.empty()) {
    return QStringLiteral(
               "None of the %1 records has a reception time: choose the on-board time or "
               "the record number as the axis.")
        .arg(store_.RecordCount());
  }
  if (ShownChannels(controls_.Choice()).empty()) {
    return QStringLiteral("No channel chosen: tick one on the left.");
  }
  return {};
}

void ChartWindow::FindAllPasses() {
  passes_.FindAll(controls_.Choice().gapMillis);
  ShowPasses();
}

void ChartWindow::ShowPasses() { passes_.Show(plot_.VisibleRange(), controls_.PickedChannel()); }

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

void ChartWindow::RecordsAppended(std::int32_t first, std::int32_t last) {
  const bool wasEmpty = index_.empty();
  const double newestBefore = wasEmpty ? 0.0 : index_.X(index_.size() - 1);
  const AxisRange shown = plot_.VisibleRange();
  passes_.Changing();
  index_.Append(store_, first, last);
  passes_.Extend(first, last, controls_.Choice().gapMillis);
  ShowPasses();
  if (index_.empty()) {
    UpdateNote();
    return;
  }
  if (wasEmpty) {
    ShowAll();
    plot_.ForgetZoomSteps();
    return;
  }
  // Only a live link's records are followed on a time axis: a log added
  // scrolls the view along.
  const std::int32_t newestRecord = index_.Record(index_.size() - 1);
  bool live = false;
  for (const SourceId source : store_.HeardBy(newestRecord)) {
    live = live || store_.SourceOf(source).kind == SourceInfo::Kind::LiveLink;
  }
  const NewestRecords newest{shown,
                             newestBefore,
                             index_.X(index_.size() - 1),
                             index_.X(0),
                             live && index_.axis() != TimeAxis::RecordNumber,
                             passes_.NewestStart()};
  if (const std::optional<AxisRange> view = FollowNewest(newest, controls_.Follow())) {
    plot_.SetRangeQuietly(*view);
  }
  ScheduleRebuild(kRecordsDelayMs);
}

// Nothing of the old records stays: not their ranges, passes or statistics.
void ChartWindow::StoreReset() {
  hover_.Clear();
  ShowMessage({});
  passes_.Changing();
  index_.Clear();
  breaks_.clear();
  FindAllPasses();
  plot_.ForgetZoomSteps();
  markedRecord_ = 0;
  FitTimeAxis();
  plot_.ResetValueAxes();
  ScheduleRebuild();
}

}  // namespace vornel
