#include "ui/chart_window/chart_hover.hpp"

#include <qcustomplot.h>
#include <QFileInfo>
#include <QLabel>
#include <QToolTip>
#include <string>
#include <utility>

#include "ui/common/path_text.hpp"

namespace vornel {

ChartHover::ChartHover(const RecordStore& store, const TimeIndex& shown, std::string decimalSeparator)
    : store_(store), shown_(shown), decimalSeparator_(std::move(decimalSeparator)), label_(new QLabel) {
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void ChartHover::Show(QCustomPlot& plot, QPoint at, const ChartChoice& choice) {
  const std::optional<std::size_t> position = shown_.Nearest(plot.xAxis->pixelToCoord(at.x()));
  if (!position || !plot.axisRect()->rect().contains(at)) {
    label_->clear();
    QToolTip::hideText();
    return;
  }
  const std::int32_t record = shown_.Record(*position);
  QString text = QString::fromStdString(AxisValueText(shown_.X(*position), shown_.axis())) +
                 QStringLiteral("   #%1").arg(record);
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
