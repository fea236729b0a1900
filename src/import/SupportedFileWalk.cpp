// The walk of an import's folder: every supported file under it, and what could not be taken.
#include "import/ImportService.h"

#include "core/Error.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

// A name as the user may read it: its UTF-8 text, with each byte that is not part of a valid
// UTF-8 sequence written as \xNN.
QString printableName(const QByteArray& bytes) {
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArray sequence = bytes.mid(i, length);
            const QString decoded = QString::fromUtf8(sequence);
            if (decoded.toUtf8() == sequence) {
                text += decoded;
                i += length;
                continue;
            }
        }
        text += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return text;
}

// Whether the bytes are valid UTF-8, so that the name survives the round trip through a QString.
bool isUtf8Name(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

QByteArray lowerExtension(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QByteArray() : name.mid(dot + 1).toLower();
}

struct DirectoryEntry {
    QByteArray name;
    unsigned char type;
};

} // namespace

void ImportService::forEachSupportedFile(const QString& folder, const std::function<void(const QString&)>& visit,
                                         SupportedFileWalk* problems) const {
    if (folder.isEmpty()) {
        return;
    }
    QByteArray root = QFile::encodeName(folder);
    while (root.size() > 1 && root.endsWith('/')) {
        root.chop(1);
    }
    struct stat rootInfo {};
    if (::stat(root.constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
        return; // a missing folder, or no folder at all, visits nothing
    }
    QSet<QByteArray> extensions;
    for (const QString& extension : supportedImageExtensions_) {
        extensions.insert(extension.toUtf8());
    }
    const auto reportFolder = [&](const QByteArray& path, const QString& reason) {
        if (problems != nullptr) {
            problems->unreadableFolders.append(ImportProblem{printableName(path), reason});
        }
    };
    // Depth first, each folder's entries in the order the system lists them, a sub-folder walked
    // where it is met. Names are bytes: one that is not UTF-8 cannot be carried through the
    // catalog, so the file is named as unreadable instead of passed over.
    std::function<void(const QByteArray&)> walk = [&](const QByteArray& path) {
        // A folder that may be listed but not entered (no search permission) names its files, but
        // none of them can be opened.
        if (::faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) != 0) {
            reportFolder(path, systemErrorText(errno));
            return;
        }
        DIR* directory = ::opendir(path.constData());
        if (directory == nullptr) {
            reportFolder(path, systemErrorText(errno));
            return;
        }
        std::vector<DirectoryEntry> entries;
        errno = 0;
        while (const dirent* entry = ::readdir(directory)) {
            // Hidden entries are neither listed nor entered, like "." and "..".
            if (entry->d_name[0] == '.') {
                continue;
            }
            entries.push_back(DirectoryEntry{QByteArray(entry->d_name), entry->d_type});
        }
        const int listError = errno;
        ::closedir(directory);
        if (listError != 0) {
            reportFolder(path, systemErrorText(listError));
        }
        const QByteArray prefix = path == "/" ? path : path + '/';
        for (const DirectoryEntry& entry : entries) {
            const QByteArray entryPath = prefix + entry.name;
            bool isFolder = entry.type == DT_DIR;
            bool isFile = entry.type == DT_REG;
            if (entry.type == DT_UNKNOWN) {
                struct stat info {};
                if (::lstat(entryPath.constData(), &info) == 0) {
                    isFolder = S_ISDIR(info.st_mode);
                    isFile = S_ISREG(info.st_mode);
                }
            } else if (entry.type == DT_LNK) {
                // A link to a file counts as that file; a link to a folder is not entered, so a
                // link back up the tree cannot trap the walk.
                struct stat info {};
                isFile = ::stat(entryPath.constData(), &info) == 0 && S_ISREG(info.st_mode);
            }
            if (isFolder) {
                if (!isUtf8Name(entry.name)) {
                    reportFolder(entryPath, QStringLiteral("its name is not valid UTF-8"));
                    continue;
                }
                walk(entryPath);
                continue;
            }
            // Only regular files: a folder named "x.jpg" is walked into, never imported.
            if (!isFile || !extensions.contains(lowerExtension(entry.name))) {
                continue;
            }
            if (!isUtf8Name(entry.name)) {
                if (problems != nullptr) {
                    problems->unreadableFiles.append(
                        ImportProblem{printableName(entryPath), QStringLiteral("its name is not valid UTF-8")});
                }
                continue;
            }
            visit(QFile::decodeName(entryPath));
        }
    };
    if (!isUtf8Name(root)) {
        reportFolder(root, QStringLiteral("its name is not valid UTF-8"));
        return;
    }
    walk(root);
}

int ImportService::countSupportedImageFilesNow(const QString& folder) const {
    int count = 0;
    forEachSupportedFile(folder, [&count](const QString&) { ++count; });
    return count;
}

void ImportService::countSupportedImageFiles(const QString& folder, BackgroundWorker& worker,
                                             std::function<void(WorkResult<int>)> completion) const {
    // The walk only reads the constant extension set, so a copy keeps the work independent of
    // this service's lifetime.
    ImportService copy = *this;
    worker.submitReturningResult([copy, folder] { return copy.countSupportedImageFilesNow(folder); },
                                 std::move(completion));
}

} // namespace tavrin
