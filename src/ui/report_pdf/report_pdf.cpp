#include "ui/report_pdf/report_pdf.hpp"

#include <qcustomplot.h>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>

#include <vornel_version.hpp>  // generated: the version
#include "analysis/chart_plan.hpp"
#include "common/atomic_file.hpp"
#include "common/output_guard.hpp"
#include "ui/chart_window/chart_look.hpp"
#include "ui/chart_window/plan_drawing.hpp"
#include "ui/common/path_text.hpp"
#include "ui/report_pdf/report_page.hpp"

namespace vornel {
namespace {

// Device pixels per inch: a plot of the page's width has about the pixels
// of the chart window, so it is thinned as on screen.
constexpr int kResolution = 96;
constexpr double kMarginMillimetres = 15.0;
// A channel plot's height, as shares of a page's.
constexpr double kLeastPlotShare = 0.5;
constexpr double kMostPlotShare = 0.7;
// The document's creator: the program, a blank, its version.
constexpr std::string_view kCreator = "vornel ";
// Qt's PDF writer puts the document information first.
constexpr std::size_t kInformationBytes = 4096;

QString Text(const std::string& text) { return FromUtf8(text); }

// A channel's plot over the report's period, drawn by the chart window's
// plotting code from its plan, as vectors onto the page.
class ChannelPlotter {
 public:
  ChannelPlotter(const TimeIndex& index, const Report& report) : index_(index), report_(report) {
    ArrangeLegendBelow(plot_);
    ticker_ = UseUtcTicker(plot_);
    plot_.xAxis->setLabel(AxisTitle(TimeAxis::Reception));
  }

  void Draw(int channel, QCPPainter& painter, const QRectF& room) {
    plot_.clearGraphs();
    plot_.clearItems();
    const auto width = static_cast<int>(room.width());
    const auto height = static_cast<int>(room.height());
    plot_.resize(width, height);
    auto [first, last] = std::pair(report_.first, report_.last);
    if (!(last > first)) {  // one record: a minute either side
      first -= kMillisPerMinute;
      last += kMillisPerMinute;
    }
    plot_.xAxis->setRange(first, last);
    // The value axis's room is known only once laid out: a first guess.
    const int pixels = std::max(1, width - 90);
    ticker_->SetPixels(pixels);
    ChartChoice choice;
    choice.shown[static_cast<std::size_t>(channel)] = true;
    choice.gapMillis = report_.request.gapMillis;
    const ChartPlan plan = PlanChart(index_, choice, report_.request.limits, {first, last, pixels});
    DrawPlan(plot_, plan, report_.request.limits, {TraceStyle::Lines, channel, true},
             [this](std::size_t group) { return group == 0 ? plot_.yAxis : plot_.yAxis2; });
    painter.save();
    painter.setMode(QCPPainter::pmVectorized);
    painter.translate(room.topLeft());
    plot_.toPainter(&painter, width, height);
    painter.restore();
  }

