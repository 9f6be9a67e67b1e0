#include "ui/chart_window/chart_window.hpp"

#include <qcustomplot.h>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QSettings>

#include "ui/chart_window/chart_look.hpp"
#include "ui/common/window_settings.hpp"

// The window's life: made and closed with its place kept, fed by the store,
// redrawn when something changed.
namespace vornel {
namespace {

constexpr int kRecordsDelayMs = 100;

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
  connect(plot_, &QCustomPlot::afterReplot, this, [this] { RetickIfResized(false); });
  index_.CatchUp(store_);
  RestoreChoices();
  FindAllPasses();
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
  // The passes table reads the window's passes: it goes before they do, not
  // with the window's children after the members.
  delete passTable_;
  passTable_ = nullptr;
}

void ChartWindow::SaveGeometry() const {
  QSettings settings = WindowSettings();
  settings.setValue(QStringLiteral("ChartWindow/geometry"), saveGeometry());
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
  RetickIfResized(true);
}

// The plot's width now: the widget's, less the value axes' room of the last
// layout (the axis rectangle itself is laid out only while it is drawn).
int ChartWindow::AxisPixels() const {
  const QCPAxisRect* rect = plot_->axisRect();
  const int axesRoom = rect->outerRect().width() - rect->width();
  return std::max(1, plot_->width() - std::max(0, axesRoom));
}

// The ticks are chosen before the plot's layout settles: where the axis
// came out at another width, they are chosen again for it.
void ChartWindow::RetickIfResized(bool immediate) {
  if (ticker_ != nullptr && ticker_->Pixels() != plot_->axisRect()->width()) {
    ticker_->SetPixels(plot_->axisRect()->width());
    plot_->replot(immediate ? QCustomPlot::rpImmediateRefresh : QCustomPlot::rpQueuedReplot);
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

void ChartWindow::RecordsAppended(std::int32_t first, std::int32_t last) {
  const bool wasEmpty = index_.empty();
  const double newestBefore = wasEmpty ? 0.0 : index_.X(index_.size() - 1);
  const std::pair<double, double> shown = VisibleRange();
  PassesChanging();
  index_.Append(store_, first, last);
  ExtendAllPasses(first, last);
  if (index_.empty()) {
    UpdateNote();
    return;
  }
  if (wasEmpty) {
    ShowAll();
    undo_.clear();
    return;
  }
  FollowNewest(newestBefore, shown);
  ScheduleRebuild(kRecordsDelayMs);
}

// Nothing of the old records stays: not their ranges, passes or statistics.
void ChartWindow::StoreReset() {
  PassesChanging();
  index_.Clear();
  FindAllPasses();
  undo_.clear();
  markedRecord_ = 0;
  FitTimeAxis();
  rebuilding_ = true;
  for (QCPAxis* axis : plot_->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
    axis->setRange(0, 1);
  }
  rebuilding_ = false;
  ScheduleRebuild();
}

}  // namespace vornel
