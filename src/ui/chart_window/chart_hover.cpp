#include "ui/chart_window/chart_hover.hpp"

#include <qcustomplot.h>
#include <QFileInfo>
#include <QLabel>
#include <QToolTip>
#include <cmath>
#include <string>
#include <utility>

#include "analysis/passes.hpp"
#include "ui/common/path_text.hpp"

namespace vornel {

ChartHover::ChartHover(const RecordStore& store, const TimeIndex& shown, std::string decimalSeparator)
    : store_(store), shown_(shown), decimalSeparator_(std::move(decimalSeparator)), label_(new QLabel) {
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long readout never widens the window past the screen: the line shows
  // what fits, the tooltip at the pointer all of it.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_->setMinimumWidth(0);
}

void ChartHover::Clear() {
  label_->clear();
  label_->setToolTip(QString());
  QToolTip::hideText();
}

// Where the pointer lies in a gap (or beyond the records) on a time axis:
// "nearest record 15 min earlier   "; else nothing.
QString ChartHover::GapText(const QCustomPlot& plot, double pointer, std::size_t position,
                            double gapMillis) const {
  if (shown_.axis() == TimeAxis::RecordNumber) {
    return {};
  }
  const double x = shown_.X(position);
  const double distance = pointer - x;
  const double pixel = std::abs(plot.xAxis->pixelToCoord(1) - plot.xAxis->pixelToCoord(0));
  if (std::abs(distance) < 2 * pixel) {
    return {};
  }
  const bool after = distance > 0;
  const bool inGap = after ? position + 1 >= shown_.size() || shown_.X(position + 1) - x > gapMillis
                           : position == 0 || x - shown_.X(position - 1) > gapMillis;
  if (!inGap) {
    return {};
  }
  return QStringLiteral("nearest record %1 %2   ")
      .arg(QString::fromStdString(DistanceText(distance)),
           after ? QStringLiteral("earlier") : QStringLiteral("later"));
}

void ChartHover::Show(QCustomPlot& plot, QPoint at, const ChartChoice& choice) {
  const double pointer = plot.xAxis->pixelToCoord(at.x());
  const std::optional<std::size_t> position = shown_.Nearest(pointer);
  if (!position || !plot.axisRect()->rect().contains(at)) {
    Clear();
    return;
  }
  const std::int32_t record = shown_.Record(*position);
  // On the record-number axis the axis value is the record number: said once.
  QString text = GapText(plot, pointer, *position, choice.gapMillis) +
                 (shown_.axis() == TimeAxis::RecordNumber
                      ? QStringLiteral("#%1").arg(record)
                      : QString::fromStdString(AxisValueText(shown_.X(*position), shown_.axis())) +
                            QStringLiteral("   #%1").arg(record));
  for (const int channel : ShownChannels(choice)) {
    const Channel& info = ChannelAt(channel);
    const double value = ValueAt(shown_, *position, channel);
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
  label_->setText(text);
  label_->setToolTip(fullNames.join(QLatin1Char('\n')));
  // The same at the pointer, a line each.
  QToolTip::showText(plot.mapToGlobal(at), text.split(QStringLiteral("   ")).join(QLatin1Char('\n')), &plot);
}

}  // namespace vornel
