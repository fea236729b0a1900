/*
 * These tests check that LearnSectionSync copies the Learn store's counts, folder tree and
 * training progress into the separate library and training stores. Copying happens only when
 * screenShown is called, and again whenever the store later changes a key the copy follows. Each
 * copy is counted through the receiving store's change signal, so the counts show exactly when a
 * copy took place.
 */
#include "LearnWorkflowTestSupport.h"

#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnSectionSync.h"
#include "learn/workflow/LearnTrainingStore.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

class LearnSectionSyncTest : public LearnStoreTest {};

} // namespace

// The copies are filled when the screen is shown, every time it is, and follow the Learn store
// when a key changes; nothing is copied before the screen is shown.
TEST_F(LearnSectionSyncTest, CopiesWhenTheScreenIsShownAndWhenAKeyChanges) {
    const QString root = home.path();
    LearnDocument document;
    document.files = {learnFile(root + QStringLiteral("/O/a/one.cr2"), LearnFileType::original),
                      learnFile(root + QStringLiteral("/O/b/two.cr2"), LearnFileType::original),
                      learnFile(root + QStringLiteral("/E/one.jpg"), LearnFileType::edited)};
    // The store is seeded, loaded and settled first, so its counts are final before the sync
    // exists.
    seed(document);
    LearnStore& s = loadedStore();
    settle(s);

    LearnLibraryStore library;
    LearnTrainingStore training;
    int libraryCopies = 0;
    int trainingCopies = 0;
    QObject::connect(&library, &LearnLibraryStore::importProgressChanged, [&] { ++libraryCopies; });
    QObject::connect(&training, &LearnTrainingStore::trainingProgressChanged, [&] { ++trainingCopies; });
    // Constructing the sync alone copies nothing; the zero counts below prove it.
    LearnSectionSync sync(s, library, training);
    EXPECT_EQ(library.originalFileCount(), 0);
    EXPECT_EQ(libraryCopies, 0);

    sync.screenShown();
    EXPECT_EQ(libraryCopies, 1);
    EXPECT_EQ(trainingCopies, 1);
    EXPECT_EQ(library.originalFileCount(), 2);
    EXPECT_EQ(library.editedFileCount(), 1);
    EXPECT_EQ(library.originalFolderCount(), s.originalFolderCount());
    EXPECT_EQ(library.originalFolderTree(), s.originalFolderTree());
    EXPECT_FALSE(training.trainingProgress().has_value());
    sync.screenShown();
    EXPECT_EQ(libraryCopies, 2);
    EXPECT_EQ(trainingCopies, 2);

    // Removing folder /O/a drops one.cr2, leaving one original. The library copy follows with no
    // further screenShown, while the training copy stays put.
    s.removeLibraryFolder(root + QStringLiteral("/O/a"), LearnFileType::original);
    ASSERT_TRUE(waitUntil([&] { return library.originalFileCount() == 1; }));
    settle(s);
    EXPECT_EQ(library.originalFolderTree(), s.originalFolderTree());
    // The training copy's key never moved.
    EXPECT_EQ(trainingCopies, 2);
}