 private:
  const TimeIndex& index_;
  const Report& report_;
  QCustomPlot plot_;
  UtcTicker* ticker_ = nullptr;
};

void FirstPage(PageWriter& page, const Report& report, const ReportPaper& paper) {
  page.Title(QStringLiteral("VORNEL telemetry report"));
  page.Field(QStringLiteral("Period"), Text(PeriodText(report)));
  page.Field(QStringLiteral("Records"), Text(RecordsText(report)));
  page.Field(QStringLiteral("Passes"), Text(PassCountText(report, paper.decimalSeparator)));
  page.Heading(QStringLiteral("Stations"));
  page.Table(StationTable(report));
  page.Heading(QStringLiteral("Passes"));
  page.Table(PassTable(report));
  const std::string more = MorePassesText(report);
  if (!more.empty()) {
    page.Paragraph(Text(more));
  }
  page.Heading(QStringLiteral("Statistics"));
  page.Table(StatisticsTable(report, paper.decimalSeparator));
  page.Heading(QStringLiteral("Limits"));
  page.Paragraph(Text(LimitsSourceText(report)));
  page.Table(LimitsSectionTable(report, paper.decimalSeparator));
  page.Heading(QStringLiteral("Alarms"));
  const std::string none = NoAlarmsText(report);
  if (none.empty()) {
    page.Table(AlarmSummaryTable(report));
    page.Paragraph(QString());
    page.Table(AlarmTable(report, paper.decimalSeparator));
  } else {
    page.Paragraph(Text(none));
  }
}

// A channel's page: its plot over at least half the page, as much more as
// the tables below leave free, then its statistics, its passes' minimum and
// maximum and its alarms.
void ChannelPage(PageWriter& page, ChannelPlotter& plotter, const RecordStore& store, const TimeIndex& index,
                 const Report& report, int channel, const ReportPaper& paper) {
  page.NewPage();
  page.Heading(Text(ChannelTitle(channel)));
  const ReportTable statistics = StatisticsTable(report, paper.decimalSeparator, channel);
  const ReportTable passes = ChannelPassTable(report, store, index, channel, paper.decimalSeparator);
  const ReportTable alarms = AlarmTable(report, paper.decimalSeparator, channel);
  const double tables = page.SectionHeight(statistics) + page.SectionHeight(passes) +
                        (alarms.rows.empty() ? 0.0 : page.SectionHeight(alarms));
  const double plot = std::clamp(page.Remaining() - tables, page.PageHeight() * kLeastPlotShare,
                                 page.PageHeight() * kMostPlotShare);
  plotter.Draw(channel, page.Painter(), page.Take(plot));
  page.Heading(QStringLiteral("Statistics"));
  page.Table(statistics);
  page.Heading(QStringLiteral("Passes"));
  page.Table(passes);
  const std::string more = MorePassesText(report);
  if (!more.empty()) {
    page.Paragraph(Text(more));
  }
  if (!alarms.rows.empty()) {
    page.Heading(QStringLiteral("Alarms"));
    page.Table(alarms);
  }
}

}  // namespace

QByteArray ReportPdf(const RecordStore& store, const TimeIndex& index, const Report& report,
                     const ReportPaper& paper) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                    QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                    QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("VORNEL telemetry report"));
    writer.setCreator(Text(std::string(kCreator) + VORNEL_VERSION_TEXT));
    const QString footer = QStringLiteral("vornel %1, made %2")
                               .arg(QStringLiteral(VORNEL_VERSION_TEXT),
                                    Text(AxisValueText(paper.madeAtMillis, TimeAxis::Reception)));
    PageWriter page(writer, footer);
    // One table font on every page: the widest table's decides.
    std::vector<ReportTable> tables = {StationTable(report),
                                       PassTable(report),
                                       StatisticsTable(report, paper.decimalSeparator),
                                       LimitsSectionTable(report, paper.decimalSeparator),
                                       AlarmSummaryTable(report),
                                       AlarmTable(report, paper.decimalSeparator)};
    for (const ChannelSummary& summary : report.channels) {
      tables.push_back(ChannelPassTable(report, store, index, summary.channel, paper.decimalSeparator));
    }
    page.FitTables(tables);
    FirstPage(page, report, paper);
    ChannelPlotter plotter(index, report);
    for (const ChannelSummary& summary : report.channels) {
      ChannelPage(page, plotter, store, index, report, summary.channel, paper);
    }
  }
  return bytes;
}

std::string WriteReportPdf(const std::string& path, const RecordStore& store, const TimeIndex& index,
                           const Report& report, const ReportPaper& paper) {
  const QByteArray bytes = ReportPdf(store, index, report, paper);
  return WriteFileAtomically(path,
                             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool IsReportPdfFile(const std::string& path) {
  const std::string head = FileHead(path, kInformationBytes);
  if (!head.starts_with("%PDF-")) {
    return false;
  }
  // A text string is PDFDocEncoding, or UTF-16BE behind its byte order mark
  // (as Qt writes it); the creator holds no character that needs escaping.
  std::string utf16 = "\xFE\xFF";
  for (const char c : kCreator) {
    utf16 += '\0';
    utf16 += c;
  }
  const std::string key = "/Creator (";
  return head.find(key + utf16) != std::string::npos ||
         head.find(key + std::string(kCreator)) != std::string::npos;
}

}  // namespace vornel
