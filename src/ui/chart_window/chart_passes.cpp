/*
 * Keeps the passes over reception times, which come from the shown index when it is on reception
 * time and otherwise from a private reception index built from the store. The table model shows
 * the slice of passes the view overlaps. It works out each pass's stations and extremes only when
 * a row asks for them, and keeps the result. Changing, FindAll and Extend open a model reset that
 * only Show closes, so while the index or passes change, the views hold no row. On other axes,
 * ranges are moved to and from reception time through RangeOnAxis.
 */
#include "ui/chart_window/chart_passes.hpp"

#include <QAbstractTableModel>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "analysis/chart_plan.hpp"
#include "ui/common/path_text.hpp"

namespace vornel {

// The passes' rows: their stations and extremes worked out only for the
// rows on screen.
class PassTableModel : public QAbstractTableModel {
 public:
  // kColumns stays last, so it equals the number of real columns.
  enum Column { kNumber, kStart, kEnd, kDuration, kRecords, kHeardBy, kMinimum, kMaximum, kColumns };

  PassTableModel(const RecordStore& store, std::string decimalSeparator, QObject* parent)
      : QAbstractTableModel(parent), store_(store), decimalSeparator_(std::move(decimalSeparator)) {}

  // The passes or the index they were found in are about to change: the
  // views hold no row of them until Show.
  void BeginChange() {
    // changing_ keeps resets from nesting: FindAll calls Changing and Show calls BeginChange
    // again, yet beginResetModel runs once for each endResetModel.
    if (!changing_) {
      beginResetModel();
      changing_ = true;
    }
  }
  // Shows passes [first, end) of `passes`, found in `index`; `found` when
  // they were found anew, so what was worked out of them is gone.
  void Show(const TimeIndex& index, const std::vector<Pass>& passes,
            std::pair<std::size_t, std::size_t> shown, int channel, bool found) {
    BeginChange();
    // The cache is keyed by pass index, so a list found anew (FindAll or Extend) or another
    // channel makes every entry stale.
    if (found || channel != channel_) {
      details_.clear();
    }
    changing_ = false;
    index_ = &index;
    passes_ = &passes;
    shown_ = shown;
    channel_ = channel;
    endResetModel();
  }
  // A row is an offset into the shown slice: with shown_ {10, 15}, row 2 is pass 12.
  [[nodiscard]] std::size_t PassOfRow(int row) const { return shown_.first + static_cast<std::size_t>(row); }

  [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(shown_.second - shown_.first);
  }
  [[nodiscard]] int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : kColumns;
  }

  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
      return {};
    }
    const QString channel = FromUtf8(ChannelAt(channel_).name);
    switch (section) {
      case kNumber:
        return QStringLiteral("Pass");
      case kStart:
        return QStringLiteral("Start");
      case kEnd:
        return QStringLiteral("End");
      case kDuration:
        return QStringLiteral("Duration");
      case kRecords:
        return QStringLiteral("Records");
      case kHeardBy:
        return QStringLiteral("Heard by");
      case kMinimum:
        return QStringLiteral("Min ") + channel;
      case kMaximum:
        return QStringLiteral("Max ") + channel;
      default:
        return {};
    }
  }

  [[nodiscard]] QVariant data(const QModelIndex& cell, int role) const override {
    if (!cell.isValid() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole)) {
      return {};
    }
    // Start, End and Heard by are left-aligned text; every other column is a number and aligned
    // right.
    const bool number = cell.column() != kStart && cell.column() != kEnd && cell.column() != kHeardBy;
    if (role == Qt::TextAlignmentRole) {
      return QVariant::fromValue(
          Qt::Alignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
    }
    const std::size_t passIndex = PassOfRow(cell.row());
    const Pass& pass = (*passes_)[passIndex];
    switch (cell.column()) {
      case kNumber:
        return QString::number(passIndex + 1);
      case kStart:
        return QString::fromStdString(AxisValueText(pass.start, TimeAxis::Reception));
      case kEnd:
        return QString::fromStdString(AxisValueText(pass.finish, TimeAxis::Reception));
      case kDuration:
        return QString::fromStdString(DurationText(pass.Duration()));
      case kRecords:
        return QString::number(pass.Count());
      case kHeardBy:
        // The tooltip gives the full names, one to a line; the cell gives short names separated by
        // commas.
        return Stations(Details(passIndex), role == Qt::ToolTipRole);
      case kMinimum:
        return ValueText(Details(passIndex).minimum);
      case kMaximum:
        return ValueText(Details(passIndex).maximum);
      default:
        return {};
    }
  }

 private:
  // The cache is filled on first request, so DetailsOfPass runs only for rows that get drawn. The
  // reference returned stays valid because unordered_map does not move elements on rehash, and the
  // cache is cleared only inside a reset.
  const PassDetails& Details(std::size_t pass) const {
    auto found = details_.find(pass);
    if (found == details_.end()) {
      found = details_.emplace(pass, DetailsOfPass(store_, *index_, (*passes_)[pass], channel_)).first;
    }
    return found->second;
  }
  // A log by its file name, a link by its host and port; whole paths in full.
  QString Stations(const PassDetails& details, bool full) const {
    QStringList names;
    for (const SourceId id : details.heardBy) {
      const SourceInfo& source = store_.SourceOf(id);
      const QString name = ShownPath(source.name);
      names << (full || source.kind != SourceInfo::Kind::File ? name : QFileInfo(name).fileName());
    }
    return names.join(full ? QStringLiteral("\n") : QStringLiteral(", "));
  }
  QString ValueText(double value) const {
    return QString::fromStdString(ValueFieldText(channel_, value, decimalSeparator_)) +
           (ChannelAt(channel_).unit.empty() ? QString()
                                             : QStringLiteral(" ") + FromUtf8(ChannelAt(channel_).unit));
  }

  const RecordStore& store_;
  std::string decimalSeparator_;
  const TimeIndex* index_ = nullptr;
  const std::vector<Pass>* passes_ = nullptr;
  std::pair<std::size_t, std::size_t> shown_{0, 0};
  // Channel used for the min and max columns until the first Show replaces it.
  int channel_ = 3;
  bool changing_ = false;
  mutable std::unordered_map<std::size_t, PassDetails> details_;
};

