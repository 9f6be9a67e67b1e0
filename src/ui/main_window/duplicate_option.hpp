#pragma once

// The File menu's "Drop duplicate beacons" and "Duplicate window": the
// user's choice, remembered with the window's settings and applied to the
// record store, so that every append after it (open, add, a live link)
// drops repeats of beacons already stored.

#include <QObject>
#include <QString>

#include "ui/common/window_settings.hpp"

class QAction;
class QMenu;
class QWidget;

namespace vornel {

class RecordStore;

class DuplicateOption : public QObject {
 public:
  // Reads the remembered choice and applies it to `store`.
  DuplicateOption(RecordStore& store, QWidget* parent);

  [[nodiscard]] QAction* DropAction() const { return drop_; }
  // One checkable action per choice of minutes.
  [[nodiscard]] QMenu* WindowMenu() const { return windowMenu_; }
  // Why the remembered choice could not be read; empty when it could.
  [[nodiscard]] const QString& SettingsProblem() const { return problem_; }

  // Each choice is remembered for the next start.
  void SetDrop(bool drop);
  void SetWindowMinutes(int minutes);

 private:
  void BuildWindowMenu();
  void PutInForce();

  RecordStore& store_;
  QString problem_;  // before settings_: reading them fills it
  DuplicateSettings settings_;
  QAction* drop_ = nullptr;
  QMenu* windowMenu_ = nullptr;
};

}  // namespace vornel
