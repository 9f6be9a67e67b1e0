#pragma once

#include <QString>
#include <QStringList>

namespace vornel {

// Where the window finds conf.ini and puts its captures. A copy unpacked
// into a folder of its own keeps both beside the program; an installed copy
// (its folder not writable) reads the user's or the system's configuration
// folder and captures into the user's Pictures folder.
struct AppPlaces {
  QString programFolder;
  QStringList configFolders;  // StandardConfigFolders(), the user's first
  QString picturesFolder;     // QStandardPaths::PicturesLocation
};

// The places of this system for a program in `programFolder`.
AppPlaces StandardAppPlaces(const QString& programFolder);

// The conf.ini to read: the one beside the program, else the first one in the
// configuration folders; empty when there is none.
QString SettingsFileIn(const AppPlaces& places);
// The same for any file of the window's settings, such as limits.ini.
QString FileIn(const AppPlaces& places, const QString& name);

// Where captures go when conf.ini names no IMAGE_PATH: the program's folder
// where a file can be made in it, else the Pictures folder (made if missing).
QString DefaultCaptureFolder(const AppPlaces& places);

// Whether a new file can be made in `folder` (tried, not guessed from the
// permission bits: root, read-only mounts and Windows ACLs all decide).
bool CanCreateFilesIn(const QString& folder);

}  // namespace vornel
