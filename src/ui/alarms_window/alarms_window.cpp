/*
 * Builds the Alarms tool window: an AlarmsModel on the watch, shown in a table that selects whole
 * rows and allows no editing, plus the count button for the menu bar. Both acknowledge buttons
 * call the watch directly, and a double click emits the alarm's first record. The model and the
 * count button each refresh themselves on the watch's alarmsChanged. The window's geometry is
 * restored at construction and saved on close under one settings key.
 */
#include "ui/alarms_window/alarms_window.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>
#include <set>

#include "ui/alarms_window/alarm_watch.hpp"
#include "ui/alarms_window/alarms_model.hpp"
#include "ui/common/limit_colours.hpp"
#include "ui/common/window_settings.hpp"

namespace vornel {
namespace {

const QString kGeometryKey = QStringLiteral("AlarmsWindow/geometry");

}  // namespace

// Qt::Tool makes this a tool window of its parent rather than a plain top-level window.
AlarmsWindow::AlarmsWindow(AlarmWatch& watch, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      watch_(watch),
      model_(new AlarmsModel(watch, this)),
      table_(new QTableView(this)),
      acknowledge_(new QPushButton(QStringLiteral("Acknowledge"), this)),
      acknowledgeAll_(new QPushButton(QStringLiteral("Acknowledge all"), this)) {
  setWindowTitle(QStringLiteral("Alarms"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(acknowledge_);
  buttons->addWidget(acknowledgeAll_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addLayout(buttons);

  connect(acknowledge_, &QPushButton::clicked, this, [this] { AcknowledgeSelected(); });
  connect(acknowledgeAll_, &QPushButton::clicked, this, [this] { watch_.AcknowledgeAll(); });
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // The row is checked against the watch's own list before that list is indexed.
    if (index.isValid() && static_cast<std::size_t>(index.row()) < watch_.Alarms().size()) {
      emit recordChosen(watch_.Alarms()[static_cast<std::size_t>(index.row())].firstRecord);
    }
  });
  // This size stays when restoreGeometry finds no stored geometry and fails on the empty byte
  // array.
  resize(760, 320);
  restoreGeometry(WindowSettings().value(kGeometryKey).toByteArray());
}

void AlarmsWindow::closeEvent(QCloseEvent* event) {
  WindowSettings().setValue(kGeometryKey, saveGeometry());
  QWidget::closeEvent(event);
}

void AlarmsWindow::AcknowledgeSelected() {
  // Rows first: each acknowledgement resets the model and its selection.
  std::set<std::size_t> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
    rows.insert(static_cast<std::size_t>(index.row()));
  }
  for (const std::size_t row : rows) {
    watch_.Acknowledge(row);
  }
}

// The count button shows only what the watch reports, refreshed on each alarmsChanged and once at
// construction.
AlarmCountButton::AlarmCountButton(const AlarmWatch& watch, QWidget* parent)
    : QToolButton(parent), watch_(watch) {
  setObjectName(QStringLiteral("AlarmCount"));
  setAutoRaise(true);
  setToolTip(QStringLiteral("Unacknowledged alarms: click to open the Alarms window"));
  connect(&watch_, &AlarmWatch::alarmsChanged, this, [this] { Update(); });
  Update();
}

void AlarmCountButton::Update() {
  const int count = watch_.UnacknowledgedCount();
  // Zero gives "0 alarms", but the button is hidden then.
  setText(count == 1 ? QStringLiteral("1 alarm") : QStringLiteral("%1 alarms").arg(count));
  QPalette shown = palette();
  // Only the button text colour is changed, on a copy of the button's current palette.
  shown.setColor(QPalette::ButtonText,
                 LevelTextColour(watch_.WorstUnacknowledged(), QPalette().color(QPalette::ButtonText)));
  setPalette(shown);
  setVisible(count > 0);
}

}  // namespace vornel
