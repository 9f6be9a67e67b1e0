/*
 * Shows each alarm event as a desktop notification. The constructor picks the way once: the system
 * tray if there is one, otherwise the desktop notification service on D-Bus when that support is
 * compiled in and the service is registered, and otherwise none. Notify builds the title and text
 * and counts the notification whatever the way, so Shown, LastTitle and LastText also change when
 * nothing is displayed. Messages are only sent, never answered.
 */
#include "ui/alarms_window/alarm_notifier.hpp"

#include <QIcon>
#include <QSystemTrayIcon>

#include "alarms/alarm_text.hpp"
#include "ui/common/classic_look.hpp"

#ifdef VORNEL_DBUS_NOTIFICATIONS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>
#endif

namespace vornel {
namespace {

#ifdef VORNEL_DBUS_NOTIFICATIONS
const QString kService = QStringLiteral("org.freedesktop.Notifications");

// The bus must be connected and have an interface, and the notification service must be registered
// on it.
bool DesktopBusHasNotifications() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() != nullptr && bus.interface()->isServiceRegistered(kService);
}
#endif

// Notifications are displayed for ten seconds.
constexpr int kShownMillis = 10000;

}  // namespace

AlarmNotifier::AlarmNotifier(QObject* parent) : QObject(parent) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    way_ = Way::Tray;
    // The tray icon is a child of the notifier and lives as long as it does.
    tray_ = new QSystemTrayIcon(QIcon(IconResource()), this);
    tray_->setToolTip(QStringLiteral("VORNEL alarms"));
    tray_->show();
#ifdef VORNEL_DBUS_NOTIFICATIONS
  } else if (DesktopBusHasNotifications()) {
    way_ = Way::DesktopBus;
#endif
  }
}

void AlarmNotifier::Notify(const AlarmEvent& event) {
  const Channel& channel = ChannelAt(event.channel);
  // The title reads "VORNEL level: channel event", with each word taken from the alarm text
  // functions.
  lastTitle_ = QStringLiteral("VORNEL %1: %2 %3")
                   .arg(QString::fromUtf8(AlarmLevelWord(event.level).data()),
                        QString::fromUtf8(channel.name.data(), static_cast<qsizetype>(channel.name.size())),
                        QString::fromUtf8(AlarmEventWord(event.kind).data()));
  // The line vornel-live writes, after its "ALARM ".
  lastText_ = QString::fromStdString(AlarmEventLine(event).substr(6));
  // The count rises even when the way is None.
  ++shown_;
  switch (way_) {
    case Way::Tray:
      // Critical alarms get the critical icon. Every other level gets the warning icon.
      tray_->showMessage(
          lastTitle_, lastText_,
          event.level == LimitLevel::Critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning,
          kShownMillis);
      break;
    case Way::DesktopBus: {
#ifdef VORNEL_DBUS_NOTIFICATIONS
      // The arguments follow the freedesktop Notify call in order: app name, replaces-id 0 for a
      // new notification, icon, summary, body, no actions, hints, and timeout.
      QDBusMessage message = QDBusMessage::createMethodCall(
          kService, QStringLiteral("/org/freedesktop/Notifications"), kService, QStringLiteral("Notify"));
      // Urgency is 2 (critical) for critical alarms and 1 (normal) otherwise.
      const QVariantMap hints{{QStringLiteral("urgency"),
                               QVariant::fromValue<uchar>(event.level == LimitLevel::Critical ? 2 : 1)}};
      message << QStringLiteral("VORNEL") << 0U << QStringLiteral("vornel") << lastTitle_ << lastText_
              << QStringList() << hints << kShownMillis;
      // Sent, not waited for.
      QDBusConnection::sessionBus().send(message);
#endif
      break;
    }
    case Way::None:
      break;
  }
}

}  // namespace vornel
