/*
 * Works out where the program reads its settings and writes its captures. Settings are looked up
 * in the program folder first, then in each configuration folder in order. The capture folder is
 * chosen by actually trying to make a file, not by reading permissions.
 */
#include "ui/main_window/app_places.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <filesystem>

#include "config/config_places.hpp"

namespace vornel {
namespace {

const QString kSettingsFileName = QStringLiteral("conf.ini");

}  // namespace

AppPlaces StandardAppPlaces(const QString& programFolder) {
  QStringList configFolders;
  for (const std::filesystem::path& folder : StandardConfigFolders()) {
    // generic_u16string gives forward slashes and UTF-16 text, so folder names with non-ASCII
    // characters reach QString intact.
    configFolders.push_back(QString::fromStdU16String(folder.generic_u16string()));
  }
  return {programFolder, configFolders, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)};
}

QString SettingsFileIn(const AppPlaces& places) { return FileIn(places, kSettingsFileName); }

QString FileIn(const AppPlaces& places, const QString& name) {
  QStringList folders{places.programFolder};
  folders += places.configFolders;
  for (const QString& folder : folders) {
    const QFileInfo file(QDir(folder), name);
    // An empty folder is skipped, because QDir of an empty path means the current directory, where
    // a file of that name would otherwise be found.
    if (!folder.isEmpty() && file.isFile()) {
      return file.filePath();
    }
  }
  return {};
}

bool CanCreateFilesIn(const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    return false;
  }
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".vornel-probe-XXXXXX")));
  return probe.open();  // removed again as it goes out of scope
}

QString DefaultCaptureFolder(const AppPlaces& places) {
  // When the Pictures location is empty, the program folder is returned even though no file could
  // be made in it.
  if (CanCreateFilesIn(places.programFolder) || places.picturesFolder.isEmpty()) {
    return places.programFolder;
  }
  QDir().mkpath(places.picturesFolder);
  return places.picturesFolder;
}

}  // namespace vornel
