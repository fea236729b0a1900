/*
 * Deletes Learn folders only after `lstat` confirms a real directory and, for a child, after its
 * canonical path sits directly under the canonical root. Deletion itself is left to
 * `LearnInterpretationService`; success means the path no longer exists.
 */
#include "learn/workflow/LearnFolderRemoval.h"

#include "learn/engine/LearnInterpretationService.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace tavrin {

namespace {

bool isRealFolder(const QString& path) {
    struct stat info {};
    // `lstat` describes a link itself rather than its target, so a link to a folder fails
    // `S_ISDIR`.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool removeLearnChildFolder(const QString& root, const QString& name) {
    if (root.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
        return false;
    }
    const QString child = root + QLatin1Char('/') + name;
    if (!isRealFolder(child)) {
        return false;
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalChild = QFileInfo(child).canonicalFilePath();
    // An empty canonical root means the root could not be resolved. The equality check refuses a
    // child whose resolved path leaves the root, for instance through a linked ancestor.
    if (canonicalRoot.isEmpty() || canonicalChild != canonicalRoot + QLatin1Char('/') + name) {
        return false;
    }
    LearnInterpretationService::removeItemIfPresent(child);
    // The result is whether the path is gone, not what the removal call reported.
    return !QFileInfo::exists(child);
}

bool removeLearnRootFolder(const QString& root) {
    if (root.isEmpty() || !isRealFolder(root)) {
        return false;
    }
    LearnInterpretationService::removeItemIfPresent(root);
    return !QFileInfo::exists(root);
}

} // namespace tavrin
