#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include "ui/record_chart/ms_chart.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

// Where the scroll bar draws its thumb, and its groove.
struct ScrollBarParts {
  QRect thumb;
  QRect groove;
};
ScrollBarParts PartsOf(const QScrollBar& bar) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  QStyle& style = *bar.style();
  return {style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar),
          style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar)};
}

// `count` beacons from the link into the store as one batch, as TncLink
// hands them over.
void AppendLinkBatch(RecordStore& store, int count) {
  RecordBatch batch(SourceInfo{SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
  const BeaconData data = MakeBeaconData({});
  for (int k = 0; k < count; ++k) {
    batch.AppendBeacon(data.data(), StampInForce(ReceptionStamp::FromText("2026-12-12 11:00:00"), k));
  }
  store.Append(std::move(batch));
}

// Records that reach the store from another source than the open command,
// as a live link delivers them.
class StoreAppendTest : public QObject {
  Q_OBJECT

 private slots:
  void appendedRecordsKeepTheUsersView_data() {
    QTest::addColumn<int>("positionBefore");  // of 5 records
    QTest::addColumn<bool>("asBatch");
    QTest::addColumn<int>("positionAfter");  // of 7
    QTest::newRow("inside, one by one") << 2 << false << 2;
    QTest::newRow("inside, as a batch") << 2 << true << 2;
    QTest::newRow("on the last record, one by one") << 5 << false << 7;
    QTest::newRow("on the last record, as a batch") << 5 << true << 7;
  }
  void appendedRecordsKeepTheUsersView() {
    QFETCH(int, positionBefore);
    QFETCH(bool, asBatch);
    QFETCH(int, positionAfter);
    TestWindow window;
    Form1& form = *window.form;
    window.Open(window.Log("a.kss", CountingLog(5)));
    QTest::mouseClick(form.Option1(1), Qt::LeftButton);
    form.HScroll1()->setValue(positionBefore);

    // Two beacons from the link, channel 1 bytes 200 and 201.
    const SourceInfo link{SourceInfo::Kind::LiveLink, "127.0.0.1:8001"};
    std::vector<std::pair<BeaconData, ReceptionStamp>> received;
    for (int k = 1; k <= 2; ++k) {
      BeaconFields fields;
      fields.channels = {1, static_cast<std::uint8_t>(199 + k), 127, 8, 4, 100, 0, 80};
      received.emplace_back(MakeBeaconData(fields),
                            ReceptionStamp::FromText("2026-12-12 11:00:0" + std::to_string(k)));
    }
    if (asBatch) {
      RecordBatch batch(link);
      for (std::size_t k = 0; k < received.size(); ++k) {
        batch.AppendBeacon(received[k].first.data(), StampInForce(received[k].second, k));
      }
      window.store.Append(std::move(batch));
    } else {
      window.store.BeginSource(link);
      for (const auto& [data, stamp] : received) {
        window.store.Append(data, stamp);
      }
    }

    // The user's channel stays selected and drawn.
    QCOMPARE(form.SelectedChannel(), 1);
    QVERIFY(form.Option1(1)->isChecked());
    QVERIFY(!form.Option1(3)->isChecked());
    QCOMPARE(form.Frame1()->title(), QString("Batt Voltage (V)"));
    // The navigator reaches the new records; it moves only from the last one.
    QCOMPARE(form.HScroll1()->value(), positionAfter);
    QCOMPARE(form.Text2()->text(), QString("#%1 / 7").arg(positionAfter));
    const QString shownTime = positionAfter == 7 ? "2026-12-12 11:00:02" : "2026-12-12 10:01:00";
    QCOMPARE(form.Label6()->text(), shownTime);
    QCOMPARE(form.Text1(1)->text(), Q(ValueFieldText(1, form.Store().Value(positionAfter, 1), ".")));
    // The chart grows by the new records.
    const MSChart& chart = *form.MSChart1();
    QCOMPARE(chart.RowCount(), 7);
    QCOMPARE(chart.Data(1), form.Store().Value(1, 1));
    QCOMPARE(chart.Data(7), ChannelValue(1, 201));
    QCOMPARE(chart.RowLabel(7), QString("11:00:02"));
    QCOMPARE(form.Text3().LineCount(), std::size_t{7});
  }

  // The navigator's own range and value follow every batch from the link,
  // its thumb shows the place, seen as the thumb, and a click on the groove
  // beside it steps one record.
  void navigatorFollowsLiveBatches_data() {
    QTest::addColumn<int>("moveTo");  // after the first batch; 0: stays on the last record
    QTest::addColumn<int>("positionAfter");
    QTest::newRow("on the last record") << 0 << 40;
    QTest::newRow("on the first record") << 1 << 1;
    QTest::newRow("inside") << 7 << 7;
  }
  void navigatorFollowsLiveBatches() {
    QFETCH(int, moveTo);
    QFETCH(int, positionAfter);
    TestWindow window;
    QVERIFY(window.exposed);
    Form1& form = *window.form;
    QScrollBar& bar = *form.HScroll1();
    AppendLinkBatch(window.store, 20);
    QCOMPARE(bar.minimum(), 1);
    QCOMPARE(bar.maximum(), 20);
    QCOMPARE(bar.value(), 20);
    QCOMPARE(bar.pageStep(), 1);
    QCOMPARE(bar.singleStep(), 1);
    if (moveTo > 0) {
      bar.setValue(moveTo);
    }
    AppendLinkBatch(window.store, 20);
    QCOMPARE(bar.maximum(), 40);
    QCOMPARE(bar.value(), positionAfter);
    QCOMPARE(bar.sliderPosition(), positionAfter);
    QCOMPARE(form.Text2()->text(), QString("#%1 / 40").arg(positionAfter));

    // The thumb stands where the value says: at the groove's right end on
    // the last record, at its left end on the first.
    const ScrollBarParts parts = PartsOf(bar);
    if (positionAfter == 40) {
      QCOMPARE(parts.thumb.right(), parts.groove.right());
    } else if (positionAfter == 1) {
      QCOMPARE(parts.thumb.left(), parts.groove.left());
    } else {
      QVERIFY(parts.thumb.left() > parts.groove.left() && parts.thumb.right() < parts.groove.right());
    }
    // And it is seen there: drawn darker than the groove around it.
    const QImage shown = bar.grab().toImage();
    double thumbLightness = 0;
    double grooveLightness = 0;
    int thumbPixels = 0;
    int groovePixels = 0;
    for (int y = parts.groove.top(); y <= parts.groove.bottom(); ++y) {
      for (int x = parts.groove.left(); x <= parts.groove.right(); ++x) {
        const int lightness = shown.pixelColor(x, y).lightness();
        if (parts.thumb.contains(x, y)) {
          thumbLightness += lightness;
          ++thumbPixels;
        } else {
          grooveLightness += lightness;
          ++groovePixels;
        }
      }
    }
    QVERIFY(thumbPixels > 0 && groovePixels > 0);
    QVERIFY2(thumbLightness / thumbPixels + 20 < grooveLightness / groovePixels,
             qPrintable(QString("thumb %1, groove %2")
                            .arg(thumbLightness / thumbPixels)
                            .arg(grooveLightness / groovePixels)));
    // The groove left of the thumb is a page back: one record.
    if (parts.thumb.left() > parts.groove.left()) {
      QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(parts.groove.left() + 1, parts.groove.center().y()));
      QTest::mouseRelease(&bar, Qt::LeftButton, {},
                          QPoint(parts.groove.left() + 1, parts.groove.center().y()));
      QCOMPARE(bar.value(), positionAfter - 1);
      QCOMPARE(form.Text2()->text(), QString("#%1 / 40").arg(positionAfter - 1));
    }
  }

  // The next open command starts over from the opened files.
  void openAfterAppendedRecords() {
    TestWindow window;
    Form1& form = *window.form;
    window.store.BeginSource({SourceInfo::Kind::LiveLink, "127.0.0.1:8001"});
    window.store.Append(MakeBeaconData({}), ReceptionStamp::FromText("2026-12-12 11:00:01"));
    QCOMPARE(form.Text2()->text(), QString("#1 / 1"));
    window.Open(window.Log("a.kss", CountingLog(3)));
    QCOMPARE(form.Store().RecordCount(), 3);
    QCOMPARE(form.Text2()->text(), QString("#1 / 3"));
    QCOMPARE(form.Label6()->text(), QString("2026-12-12 10:00:00"));
    QCOMPARE(form.MSChart1()->RowCount(), 3);
  }
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(StoreAppend, vornel::testing::StoreAppendTest)

#include "store_append_test.moc"
