/*
 * Copies the Learn store's import progress, folder trees and counts into the properties the
 * library section binds to, with each value notified right after it is assigned.
 */
#include "learn/workflow/LearnLibraryStore.h"

#include "learn/workflow/LearnStore.h"

namespace tavrin {

LearnLibraryStore::LearnLibraryStore(QObject* parent) : QObject(parent) {}

// Each signal fires as soon as its own field is set, so a handler of an early signal still sees
// the older values in the later fields.
void LearnLibraryStore::sync(const LearnStore& learnStore) {
    importProgress_ = learnStore.importProgress();
    emit importProgressChanged();
    originalFolderTree_ = learnStore.originalFolderTree();
    emit originalFolderTreeChanged();
    editedFolderTree_ = learnStore.editedFolderTree();
    emit editedFolderTreeChanged();
    originalFileCount_ = learnStore.originalFileCount();
    emit originalFileCountChanged();
    editedFileCount_ = learnStore.editedFileCount();
    emit editedFileCountChanged();
    originalFolderCount_ = learnStore.originalFolderCount();
    emit originalFolderCountChanged();
    editedFolderCount_ = learnStore.editedFolderCount();
    emit editedFolderCountChanged();
}

} // namespace tavrin

#include "moc_LearnLibraryStore.cpp"
