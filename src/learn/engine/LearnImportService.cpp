#include "learn/engine/LearnImportService.h"

#include "core/Error.h"
#include "core/Identifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <sys/stat.h>

namespace tavrin {

namespace {

QString standardizedPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void listInto(const QString& folder, const QSet<QString>& extensions, QStringList& out) {
    const QDir dir(folder);
    // QDir::Hidden is left out: entries whose names start with a dot never appear.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        const QString path = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
        if (entry.isDir()) {
            // A link to a folder could lead outside the chosen folder or round in a loop.
            if (!entry.isSymLink()) {
                listInto(path, extensions, out);
            }
            continue;
        }
        if (!entry.isFile()) {
            continue;  // dangling links, sockets, devices
        }
        if (extensions.contains(LearnImportService::pathExtension(name).toLower())) {
            out.append(path);
        }
    }
}

} // namespace

QString LearnImportService::baseName(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString last = slash >= 0 ? fileName.mid(slash + 1) : fileName;
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? last.left(dot) : last;
}

QString LearnImportService::pathExtension(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString last = slash >= 0 ? fileName.mid(slash + 1) : fileName;
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? last.mid(dot + 1) : QString();
}

QStringList LearnImportService::supportedFilePaths(const QString& folder, LearnFileType type) const {
    QStringList paths;
    if (folder.isEmpty()) {
        return paths;
    }
    const QString root = standardizedPath(folder);
    if (!QFileInfo(root).isDir()) {
        return paths;
    }
    listInto(root, extensions(type), paths);
    return paths;
}

qint64 LearnImportService::countSupportedFiles(const QStringList& folders, LearnFileType type) const {
    qint64 count = 0;
    for (const QString& folder : folders) {
        count += supportedFilePaths(folder, type).size();
    }
    return count;
}

QList<LearnFileRecord> LearnImportService::scanFolder(const QString& folder, LearnFileType type,
                                                      const Progress& progress) const {
    const QStringList paths = supportedFilePaths(folder, type);
    const qint64 total = paths.size();
    if (progress) {
        progress(0, total);
    }
    QList<LearnFileRecord> records;
    records.reserve(paths.size());
    qint64 index = 0;
    for (const QString& path : paths) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            throw FileSystemError::fromErrno(QStringLiteral("Cannot read the attributes of"), path, errno);
        }
        const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC);
        const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        LearnFileRecord record;
        record.id = makeUuid();
        record.filePath = path;
        record.fileName = fileName;
        record.fileExtension = pathExtension(fileName).toLower();
        record.folderPath = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (record.folderPath.isEmpty()) {
            record.folderPath = QStringLiteral("/");
        }
        record.fileSize = qint64(info.st_size);
        record.modifiedAt = modified;
        record.capturedAt = modified;
        record.sequenceNumber = sequenceNumber(baseName(fileName));
        record.fileType = type;
        records.append(std::move(record));
        ++index;
        if (progress) {
            progress(index, total);
        }
    }
    if (progress && total == 0) {
        progress(0, 0);
    }
    return records;
}

std::optional<qint64> LearnImportService::sequenceNumber(const QString& baseName) {
    // Code points, so that numeric characters outside the basic plane count as one character.
    const QList<uint> codePoints = baseName.toUcs4();
    qsizetype start = codePoints.size();
    while (start > 0 && QChar::isNumber(char32_t(codePoints[start - 1]))) {
        --start;
    }
    if (start == codePoints.size()) {
        return std::nullopt;
    }
    qint64 value = 0;
    constexpr qint64 maximum = std::numeric_limits<qint64>::max();
    for (qsizetype i = start; i < codePoints.size(); ++i) {
        const uint c = codePoints[i];
        if (c < '0' || c > '9') {
            return std::nullopt;  // a digit of another script, a superscript, a fraction…
        }
        const qint64 digit = qint64(c - '0');
        if (value > (maximum - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace tavrin
