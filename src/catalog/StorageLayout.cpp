/*
 * Resolves where the application keeps its data and derives every folder and cache file path from
 * there. Folder paths build on `applicationSupportDirectory`, which resolves the data home and
 * creates the Tavrin folder on each call. Cache image paths are filed by the asset's storage date,
 * read in the local time zone and split into year, month and day folders. Shipped resources are
 * found through a test override, then the install layout, then the source tree.
 */
#include "catalog/StorageLayout.h"

#include "core/Error.h"
#include "core/Identifiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTimeZone>
#include <cerrno>
#include <sys/stat.h>

#ifndef TAVRIN_SOURCE_RESOURCES_DIR
// With no build-time folder given, the source tree fallback in `bundledResourceDirectory` is
// skipped because the text is empty.
#define TAVRIN_SOURCE_RESOURCES_DIR ""
#endif

namespace tavrin {

namespace {

// Creates the folder and its parents; an existing folder is no failure, and concurrent
// creations of the same folder both succeed.
void makeFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // `stat` follows symbolic links, so a link to an existing folder also counts as present and
    // nothing is created.
    if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return;
    }
    if (!QDir().mkpath(path)) {
        // errno is read before the second `stat` can overwrite it; EIO stands in when the failed
        // `mkpath` left errno at 0.
        const int error = errno != 0 ? errno : EIO;
        // Another thread or process may have made the folder between the first check and `mkpath`;
        // finding it now counts as success.
        if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return;
        }
        throw FileSystemError::fromErrno(QStringLiteral("Cannot create folder"), path, error);
    }
}

// Guards `resourceOverride`, which tests may set while other threads resolve resource paths.
QMutex resourceOverrideLock;
std::optional<QString> resourceOverride;

} // namespace

QString dataHomeDirectory() {
    // A relative XDG_DATA_HOME is invalid and ignored; without HOME the data would land under the
    // file system's root, so there is no data home at all then.
    const QString xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)) {
        return QDir::cleanPath(xdgDataHome);
    }
    const QString home = qEnvironmentVariable("HOME");
    // The root is rejected as well, because "/" would put the library at /.local/share.
    if (home.isEmpty() || !QDir::isAbsolutePath(home) || QDir::cleanPath(home) == QStringLiteral("/")) {
        throw Error(kAppErrorDomain, 1,
                    QStringLiteral("failed to resolve application support directory: neither HOME nor XDG_DATA_HOME "
                                   "names a folder for Tavrin's library. Set one of them and start Tavrin again."));
    }
    return QDir::cleanPath(home + QStringLiteral("/.local/share"));
}

QString applicationSupportDirectory() {
    const QString base = dataHomeDirectory();
    const QString path = QDir::cleanPath(base + QStringLiteral("/Tavrin"));
    makeFolder(path);
    return path;
}

QString cacheSubdirectory(const QString& name) {
    const QString path = applicationSupportDirectory() + QLatin1Char('/') + name;
    makeFolder(path);
    return path;
}

QString previewsDirectory() { return cacheSubdirectory(QStringLiteral("Previews")); }
QString fullDefinitionDirectory() { return cacheSubdirectory(QStringLiteral("FullDefinition")); }

QString learnDirectory(bool create) {
    const QString path = applicationSupportDirectory() + QStringLiteral("/Learn");
    if (create) {
        makeFolder(path);
    }
    return path;
}

QString learnTrainingModelsDirectory(const QUuid& profileID, bool create) {
    // The Learn folder is not created on its own here: `makeFolder` creates every missing parent
    // of the profile folder.
    const QString path = learnDirectory(false) + QStringLiteral("/TrainingModels/") + uuidText(profileID);
    if (create) {
        makeFolder(path);
    }
    return path;
}

QString learnInterpretationDirectory(bool create) {
    const QString path = learnDirectory(false) + QStringLiteral("/Interpretation");
    if (create) {
        makeFolder(path);
    }
    return path;
}

QDateTime assetStorageDate(const LibraryAsset& asset) {
    if (asset.capturedAt && asset.capturedAt->isValid()) {
        return *asset.capturedAt;
    }
    const QFileInfo info(asset.filePath);
    if (!asset.filePath.isEmpty() && info.exists()) {
        const QDateTime modified = info.lastModified();
        if (modified.isValid()) {
            return modified;
        }
    }
    // A fixed fallback keeps the filing stable, so an asset with no usable date always maps to the
    // same folder.
    return QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
}

QDate storageDateComponents(const QDateTime& date) {
    // Local time means the epoch fallback lands on the last day of 1969 in a zone west of UTC;
    // only an invalid result falls back to 1970-01-01.
    const QDate local = date.toLocalTime().date();
    return local.isValid() ? local : QDate(1970, 1, 1);
}

