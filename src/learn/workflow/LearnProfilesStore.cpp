/*
 * Holds the set of ticked edited-photo folders, notifies on every change, and hands the set out in
 * sorted order.
 */
#include "learn/workflow/LearnProfilesStore.h"

#include <QStringList>
#include <algorithm>

namespace tavrin {

LearnProfilesStore::LearnProfilesStore(QObject* parent) : QObject(parent) {}

void LearnProfilesStore::setSelectedEditedFolderPaths(const QSet<QString>& paths) {
    selectedEditedFolderPaths_ = paths;
    emit selectedEditedFolderPathsChanged();
}

void LearnProfilesStore::toggleEditedFolderSelection(const QString& path) {
    QSet<QString> paths = selectedEditedFolderPaths_;
    // remove reports whether the path was there; when it was not, the path is ticked instead.
    if (!paths.remove(path)) {
        paths.insert(path);
    }
    setSelectedEditedFolderPaths(paths);
}

QStringList LearnProfilesStore::sortedSelectedEditedFolderPaths() const {
    QStringList paths(selectedEditedFolderPaths_.begin(), selectedEditedFolderPaths_.end());
    // QSet has no fixed order, so sorting gives callers the same list for the same selection.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace tavrin

#include "moc_LearnProfilesStore.cpp"
