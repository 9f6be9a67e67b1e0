#include "ui/chart_window/chart_window.hpp"

#include <QAbstractTableModel>
#include <QFileInfo>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <unordered_map>

#include "ui/common/path_text.hpp"

// The passes: found over every timed record when the store or the gap
// changes, grown with appends; the table lists those the view shares time
// with, their stations and extremes worked out only for the rows on screen.
namespace vornel {

class PassTableModel : public QAbstractTableModel {
 public:
  enum Column { kNumber, kStart, kEnd, kDuration, kRecords, kHeardBy, kMinimum, kMaximum, kColumns };

  PassTableModel(const RecordStore& store, std::string decimalSeparator, QObject* parent)
      : QAbstractTableModel(parent), store_(store), decimalSeparator_(std::move(decimalSeparator)) {}

  // The passes or the index they were found in are about to change: the
  // views hold no row of them until Show.
  void BeginChange() {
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
  int channel_ = 3;
  bool changing_ = false;
  mutable std::unordered_map<std::size_t, PassDetails> details_;
};

void ChartWindow::BuildPassTable() {
  passModel_ = new PassTableModel(store_, decimalSeparator_, this);
  passTable_ = new QTableView;
  passTable_->setModel(passModel_);
  passTable_->verticalHeader()->setVisible(false);
  passTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  passTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  passTable_->horizontalHeader()->setStretchLastSection(true);
  passTable_->setToolTip(
      QStringLiteral("Double click: zoom to the pass. Page Up, Page Down: the pass before, after"));
  connect(passTable_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& cell) { ShowPass(passModel_->PassOfRow(cell.row())); });
}

const TimeIndex& ChartWindow::ReceptionIndex() const {
  return index_.axis() == TimeAxis::Reception ? index_ : reception_;
}

// The passes' table is told before the index or the passes change and
// shown again in the same step, so no view can ask for a pass that is gone.
void ChartWindow::PassesChanging() { passModel_->BeginChange(); }

void ChartWindow::FindAllPasses() {
  PassesChanging();
  if (index_.axis() != TimeAxis::Reception) {
    reception_ = TimeIndex();
    reception_.CatchUp(store_);
  } else {
    reception_ = TimeIndex();
  }
  passes_ = FindPasses(ReceptionIndex().Xs(), choice_.gapMillis);
  passesFound_ = true;
  ShowPasses();
}

void ChartWindow::ExtendAllPasses(std::int32_t first, std::int32_t last) {
  PassesChanging();
  if (index_.axis() != TimeAxis::Reception) {
    reception_.Append(store_, first, last);
  }
  ExtendPasses(passes_, ReceptionIndex().Xs(), choice_.gapMillis, ReceptionIndex().ChangedFrom());
  passesFound_ = true;
  ShowPasses();
}

// The passes the view shares time with; on other axes those of the records
// at its ends.
void ChartWindow::ShowPasses() {
  auto [first, last] = VisibleRange();
  if (index_.axis() != TimeAxis::Reception && !index_.empty()) {
    const std::size_t begin = index_.LowerBound(first);
    const std::size_t end = index_.UpperBound(last);
    // Nothing shown: an empty range.
    double from = 1.0;
    double to = 0.0;
    if (begin < end) {
      const std::optional<double> a = AxisValue(store_, index_.Record(begin), TimeAxis::Reception);
      const std::optional<double> b = AxisValue(store_, index_.Record(end - 1), TimeAxis::Reception);
      if (a.has_value() && b.has_value()) {
        from = std::min(a.value(), b.value());
        to = std::max(a.value(), b.value());
      }
    }
    first = from;
    last = to;
  }
  passModel_->Show(ReceptionIndex(), passes_, PassesBetween(passes_, first, last), picked_, passesFound_);
  passesFound_ = false;
}

std::optional<std::size_t> ChartWindow::PassShown() const {
  const auto [first, last] = VisibleRange();
  const double middle = (first + last) / 2;
  if (index_.axis() == TimeAxis::Reception) {
    return PassAtOrAfter(passes_, middle);
  }
  const std::optional<std::size_t> position = index_.Nearest(middle);
  if (!position) {
    return std::nullopt;
  }
  const std::optional<std::size_t> at = ReceptionIndex().PositionOf(store_, index_.Record(*position));
  if (!at) {
    return std::nullopt;
  }
  const auto found =
      std::partition_point(passes_.begin(), passes_.end(), [&](const Pass& pass) { return pass.end <= *at; });
  return found == passes_.end() ? std::nullopt : std::optional<std::size_t>(found - passes_.begin());
}

void ChartWindow::ShowPass(std::size_t index) {
  if (index >= passes_.size()) {
    return;
  }
  const Pass& pass = passes_[index];
  std::pair<double, double> range{pass.start, pass.finish};
  if (index_.axis() != TimeAxis::Reception) {
    const std::optional<std::pair<double, double>> onAxis =
        RangeOnAxis(ReceptionIndex(), pass.start, pass.finish);
    if (!onAxis) {
      return;
    }
    range = *onAxis;
  }
  // A margin on each side, so the pass's ends are not on the axes.
  const double margin = range.second > range.first
                            ? (range.second - range.first) * 0.05
                            : (index_.axis() == TimeAxis::RecordNumber ? 1.0 : kMillisPerMinute / 2);
  SetVisibleRange(range.first - margin, range.second + margin);
}

void ChartWindow::StepPass(int step) {
  if (passes_.empty()) {
    return;
  }
  const auto [first, last] = VisibleRange();
  // From the whole view, the first pass or the last.
  if (!index_.empty() && first <= index_.X(0) && last >= index_.X(index_.size() - 1)) {
    ShowPass(step > 0 ? 0 : passes_.size() - 1);
    return;
  }
  const std::optional<std::size_t> shown = PassShown();
  std::size_t target = shown.value_or(passes_.size() - 1);
  if (shown && index_.axis() == TimeAxis::Reception) {
    const Pass& pass = passes_[*shown];
    // A pass only partly in view, or the gap before one: that pass first.
    const bool whole = pass.start >= first && pass.finish <= last;
    if (!whole &&
        ((step > 0 && pass.start > (first + last) / 2) || (step < 0 && pass.start <= (first + last) / 2))) {
      step = 0;
    }
  }
  const auto next = static_cast<std::int64_t>(target) + step;
  target = static_cast<std::size_t>(
      std::clamp<std::int64_t>(next, 0, static_cast<std::int64_t>(passes_.size()) - 1));
  ShowPass(target);
}

}  // namespace vornel
