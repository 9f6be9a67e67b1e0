/*
 * Builds and fills the beacon readout. Each channel gets an option button, a read-only value field
 * and, when it has a unit, a unit label, all placed in twips on a grid; three labels show the
 * route, the OBC time and the reception time. Construction fits each field's font to the widest
 * text its channel can produce, so later updates need no refitting. ShowRecord reads the record at
 * a position (counted from 1), writes every field, colours values that fall outside their limits,
 * and empties the view for a position without a record. Select marks one channel with a light
 * yellow field and switches the other options off.
 */
#include "ui/main_window/record_view.hpp"

#include <QDateTime>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>

#include "ui/common/classic_look.hpp"
#include "ui/common/form_look.hpp"
#include "ui/common/limit_colours.hpp"
#include "ui/common/path_text.hpp"

namespace vornel {
namespace {

const QColor kDarkBlue(0, 0, 192);
const QColor kWhite(255, 255, 255);
const QColor kLightYellow(255, 255, 192);

// Where each channel's option button stands in the grid of the "Beacon"
// frame, in twips; the value field and unit label follow it to the right.
struct GridCell {
  int x;
  int y;
};
// One cell per channel, in channel order; the comment on each row names its channel.
constexpr std::array<GridCell, kChannelCount> kGrid{{
    {120, 240},     // 0 SU Mode
    {120, 840},     // 1 Batt Voltage
    {6840, 840},    // 2 Batt Current
    {120, 600},     // 3 3V3 Bus Current
    {3480, 600},    // 4 5V Bus Current
    {6840, 600},    // 5 TRX Temperature
    {11760, 8160},  // 6 NULL: outside the visible area
    {3480, 840},    // 7 Battery Temperature
}};
// Both offsets are measured from the option button's x: channel 2, at x 6840, gets its field at
// 8760 and its unit label at 9600.
constexpr int kValueFieldOffset = 1920;
constexpr int kUnitLabelOffset = 2760;

void SetFieldBackground(QLineEdit* field, const QColor& colour) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, colour);
  field->setPalette(palette);
}

// The widest text a channel's value field can get, over every raw byte.
QString WidestValueText(int channel, const std::string& decimalSeparator, const QFont& font) {
  const QFontMetrics metrics(font);
  QString widest;
  // Every raw byte from 0 to 255 is tried, because the widest text depends on the channel's
  // conversion and on the locale's decimal separator; on a tie the earlier text is kept.
  for (int raw = 0; raw <= 255; ++raw) {
    const QString text = QString::fromStdString(
        ValueFieldText(channel, ChannelValue(channel, static_cast<std::uint8_t>(raw)), decimalSeparator));
    if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) {
      widest = text;
    }
  }
  return widest;
}

// Switches an option button off even when it is the one that is on.
void SwitchOff(QRadioButton* button) {
  if (!button->isChecked()) {
    return;
  }
  // A checked button in an exclusive group will not uncheck itself, so exclusivity is turned off
  // for the change and then restored to what it was.
  const bool exclusive = button->autoExclusive();
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(exclusive);
}

// The long time format of the locale without a time zone: on-board times
// have none.
QString TimeFormatWithoutZone(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  // Removes each whole-word run of t, the zone letters, together with the spaces before it:
  // "HH:mm:ss t" becomes "HH:mm:ss".
  format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
  return format.trimmed();
}

}  // namespace

// The decimal separator and the time format are read from the system locale once, here; later
// locale changes do not reach this view.
RecordView::RecordView(const RecordStore& store, const LimitsTable& limits, QWidget* client)
    : QObject(client),
      store_(store),
      limits_(limits),
      decimalSeparator_(QLocale::system().decimalPoint().toStdString()),
      timeFormat_(TimeFormatWithoutZone(QLocale::system())) {
  BuildGrid(client);
  BuildRecordLabels(client);
}

