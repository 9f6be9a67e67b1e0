#include "ui/record_chart/chart_frame.hpp"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QStyle>
#include <cmath>

#include "ui/common/classic_look.hpp"
#include "ui/common/form_look.hpp"
#include "ui/record_chart/chart_series.hpp"
#include "ui/record_chart/ms_chart.hpp"

namespace vornel {
namespace {

// Up to this many rows the chart labels its categories itself.
constexpr int kAutoScaleRows = 40;

}  // namespace

ChartFrame::ChartFrame(QWidget* client, const std::string& decimalSeparator) : QObject(client) {
  const QFont regular = ClassicFont(kFormFace, kFormPoints);
  Frame1 = new QGroupBox(client);
  Frame1->setGeometry(TwipsRect(120, 1800, 10095, 4095));
  StyleControl(Frame1, ClassicFont(kFormFace, 9.75, true), kFormBlack, kFormBackground);

  MSChart1 = new MSChart(Frame1);
  MSChart1->setGeometry(TwipsRect(120, 240, 9855, 3735));
  MSChart1->setFont(regular);
  MSChart1->setToolTip(QStringLiteral("graphical value"));
  MSChart1->SetDecimalSeparator(decimalSeparator);

  Check1 = new QCheckBox(QStringLiteral("B"), Frame1);
  Check1->setGeometry(TwipsRect(9600, 3720, 375, 255));
  StyleControl(Check1, regular, kFormBlack, kFormBackground);
  Check1->setAutoFillBackground(true);
  Check1->setChecked(true);
  Check1->setToolTip(QStringLiteral("bars or a line"));
  // Wider to the left where the box and its caption need it: the caption
  // whole, the box still flush with the chart's right edge.
  const int needed = Check1->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                     Check1->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) +
                     QFontMetrics(Check1->font()).horizontalAdvance(Check1->text()) + 4;
  if (needed > Check1->width()) {
    Check1->setGeometry(Check1->geometry().adjusted(Check1->width() - needed, 0, 0, 0));
  }
  Check1->raise();
  MSChart1->SetLabelsKeepClear(Check1->geometry().translated(-MSChart1->pos()));
}

void ChartFrame::Draw(const RecordRuns& records, int rows, int channel) {
  MSChart& chart = *MSChart1;
  if (Check1->isChecked()) {
    chart.SetChartType(MSChart::kBar2d);
    chart.SetSeriesDrawingAttribute(1, 1.0F);
  } else {
    chart.SetChartType(MSChart::kLine2d);
    chart.SetSeriesDrawingAttribute(1, 30.0F);
  }
  chart.SetRowCount(rows);
  const int shown = chart.RowCount();
  if (shown > kAutoScaleRows) {
    chart.SetCategoryScaleAuto(false);
    // Nearest whole number, a half to the even neighbour.
    const int divisions = static_cast<int>(std::nearbyint(static_cast<double>(shown) / kAutoScaleRows));
    chart.SetDivisionsPerLabel(divisions);
    chart.SetDivisionsPerTick(divisions);
  } else {
    chart.SetCategoryScaleAuto(true);
  }
  // Every row reads its value and its label (characters 12 to 19 of the
  // reception time) from the stored record when it is drawn.
  chart.SetSeries(ChartSeries(records, channel));
}

}  // namespace vornel
