#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <string>

class QAction;
class QMenu;

namespace vornel {

class LogLoader;
class OpenFileDialog;

// The File menu's list of the logs read last (the latest first, at most
// kMostFiles), remembered in the window settings; choosing one opens it as
// "Open Kissfile" would. The open dialogs start in the last log's folder.
class RecentFiles final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMostFiles = 8;

  // Adds its entries at the end of `fileMenu`; follows the logs `loader`
  // reads whole.
  RecentFiles(QMenu* fileMenu, LogLoader& loader, OpenFileDialog& dialog, QObject* parent);

  [[nodiscard]] const QStringList& Paths() const { return paths_; }
  // Puts `path` (as the user reads paths) first.
  void Remember(const QString& path);

 signals:
  // The user chose the entry of `path`.
  void openAsked(const QString& path);

 private:
  void Show();

  QMenu* menu_;
  OpenFileDialog& dialog_;
  QStringList paths_;
  QList<QAction*> entries_;
  QAction* separator_ = nullptr;
  QString reading_;  // the log being read
};

}  // namespace vornel
