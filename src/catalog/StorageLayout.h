#pragma once

#include "catalog/LibraryAsset.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// The application's folder under the XDG data home and the files and folders it keeps there.
// Every folder function creates what it returns (unless told not to), so callers can write at once.
namespace tavrin {

inline const QString kDatabaseFileName = QStringLiteral("tavrin.sqlite3");
inline const QString kSettingsFileName = QStringLiteral("settings.json");

// The XDG data home: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share. When
// neither names a folder (HOME unset, empty, relative or the root), an error of domain
// "TavrinApp", code 1, that says so: nothing is ever created under the file system's root.
QString dataHomeDirectory();
// <XDG data home>/Tavrin, created with its parents on every call.
QString applicationSupportDirectory();
QString cacheSubdirectory(const QString& name);
QString previewsDirectory();
QString fullDefinitionDirectory();
QString learnDirectory(bool create);
QString learnTrainingModelsDirectory(const QUuid& profileID, bool create);
QString learnInterpretationDirectory(bool create);

// The date that decides where an asset's cache images are filed: its capture date, else its
// file's modification date, else 1970-01-01 UTC. Never fails.
QDateTime assetStorageDate(const LibraryAsset& asset);
// Year, month and day in the current time zone.
QDate storageDateComponents(const QDateTime& date);
QString yearMonthFolderName(const QDateTime& date);
QString yearMonthDayFolderName(const QDateTime& date);

// <base>/Y/Y-M/Y-M-D, created with its parents when `create` is true.
QString datedCacheFolder(const LibraryAsset& asset, const QString& baseFolder, bool create);
// <base or Previews>/Y/Y-M/Y-M-D/<id>-<kind>.jpg; the file itself is never created here.
QString datedCacheFilePath(const LibraryAsset& asset, const std::optional<QString>& baseFolder, bool create,
                          const QString& kind);
QString thumbnailFilePath(const LibraryAsset& asset, const std::optional<QString>& baseFolder = std::nullopt,
                         bool create = true);
QString previewFilePath(const LibraryAsset& asset, const std::optional<QString>& baseFolder = std::nullopt,
                       bool create = true);
// <FullDefinition>/Y/Y-M/Y-M-D/<id>-fd.jpg
QString fullDefinitionFilePath(const LibraryAsset& asset, bool create = true);
// The temporary name a regenerated full-definition file is written under before it is moved into place.
QString fullDefinitionTemporaryFilePath(const QString& fullDefinitionPath);

// A file shipped with the application: the exact name first, then a case-insensitive match.
QString bundledResourceFilePath(const QString& name, const QString& extension);
QString findBundledResourceIgnoringCase(const QString& folder, const QString& name, const QString& extension);
// The folder searched for shipped files: <exe>/../share/tavrin when installed, else the
// source tree's resources/ folder. Tests may point it elsewhere (an empty value restores it).
QString bundledResourceDirectory();
void setBundledResourceDirectoryOverride(const std::optional<QString>& folder);

} // namespace tavrin