void RecordView::BuildGrid(QWidget* client) {
  const QFont regular = ClassicFont(kFormFace, kFormPoints);
  Frame2 = new QGroupBox(QStringLiteral("Beacon"), client);
  Frame2->setGeometry(TwipsRect(120, 120, 10095, 1215));
  StyleControl(Frame2, ClassicFont(kFormFace, kFormPoints, true), kFormGrey, kFormBackground);

  for (int i = 0; i < kChannelCount; ++i) {
    const GridCell cell = kGrid[static_cast<std::size_t>(i)];
    const Channel& channel = ChannelAt(i);
    // Channel 6 lies on the window itself, outside its visible area.
    QWidget* holder = i == kHiddenChannel ? client : Frame2;
    auto* option = new QRadioButton(holder);
    option->setGeometry(TwipsRect(cell.x, cell.y, 1815, 255));
    StyleControl(option, regular, kFormBlack, kFormBackground);
    CondenseToFit(option, FromUtf8(channel.name),
                  option->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                      option->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + 2);
    connect(option, &QRadioButton::clicked, this, [this, i] { emit optionClicked(i); });
    Option1[static_cast<std::size_t>(i)] = option;

    auto* field = new QLineEdit(holder);
    field->setReadOnly(true);
    // Channel 0's field is 2295 twips wide and every other field 735.
    field->setGeometry(TwipsRect(cell.x + kValueFieldOffset, cell.y, i == 0 ? 2295 : 735, 285));
    StyleControl(field, regular, kFormBlack, kFormBackground);
    // Fitting the field once to the widest text its channel can produce lets ShowRecord set any
    // value without refitting.
    CondenseToFit(field, WidestValueText(i, decimalSeparator_, field->font()), LineEditReserve(*field));
    Text1[static_cast<std::size_t>(i)] = field;

    if (HasUnitLabel(i)) {
      auto* unit = new QLabel(holder);
      unit->setGeometry(TwipsRect(cell.x + kUnitLabelOffset, cell.y, 375, 255));
      StyleControl(unit, regular, kFormBlack, kFormBackground);
      Label2[static_cast<std::size_t>(i)] = unit;
    }
    // Label2 is indexed here without a HasUnitLabel check, so this step rests on the hidden
    // channel having a unit label.
    if (i == kHiddenChannel) {
      option->hide();
      field->hide();
      Label2[static_cast<std::size_t>(i)]->hide();
    }
  }
}

void RecordView::BuildRecordLabels(QWidget* client) {
  const QFont regular = ClassicFont(kFormFace, kFormPoints);
  const QFont bold = ClassicFont(kFormFace, kFormPoints, true);
  auto makeLabel = [&](const QRect& place, const QString& text, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(text, client);
    label->setGeometry(place);
    StyleControl(label, font, colour, kFormBackground);
    return label;
  };
  Label1 = makeLabel(TwipsRect(120, 1440, 2535, 255), QString(), bold, kDarkBlue);
  Label4 = makeLabel(TwipsRect(3840, 1440, 855, 255), QStringLiteral("OBC Time"), regular, kFormBlack);
  Label3 = makeLabel(TwipsRect(4920, 1440, 2175, 255), QString(), bold, kFormBlack);
  Label5 = makeLabel(TwipsRect(7200, 1440, 975, 255), QStringLiteral("RX Time"), regular, kFormBlack);
  Label6 = makeLabel(TwipsRect(8400, 1440, 1815, 255), QString(), bold, kFormBlack);
  // The font is fitted to a sample of the reception time's fixed shape, with a digit in every
  // place.
  CondenseToFit(Label6, QStringLiteral("0000-00-00 00:00:00"));
  // The caption has no room for its zone: the tooltip says it.
  const QString rxTimeZone = QStringLiteral("Reception time, UTC");
  Label5->setToolTip(rxTimeZone);
  Label6->setToolTip(rxTimeZone);
  // The OBC label is fitted to a date with a two-digit month and day and a time of 23:59:59,
  // formatted as ShowRecord formats it, so the locale's longest short date and time fit.
  CondenseToFit(Label3, QString::fromStdString(ObcDateText({2068, 12, 28, 23, 59, 59})));
}

void RecordView::InitChannels() {
  for (int i = 0; i < kChannelCount; ++i) {
    const Channel& channel = ChannelAt(i);
    Option1[static_cast<std::size_t>(i)]->setText(FromUtf8(channel.name));
    if (HasUnitLabel(i)) {
      Label2[static_cast<std::size_t>(i)]->setText(FromUtf8(channel.unit));
    }
  }
}

