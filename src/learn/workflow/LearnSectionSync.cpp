/*
 * Funnels seven Learn store signals and the screen being shown into `follow`, which compares a few
 * keys of the store with the last keys it saw. Only a changed key, or a shown screen, pushes the
 * store into the library copy or the training progress into the training copy, so a burst of
 * signals costs one comparison each. The keys start empty, so even the first `follow(false)` syncs
 * everything.
 */
#include "learn/workflow/LearnSectionSync.h"

#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnStore.h"
#include "learn/workflow/LearnTrainingStore.h"

namespace tavrin {

LearnSectionSync::LearnSectionSync(LearnStore& store, LearnLibraryStore& library, LearnTrainingStore& training,
                                   QObject* parent)
    : QObject(parent), store_(store), library_(library), training_(training) {
    // Every signal re-enters with `all` false. Each connection uses this object as its context, so
    // it ends when this object is destroyed.
    const auto changed = [this] { follow(false); };
    connect(&store_, &LearnStore::filesChanged, this, changed);
    connect(&store_, &LearnStore::importProgressChanged, this, changed);
    connect(&store_, &LearnStore::trainingProgressChanged, this, changed);
    connect(&store_, &LearnStore::originalFileCountChanged, this, changed);
    connect(&store_, &LearnStore::editedFileCountChanged, this, changed);
    connect(&store_, &LearnStore::originalFolderCountChanged, this, changed);
    connect(&store_, &LearnStore::editedFolderCountChanged, this, changed);
}

void LearnSectionSync::screenShown() { follow(true); }

void LearnSectionSync::follow(bool all) {
    const qsizetype fileCount = store_.files().size();
    const qint64 importKey = store_.importProgress() ? store_.importProgress()->current : -1;
    const qint64 trainingKey = store_.trainingProgress() ? store_.trainingProgress()->current : -1;
    // The first operand is widened to 64 bits, so the sum of four ints cannot overflow. For
    // example, counts 10, 4, 2 and 1 give the key 17.
    const qint64 countSum = qint64(store_.originalFileCount()) + store_.editedFileCount() +
                            store_.originalFolderCount() + store_.editedFolderCount();
    bool syncLibrary = false;
    if (all || fileCountKey_ != fileCount) {
        fileCountKey_ = fileCount;
        syncLibrary = true;
    }
    if (all || importProgressKey_ != importKey) {
        importProgressKey_ = importKey;
        syncLibrary = true;
    }
    if (all || countSumKey_ != countSum) {
        countSumKey_ = countSum;
        syncLibrary = true;
    }
    if (all || trainingProgressKey_ != trainingKey) {
        trainingProgressKey_ = trainingKey;
        training_.setTrainingProgress(store_.trainingProgress());
    }
    // Several changed keys still cause a single library sync.
    if (syncLibrary) {
        library_.sync(store_);
    }
}

} // namespace tavrin

#include "moc_LearnSectionSync.cpp"