QString yearMonthFolderName(const QDateTime& date) {
    const QDate d = storageDateComponents(date);
    return QString::asprintf("%04d-%02d", d.year(), d.month());
}

QString yearMonthDayFolderName(const QDateTime& date) {
    const QDate d = storageDateComponents(date);
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

QString datedCacheFolder(const LibraryAsset& asset, const QString& baseFolder, bool create) {
    const QDateTime date = assetStorageDate(asset);
    const QDate d = storageDateComponents(date);
    // A date on day 5 of month 3 of year Y gives <base>/Y/Y-03/Y-03-05; all three parts come from
    // the same local date.
    const QString folder = baseFolder + QLatin1Char('/') + QString::asprintf("%04d", d.year()) + QLatin1Char('/') +
                           yearMonthFolderName(date) + QLatin1Char('/') + yearMonthDayFolderName(date);
    if (create) {
        makeFolder(folder);
    }
    return folder;
}

QString datedCacheFilePath(const LibraryAsset& asset, const std::optional<QString>& baseFolder, bool create,
                          const QString& kind) {
    // With no base given, the Previews folder is resolved and created even when `create` is false.
    const QString base = baseFolder ? *baseFolder : previewsDirectory();
    // The file name is the asset's identifier text followed by the kind, for example
    // <id>-thumbnail.jpg.
    return datedCacheFolder(asset, base, create) + QLatin1Char('/') + uuidText(asset.id) + QLatin1Char('-') + kind +
           QStringLiteral(".jpg");
}

QString thumbnailFilePath(const LibraryAsset& asset, const std::optional<QString>& baseFolder, bool create) {
    return datedCacheFilePath(asset, baseFolder, create, QStringLiteral("thumbnail"));
}

QString previewFilePath(const LibraryAsset& asset, const std::optional<QString>& baseFolder, bool create) {
    return datedCacheFilePath(asset, baseFolder, create, QStringLiteral("preview"));
}

QString fullDefinitionFilePath(const LibraryAsset& asset, bool create) {
    return datedCacheFolder(asset, fullDefinitionDirectory(), create) + QLatin1Char('/') + uuidText(asset.id) +
           QStringLiteral("-fd.jpg");
}

QString fullDefinitionTemporaryFilePath(const QString& fullDefinitionPath) {
    QString path = fullDefinitionPath;
    // Only a lower-case ".jpg" is replaced: "a-fd.jpg" becomes "a-fd.tmp.jpg", while "a.png"
    // becomes "a.png.tmp.jpg".
    if (path.endsWith(QStringLiteral(".jpg"))) {
        path.chop(4);
    }
    return path + QStringLiteral(".tmp.jpg");
}

QString bundledResourceDirectory() {
    {
        QMutexLocker locker(&resourceOverrideLock);
        // A set override wins over every other location.
        if (resourceOverride) {
            return *resourceOverride;
        }
    }
    // `applicationDirPath` needs an application object, so without one only the source tree
    // fallback is tried.
    if (QCoreApplication::instance() != nullptr) {
        const QString installed =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavrin"));
        if (QFileInfo(installed).isDir()) {
            return installed;
        }
    }
    const QString source = QStringLiteral(TAVRIN_SOURCE_RESOURCES_DIR);
    if (!source.isEmpty() && QFileInfo(source).isDir()) {
        return source;
    }
    return QString();
}

void setBundledResourceDirectoryOverride(const std::optional<QString>& folder) {
    QMutexLocker locker(&resourceOverrideLock);
    resourceOverride = folder;
}

QString findBundledResourceIgnoringCase(const QString& folder, const QString& name, const QString& extension) {
    const QString wanted = name + QLatin1Char('.') + extension;
    const QDir dir(folder);
    if (!dir.exists()) {
        return QString();
    }
    // Entries come sorted by name, so when several differ only in case, the first in that order is
    // returned.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) {
            return dir.filePath(entry);
        }
    }
    return QString();
}

QString bundledResourceFilePath(const QString& name, const QString& extension) {
    const QString folder = bundledResourceDirectory();
    if (folder.isEmpty()) {
        throw Error(kAppErrorDomain, 2, QStringLiteral("Missing bundled resource directory."));
    }
    const QString exact = folder + QLatin1Char('/') + name + QLatin1Char('.') + extension;
    // An exact match is tried first, so the folder is listed only when it is missing.
    if (QFileInfo::exists(exact)) {
        return exact;
    }
    const QString found = findBundledResourceIgnoringCase(folder, name, extension);
    // Domain "TavrinApp": code 2 means no resource folder was found, code 3 means that the folder
    // has no file of that name in any case.
    if (found.isEmpty()) {
        throw Error(kAppErrorDomain, 3,
                    QStringLiteral("Missing bundled resource ") + name + QLatin1Char('.') + extension +
                        QLatin1Char('.'));
    }
    return found;
}

} // namespace tavrin
