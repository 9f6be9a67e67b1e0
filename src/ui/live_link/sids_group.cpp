/*
 * Holds the settings for sharing received frames with a SIDS telemetry server, and the group box
 * that edits them. SidsChoice keeps the fields as typed and loads and saves them under "sids/..."
 * keys. Its Forwarding turns them into a station and an optional server URL, or into nothing with
 * a problem text. SidsGroup is a checkable box whose check is the share flag. Every field edit and
 * every toggle emits changed, which refreshes the problem label from Forwarding.
 */
#include "ui/live_link/sids_group.hpp"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

namespace vornel {

namespace {

const QString kShareKey = QStringLiteral("sids/share");
const QString kNoradKey = QStringLiteral("sids/noradId");
const QString kCallsignKey = QStringLiteral("sids/callsign");
const QString kLatitudeKey = QStringLiteral("sids/latitude");
const QString kLongitudeKey = QStringLiteral("sids/longitude");
const QString kUrlKey = QStringLiteral("sids/url");

}  // namespace

SidsChoice SidsChoice::Load(const QSettings& settings) {
  SidsChoice choice;
  // Only share is read as a bool; the station fields stay text until Forwarding parses them.
  choice.share = settings.value(kShareKey, false).toBool();
  choice.noradId = settings.value(kNoradKey).toString();
  choice.callsign = settings.value(kCallsignKey).toString();
  choice.latitude = settings.value(kLatitudeKey).toString();
  choice.longitude = settings.value(kLongitudeKey).toString();
  choice.url = settings.value(kUrlKey).toString();
  return choice;
}

void SidsChoice::Save(QSettings& settings) const {
  settings.setValue(kShareKey, share);
  settings.setValue(kNoradKey, noradId);
  settings.setValue(kCallsignKey, callsign);
  settings.setValue(kLatitudeKey, latitude);
  settings.setValue(kLongitudeKey, longitude);
  settings.setValue(kUrlKey, url);
}

std::optional<SidsForwarding> SidsChoice::Forwarding(QString& problem) const {
  problem.clear();
  // With sharing off there is no forwarding and no problem, so a half-filled station is not
  // reported.
  if (!share) {
    return std::nullopt;
  }
  // Every field is trimmed before parsing, so spaces around a callsign or a coordinate are not
  // errors.
  const StationParse parsed =
      ParseStationSettings({noradId.trimmed().toStdString(), callsign.trimmed().toStdString(),
                            latitude.trimmed().toStdString(), longitude.trimmed().toStdString()});
  if (!parsed.station) {
    const QString text = QString::fromStdString(StationSettingErrorText(*parsed.error));
    // The first letter is raised, so a parser message that starts in lower case is shown starting
    // with a capital.
    problem = text.left(1).toUpper() + text.mid(1);
    return std::nullopt;
  }
  SidsForwarding forwarding;
  forwarding.station = *parsed.station;
  // An empty server field leaves forwarding.url default-constructed; the field only shows
  // kDefaultSidsUrl as its placeholder.
  if (!url.trimmed().isEmpty()) {
    // ParseSidsUrl writes its own reason into `problem`, which gets the same capital first letter
    // before none is returned.
    const std::optional<QUrl> parsedUrl = ParseSidsUrl(url.trimmed(), problem);
    if (!parsedUrl) {
      problem = problem.left(1).toUpper() + problem.mid(1);
      return std::nullopt;
    }
    forwarding.url = *parsedUrl;
  }
  return forwarding;
}

SidsGroup::SidsGroup(const SidsChoice& initial, QWidget* parent)
    : QGroupBox(QStringLiteral("Share with a telemetry server (SIDS)"), parent) {
  // The box's own check is the share switch. setCheckable must come first, because setChecked has
  // no effect on a box that is not checkable.
  setCheckable(true);
  setChecked(initial.share);
  setToolTip(
      QStringLiteral("Sends every beacon frame received, with its time, your callsign and your "
                     "position, to the server. Nothing is sent while this is off."));
  auto* form = new QFormLayout(this);
  // Each field is parented to the group and wired to changed, so any edit refreshes the problem
  // label.
  const auto addField = [this, form](const QString& label, const QString& text, const QString& placeholder) {
    auto* field = new QLineEdit(text, this);
    field->setPlaceholderText(placeholder);
    connect(field, &QLineEdit::textChanged, this, &SidsGroup::changed);
    form->addRow(label, field);
    return field;
  };
  NoradId = addField(QStringLiteral("NORAD ID:"), initial.noradId, QString());
  Callsign = addField(QStringLiteral("Callsign:"), initial.callsign,
                      QStringLiteral("3 to 10 letters, digits, - or /"));
  Latitude =
      addField(QStringLiteral("Latitude:"), initial.latitude, QStringLiteral("degrees, north positive"));
  Longitude =
      addField(QStringLiteral("Longitude:"), initial.longitude, QStringLiteral("degrees, east positive"));
  Url = addField(QStringLiteral("Server:"), initial.url, QString::fromLatin1(kDefaultSidsUrl.data()));
  ProblemLabel = new QLabel(this);
  ProblemLabel->setWordWrap(true);
  form->addRow(ProblemLabel);
  // Toggling also raises changed, since switching sharing on can reveal a problem in the fields.
  connect(this, &QGroupBox::toggled, this, &SidsGroup::changed);
  connect(this, &SidsGroup::changed, this, [this] { ProblemLabel->setText(Problem()); });
  // Filled once here, because setChecked ran before toggled was connected.
  ProblemLabel->setText(Problem());
}

SidsChoice SidsGroup::Choice() const {
  // The texts go in untrimmed, since Forwarding trims them itself.
  return SidsChoice{isChecked(),      NoradId->text(),   Callsign->text(),
                    Latitude->text(), Longitude->text(), Url->text()};
}

QString SidsGroup::Problem() const {
  QString problem;
  // Forwarding is called only for its problem text, and its result is discarded.
  static_cast<void>(Choice().Forwarding(problem));
  return problem;
}

}  // namespace vornel