QString RecordView::ChannelCaption(int channel) {
  const QString name = FromUtf8(ChannelAt(channel).name);
  const QString unit = HasUnitLabel(channel) ? FromUtf8(ChannelAt(channel).unit) : QString();
  return unit.isEmpty() ? name : name + QStringLiteral(" (") + unit + QStringLiteral(")");
}

// Only the other buttons are switched off here; the chosen channel's button stays as the click
// left it.
void RecordView::Select(int channel) {
  selected_ = channel;
  chosen_ = true;
  for (int i = 0; i < kChannelCount; ++i) {
    if (i != channel) {
      SetFieldBackground(Text1[static_cast<std::size_t>(i)], kWhite);
      SwitchOff(Option1[static_cast<std::size_t>(i)]);
    }
  }
  SetFieldBackground(Text1[static_cast<std::size_t>(channel)], kLightYellow);
}

// Positions run from 1 to the store's record count: 0, negative numbers and positions past the end
// have no record.
bool RecordView::HasRecord(int position) const { return position >= 1 && position <= store_.RecordCount(); }

void RecordView::Clear() {
  for (QLineEdit* field : Text1) {
    field->clear();
  }
  Label1->clear();
  Label3->clear();
  Label6->clear();
}

std::string RecordView::ObcDateText(const CivilDateTime& value) const {
  const QLocale locale = QLocale::system();
  QString text = locale.toString(QDate(value.year, value.month, value.day), QLocale::ShortFormat);
  // A value at exactly 00:00:00 shows the date alone, without a time.
  if (value.hour != 0 || value.minute != 0 || value.second != 0) {
    text += QLatin1Char(' ');
    text += locale.toString(QTime(value.hour, value.minute, value.second), timeFormat_);
  }
  return text.toStdString();
}

int RecordView::ShowRecord(int position) {
  if (!HasRecord(position)) {
    // No record at the position: an empty view rather than a stale one.
    Clear();
    // The return value is 0 when the view was cleared, and the position otherwise.
    return 0;
  }
  // The store formats the OBC time through ObcDateText, so its text has the shape the label's font
  // was fitted to.
  const BeaconRecord record =
      store_.Record(position, [this](const CivilDateTime& value) { return ObcDateText(value); });
  for (int i = 0; i < kChannelCount; ++i) {
    QLineEdit* field = Text1[static_cast<std::size_t>(i)];
    field->setText(QString::fromStdString(
        ValueFieldText(i, record.Values[static_cast<std::size_t>(i)], decimalSeparator_)));
    // The cursor at the start: a field never scrolls its sign out of sight.
    field->setCursorPosition(0);
  }
  // The route and the reception time are byte ranges read as Latin-1, not as UTF-8.
  Label1->setText(QString::fromLatin1(record.Route.data(), static_cast<qsizetype>(record.Route.size())));
  Label3->setText(QString::fromStdString(record.ObcTime));
  Label6->setText(QString::fromLatin1(record.RxTime.data(), static_cast<qsizetype>(record.RxTime.size())));
  // The colours follow the texts, so each field's colour belongs to the value it now shows.
  ColourValueFields(record);
  return position;
}

// A value outside its limits shows its text in the level's colour; the
// field's background (yellow when selected) stays.
void RecordView::ColourValueFields(const BeaconRecord& record) {
  for (int i = 0; i < kChannelCount; ++i) {
    const std::size_t channel = static_cast<std::size_t>(i);
    QLineEdit* field = Text1[channel];
    QPalette palette = field->palette();
    // Each channel's value is classified against its own entry in the limits table; only the Text
    // role of the palette changes.
    palette.setColor(QPalette::Text,
                     LevelTextColour(limits_[channel].Classify(record.Values[channel]), kFormBlack));
    field->setPalette(palette);
  }
}

ChannelTexts RecordView::ValueTexts(int position) const {
  // A position without a record gives empty texts, just as ShowRecord clears the view for it.
  return HasRecord(position) ? RecordValueTexts(store_, position, decimalSeparator_) : ChannelTexts{};
}

}  // namespace vornel
