/*
 * Keeps the File menu's list of recently read logs. The list loads from the window settings, and a
 * log is remembered only when the loader reports it decoded after its fileBegins; an open error
 * drops it. Remember moves the path to the front, trims the list to kMostFiles, saves it and
 * rebuilds the menu entries through Show, which also points the open dialog at the first path's
 * folder.
 */
#include "ui/main_window/recent_files.hpp"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <utility>

#include "ui/common/path_text.hpp"
#include "ui/common/window_settings.hpp"
#include "ui/log_loading/log_loader.hpp"
#include "ui/main_window/dialogs.hpp"

namespace vornel {
namespace {

const QString kRecentKey = QStringLiteral("RecentFiles/paths");
// Characters of a path in the menu; longer ones lose folders from the front.
constexpr double kLongestEntry = 70.0;

}  // namespace

RecentFiles::RecentFiles(QMenu* fileMenu, LogLoader& loader, OpenFileDialog& dialog, QObject* parent)
    : QObject(parent), menu_(fileMenu), dialog_(dialog) {
  for (const QString& path : WindowSettings().value(kRecentKey).toStringList()) {
    // Stored lists may hold blanks, repeats or more than kMostFiles paths: the first occurrence of
    // each is kept, in the stored order.
    if (!path.isEmpty() && !paths_.contains(path) && paths_.size() < kMostFiles) {
      paths_ << path;
    }
  }
  // The path is made absolute so that a log reached through a relative path matches its earlier
  // entry in Remember's removeAll.
  connect(&loader, &LogLoader::fileBegins, this,
          [this](const std::string& path) { reading_ = QFileInfo(ShownPath(path)).absoluteFilePath(); });
  connect(&loader, &LogLoader::fileDecoded, this, [this](bool /*added*/) {
    if (!reading_.isEmpty()) {
      // The exchange empties reading_, so a second fileDecoded for the same file cannot remember
      // it twice.
      Remember(std::exchange(reading_, QString()));
    }
  });
  connect(&loader, &LogLoader::openError, this, [this] { reading_.clear(); });
  Show();
}

void RecentFiles::Remember(const QString& path) {
  // Removing before prepending keeps each path once: remembering C in the list A, B, C gives C, A,
  // B.
  paths_.removeAll(path);
  paths_.prepend(path);
  while (paths_.size() > kMostFiles) {
    paths_.removeLast();
  }
  WindowSettings().setValue(kRecentKey, paths_);
  Show();
}

void RecentFiles::Show() {
  // The entries are deleted and rebuilt from paths_ each time, while the separator is added only
  // once, with the first non-empty list.
  qDeleteAll(entries_);
  entries_.clear();
  if (!paths_.isEmpty()) {
    dialog_.SetStartFolder(QFileInfo(paths_.front()).absolutePath());
  }
  if (paths_.isEmpty()) {
    return;
  }
  if (separator_ == nullptr) {
    separator_ = menu_->addSeparator();
  }
  int number = 0;
  for (const QString& path : paths_) {
    ++number;
    // Length is counted in characters, not pixels: a path over 70 characters loses folders from
    // its front until it fits.
    const QString shown = FitByShorteningPaths(
        QDir::toNativeSeparators(path), [](const QString& text) { return static_cast<double>(text.size()); },
        kLongestEntry);
    // "&&": a "&" of the path is no shortcut.
    QAction* entry = menu_->addAction(QStringLiteral("&%1 %2").arg(number).arg(
        QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    entry->setToolTip(path);
    entry->setStatusTip(path);
    connect(entry, &QAction::triggered, this, [this, path] { emit openAsked(path); });
    entries_ << entry;
  }
}

}  // namespace vornel