ChartPassesTab::ChartPassesTab(const RecordStore& store, const TimeIndex& shown, std::string decimalSeparator)
    : store_(store),
      shown_(shown),
      model_(new PassTableModel(store, std::move(decimalSeparator), this)),
      view_(new QTableView) {
  view_->setModel(model_);
  view_->verticalHeader()->setVisible(false);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->setToolTip(
      QStringLiteral("Double click: zoom to the pass. Page Up, Page Down: the pass before, after"));
  // A double click turns the row into a pass index through the model's current slice.
  connect(view_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& cell) { emit PassChosen(model_->PassOfRow(cell.row())); });
}

ChartPassesTab::~ChartPassesTab() = default;

const TimeIndex& ChartPassesTab::ReceptionIndex() const {
  // When reception time is shown, the shown index already holds the reception times, and
  // reception_ stays empty.
  return shown_.axis() == TimeAxis::Reception ? shown_ : reception_;
}

// The table is told before the index or the passes change and shown again
// in the same step, so no view can ask for a pass that is gone.
void ChartPassesTab::Changing() { model_->BeginChange(); }

void ChartPassesTab::FindAll(double gapMillis) {
  Changing();
  // The reception index is rebuilt from the whole store only when another axis is shown; otherwise
  // it is cleared and left unused.
  reception_ = TimeIndex();
  if (shown_.axis() != TimeAxis::Reception) {
    reception_.CatchUp(store_);
  }
  // The whole pass list is found again from the reception times, using the current gap.
  passes_ = FindPasses(ReceptionIndex().Xs(), gapMillis);
  found_ = true;
}

void ChartPassesTab::Extend(std::int32_t first, std::int32_t last, double gapMillis) {
  Changing();
  if (shown_.axis() != TimeAxis::Reception) {
    reception_.Append(store_, first, last);
  }
  // ExtendPasses gets the position where the reception index last changed, along with the times
  // and the gap.
  ExtendPasses(passes_, ReceptionIndex().Xs(), gapMillis, ReceptionIndex().ChangedFrom());
  found_ = true;
}

// On other axes than reception time, the passes of the records at the
// view's ends.
void ChartPassesTab::Show(AxisRange view, int channel) {
  // The view is moved onto reception time. When the shown index is empty the view is used as it
  // is, and when nothing maps, the inverted range {1, 0} is used.
  if (shown_.axis() != TimeAxis::Reception && !shown_.empty()) {
    // Nothing shown: an empty range.
    view = RangeOnAxis(store_, shown_, view.first, view.second, TimeAxis::Reception)
               .value_or(AxisRange{1.0, 0.0});
  }
  model_->Show(ReceptionIndex(), passes_, PassesBetween(passes_, view.first, view.second), channel, found_);
  // found_ is cleared only after the model has dropped its cache for the new list.
  found_ = false;
}

std::optional<std::size_t> ChartPassesTab::PassAt(std::size_t position) const {
  // Takes the first pass whose end is past position, so the passes are taken to be in order: with
  // passes [0,5) and [5,9), position 5 gives pass 1, and position 9 gives none.
  const auto found = std::partition_point(passes_.begin(), passes_.end(),
                                          [&](const Pass& pass) { return pass.end <= position; });
  return found == passes_.end() ? std::nullopt : std::optional<std::size_t>(found - passes_.begin());
}

std::optional<std::size_t> ChartPassesTab::PassOf(std::int32_t record) const {
  const std::optional<std::size_t> position = ReceptionIndex().PositionOf(store_, record);
  return position ? PassAt(*position) : std::nullopt;
}

std::optional<std::size_t> ChartPassesTab::PassShown(AxisRange view) const {
  // The view's middle: a view from 100 to 300 looks at 200.
  const double middle = (view.first + view.second) / 2;
  if (shown_.axis() == TimeAxis::Reception) {
    return PassAtOrAfter(passes_, middle);
  }
  // Off reception time, the nearest shown record is found and its pass is looked up through the
  // reception index.
  const std::optional<std::size_t> position = shown_.Nearest(middle);
  return position ? PassOf(shown_.Record(*position)) : std::nullopt;
}

std::optional<AxisRange> ChartPassesTab::RangeOf(std::size_t pass) const {
  if (pass >= passes_.size()) {
    return std::nullopt;
  }
  const Pass& shown = passes_[pass];
  if (shown_.axis() == TimeAxis::Reception) {
    return AxisRange{shown.start, shown.finish};
  }
  return RangeOnAxis(store_, ReceptionIndex(), shown.start, shown.finish, shown_.axis());
}

std::int32_t ChartPassesTab::FirstRecordOf(std::size_t pass) const {
  return pass < passes_.size() ? ReceptionIndex().Record(passes_[pass].begin) : 0;
}

std::optional<double> ChartPassesTab::NewestStart() const {
  if (passes_.empty()) {
    return std::nullopt;
  }
  // The newest pass's first record gives its start, turned into a value on the shown axis.
  return AxisValue(store_, ReceptionIndex().Record(passes_.back().begin), shown_.axis());
}

}  // namespace vornel
