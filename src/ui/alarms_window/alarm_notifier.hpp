#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "alarms/alarm_tracker.hpp"

class QSystemTrayIcon;

namespace vornel {

// A desktop notification per live alarm event: through the system tray
// where the desktop has one, else through the freedesktop notification
// service on D-Bus (Linux), else none. Nothing waits for an answer.
class AlarmNotifier : public QObject {
  Q_OBJECT

 public:
  enum class Way : std::uint8_t { None, Tray, DesktopBus };

  explicit AlarmNotifier(QObject* parent = nullptr);
  [[nodiscard]] Way way() const { return way_; }
  void Notify(const AlarmEvent& event);
  // Notifications shown so far, and the last one's title and text.
  [[nodiscard]] int Shown() const { return shown_; }
  [[nodiscard]] const QString& LastTitle() const { return lastTitle_; }
  [[nodiscard]] const QString& LastText() const { return lastText_; }

 private:
  Way way_ = Way::None;
  QSystemTrayIcon* tray_ = nullptr;  // a child, made when there is a tray
  int shown_ = 0;
  QString lastTitle_;
  QString lastText_;
};

}  // namespace vornel
