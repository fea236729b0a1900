/*
 * Tests how LearnStore loads, refuses changes and saves. Each test seeds the shared repository
 * with seed(), gets a store from makeStore() or from loadedStore(), which also bootstraps it, and
 * waits with settle() or waitUntil() before reading memory or storedDocument(). Changes are
 * accepted only once a load has been applied: before it they get kStillLoadingText, and after a
 * failed one they get the load error, until a later bootstrap succeeds. Saves carry the generation
 * of the load they follow. LearnDocumentSaveQueue runs one save at a time and keeps only the
 * newest snapshot waiting.
 */
#include "LearnWorkflowTestSupport.h"

#include "learn/workflow/LearnDocumentSaveQueue.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Returns the whole file, or an empty array if it cannot be opened, so a test can compare the
// database's bytes before and after the store acts.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Only constructed, never bootstrapped: neither the database file nor the application directory
// exists, so construction alone writes nothing to disk.
TEST_F(LearnStoreTest, ConstructionIsEmptyAndReadyAndTouchesNothing) {
    LearnStore& s = makeStore();
    EXPECT_TRUE(s.files().isEmpty());
    EXPECT_TRUE(s.profiles().isEmpty());
    EXPECT_FALSE(s.selectedProfileID());
    EXPECT_FALSE(s.pairingWorkspace());
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::idle);
    EXPECT_FALSE(s.isBusy());
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Ready"));
    EXPECT_EQ(s.loadState(), LearnStore::LoadState::notStarted);
    EXPECT_FALSE(QFile::exists(databasePath()));
    EXPECT_FALSE(QDir(home.appDir()).exists());
}

TEST_F(LearnStoreTest, SecondBootstrapStartsNothingAndTheLoadSelectsTheFirstProfileWithoutSaving) {
    LearnDocument document;
    document.files = {learnFile("/A/raw.dng", LearnFileType::original)};
    document.profiles = {learnProfile("Warm"), learnProfile("Cool")};
    seed(document);

    LearnStore& s = makeStore();
    SignalCounter loads(&s, &LearnStore::filesChanged);
    s.bootstrap();
    // Runs while the first load is still running; the one after the load succeeds must not reload
    // either.
    s.bootstrap(); // while the first load runs
    ASSERT_TRUE(waitUntil([&] { return s.loadState() == LearnStore::LoadState::loaded; }));
    settle(s);
    s.bootstrap(); // after it succeeded
    QCoreApplication::processEvents();
    settle(s);

    // A single filesChanged shows that only one of the three bootstraps loaded the document.
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(s.files(), document.files);
    // The seeded document has no selection, so the load selects the first profile, Warm, and it
    // does not write that choice back.
    EXPECT_EQ(s.selectedProfileID(), document.profiles.first().id);
    EXPECT_EQ(s.selectedProfile()->name, QStringLiteral("Warm"));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Ready"));
    // The stand-in selection is not written back.
    EXPECT_FALSE(storedDocument().selectedProfileID);
}

TEST_F(LearnStoreTest, StoredSelectionOfAMissingProfileStaysWithoutASelectedProfile) {
    LearnDocument document;
    document.profiles = {learnProfile("Warm")};
    document.selectedProfileID = QUuid::createUuid();
    seed(document);
    LearnStore& s = loadedStore();
    // The stored ID is kept even though no profile has it; selectedProfile() then returns nothing
    // rather than falling back to the first profile.
    EXPECT_EQ(s.selectedProfileID(), document.selectedProfileID);
    EXPECT_FALSE(s.selectedProfile());
}

TEST_F(LearnStoreTest, UnreadableDatabaseGivesAnEmptyReadyLibraryThatNoChangeOverwrites) {
    QFile garbage(databasePath());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Eight kilobytes of 'x' is not a database the repository can open, so the load ends in the
    // failed state.
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    const QByteArray before = fileBytes(databasePath());

    LearnStore& s = loadedStore();
    EXPECT_EQ(s.loadState(), LearnStore::LoadState::failed);
    EXPECT_TRUE(s.files().isEmpty());
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Ready"));

    // After a failed load, each of these three requests is refused, and the status names the load
    // failure instead of the last action.
    s.createProfile(QStringLiteral("Portraits"));
    s.startImport({home.path()}, LearnFileType::edited);
    s.runPairing();
    settle(s);
    EXPECT_TRUE(s.profiles().isEmpty());
    EXPECT_TRUE(s.statusMessage().startsWith(QStringLiteral("The creative library could not be loaded")))
        << s.statusMessage().toStdString();
    // The garbage file is unchanged byte for byte, so no refused change reached a save.
    EXPECT_EQ(fileBytes(databasePath()), before);
}

TEST_F(LearnStoreTest, FailedLoadIsRetriedByTheNextBootstrap) {
    const QString folder = home.path() + QStringLiteral("/later");
    // The folder is not created until later, so the first load through this path fails.
    repository = std::make_shared<LearnRepository>(folder + QStringLiteral("/tavrin.sqlite3"));
    LearnStore& s = loadedStore();
    ASSERT_EQ(s.loadState(), LearnStore::LoadState::failed);
    s.createProfile(QStringLiteral("Lost"));
    EXPECT_TRUE(s.profiles().isEmpty());

    ASSERT_TRUE(QDir().mkpath(folder));
    LearnDocument document;
    document.profiles = {learnProfile("Kept")};
    {
        // A second repository writes the seed: it loads first, because saveDocument takes the
        // generation of a load.
        LearnRepository seeder(folder + QStringLiteral("/tavrin.sqlite3"));
        const quint64 generation = seeder.loadDocument().result().loadGeneration;
        seeder.saveDocument(document, generation).waitForFinished();
    }
    // The failed state lets this bootstrap load again; it now finds the seeded document.
    s.bootstrap();
    ASSERT_TRUE(waitUntil([&] { return s.loadState() == LearnStore::LoadState::loaded; }));
    ASSERT_EQ(s.profiles().size(), 1);
    EXPECT_EQ(s.profiles().first().name, QStringLiteral("Kept"));

    // Changes work once the document is applied.
    s.createProfile(QStringLiteral("New"));
    EXPECT_EQ(s.profiles().size(), 2);
}

TEST_F(LearnStoreTest, ChangesBeforeTheLoadAreRefused) {
    seed(LearnDocument{{}, {learnProfile("Stored")}, std::nullopt, std::nullopt});
    LearnStore& s = makeStore();
    // Before any bootstrap, the change sets only the still-loading status; nothing is queued.
    s.createProfile(QStringLiteral("Early"));
    EXPECT_EQ(s.statusMessage(), LearnStore::kStillLoadingText);
    EXPECT_TRUE(s.profiles().isEmpty());
    s.bootstrap();
    ASSERT_TRUE(waitUntil([&] { return s.loadState() == LearnStore::LoadState::loaded; }));
    settle(s);
    // Once the load has settled, the stored document still has only "Stored", so the early profile
    // was dropped rather than applied later.
    ASSERT_EQ(storedDocument().profiles.size(), 1);
}

TEST_F(LearnStoreTest, LoadFillsEmptyResultPathsAndTakesThePhaseOfTheLastResult) {
    const LearnFileRecord raw = learnFile("/R/a.dng", LearnFileType::original);
    const LearnFileRecord edited = learnFile("/E/a.jpg", LearnFileType::edited);
    const LearnPairCandidate first = pairCandidate(edited, raw.id);
    const LearnPairCandidate second = pairCandidate(edited, raw.id);
    // The completion times sort as unknownFiles (…000), missingPaths (…100) and ownPaths (…200),
    // which gives the indexes checked below.
    LearnInterpretationResult missingPaths = interpretationResult(first, edited, raw, at(1'700'000'100));
    missingPaths.rawFilePath.clear();
    missingPaths.editedFilePath.clear();
    LearnInterpretationResult ownPaths = interpretationResult(second, edited, raw, at(1'700'000'200));
    ownPaths.rawFilePath = QStringLiteral("/elsewhere/a.dng");
    ownPaths.phase = LearnInterpretationPhase::failed;
    LearnInterpretationResult unknownFiles = interpretationResult(pairCandidate(edited, raw.id), edited, raw,
                                                                  at(1'700'000'000));
    // This raw ID matches no file record, so the load has no path to fill in and index 0 stays
    // empty.
    unknownFiles.rawFileID = QUuid::createUuid();
    unknownFiles.rawFilePath.clear();
    seed(LearnDocument{{raw, edited}, {}, std::nullopt, std::nullopt}, {missingPaths, ownPaths, unknownFiles});

    LearnStore& s = loadedStore();
    ASSERT_EQ(s.interpretationResults().size(), 3);
    // Repository order: by completion date.
    EXPECT_TRUE(s.interpretationResults()[0].rawFilePath.isEmpty());
    // missingPaths, at index 1, gets both paths from the records of raw and edited.
    EXPECT_EQ(s.interpretationResults()[1].rawFilePath, raw.filePath);
    EXPECT_EQ(s.interpretationResults()[1].editedFilePath, edited.filePath);
    // A path that is already set is kept, even if it differs from the file record.
    EXPECT_EQ(s.interpretationResults()[2].rawFilePath, QStringLiteral("/elsewhere/a.dng"));
    // The phase comes from the result completed last, ownPaths, which failed.
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::failed);
    EXPECT_EQ(s.interpretationResultsRevision(), 1);
}

TEST_F(LearnStoreTest, DerivedCountsAndOnlyTheNewestDerivationIsPublished) {
    seed(LearnDocument{{learnFile("/A/1.dng", LearnFileType::original), learnFile("/A/B/2.dng", LearnFileType::original),
                        learnFile("/A/B/3.dng", LearnFileType::original), learnFile("/D/4.dng", LearnFileType::original),
                        learnFile("/E/5.dng", LearnFileType::original), learnFile("/C/1.jpg", LearnFileType::edited), learnFile("/C/2.jpg", LearnFileType::edited)},
                       {},
                       std::nullopt,
                       std::nullopt});
    LearnStore& s = loadedStore();
    // Five originals lie in four folders, /A, /A/B, /D and /E: a subfolder counts as a folder of
    // its own.
    EXPECT_EQ(s.originalFileCount(), 5);
    EXPECT_EQ(s.originalFolderCount(), 4);
    EXPECT_EQ(s.editedFileCount(), 2);
    EXPECT_EQ(s.editedFolderCount(), 1);
    ASSERT_EQ(s.editedFolderTree().size(), 1);
    EXPECT_EQ(s.editedFolderTree().first().assetCount, 2);

    // Two assignments of `files` in one turn: only the second derivation is published.
    SignalCounter published(&s, &LearnStore::originalFileCountChanged);
    // Both removals change files in the same turn, before settle; one signal with the final count
    // shows that the first derivation was dropped.
    s.removeLibraryFolder(QStringLiteral("/D"), LearnFileType::original);
    s.removeLibraryFolder(QStringLiteral("/E"), LearnFileType::original);
    settle(s);
    EXPECT_EQ(published.count(), 1);
    // Three originals remain, in /A and /A/B.
    EXPECT_EQ(s.originalFileCount(), 3);
    EXPECT_EQ(s.originalFolderCount(), 2);
}

TEST(LearnStoreDerivation, FoldersAndTheirSubfoldersCountSeparately) {
    // The static derivation, called directly without a store or a load.
    const LearnStore::DerivedLibraryState state = LearnStore::computeDerivedLibraryState(
        {learnFile("/A/x.dng", LearnFileType::original), learnFile("/A/B/y.dng", LearnFileType::original),
         learnFile("/C/z.jpg", LearnFileType::edited)});
    EXPECT_EQ(state.originalFolderCount, 2);
    EXPECT_EQ(state.editedFolderCount, 1);
    EXPECT_EQ(state.originalFileCount, 2);
    EXPECT_EQ(state.editedFileCount, 1);
}

TEST_F(LearnStoreTest, SavesKeepRequestOrderAndStoreTheNewestDocumentLast) {
    seed(LearnDocument{});
    LearnStore& s = loadedStore();
    // Each create requests a save. The stored document after settling is the final state, with
    // Profile 19 last and selected.
    for (int i = 0; i < 20; ++i) {
        s.createProfile(QStringLiteral("Profile %1").arg(i));
    }
    settle(s);
    const LearnDocument stored = storedDocument();
    ASSERT_EQ(stored.profiles.size(), 20);
    EXPECT_EQ(stored.profiles.last().name, QStringLiteral("Profile 19"));
    EXPECT_EQ(stored.selectedProfileID, s.profiles().last().id);
}

TEST_F(LearnStoreTest, ASaveOfAnOlderLoadIsRefusedAndSaid) {
    seed(LearnDocument{{}, {learnProfile("Stored")}, std::nullopt, std::nullopt});
    LearnStore& s = loadedStore();
    // Another load of the shared repository: the store's document may no longer be the stored one.
    repository->loadDocument().waitForFinished();
    s.createProfile(QStringLiteral("Late"));
    ASSERT_TRUE(waitUntil([&] { return s.isSavingIdle(); }));
    EXPECT_TRUE(s.statusMessage().startsWith(QStringLiteral("The creative library could not be saved: ")))
        << s.statusMessage().toStdString();
    // The refused save left the stored document as it was seeded.
    ASSERT_EQ(storedDocument().profiles.size(), 1);
    EXPECT_EQ(storedDocument().profiles.first().name, QStringLiteral("Stored"));
}

TEST_F(LearnStoreTest, SaveQueueRunsOneSaveAndKeepsOnlyTheNewestWaitingSnapshot) {
    seed(LearnDocument{});
    const quint64 generation = repository->loadDocument().result().loadGeneration;
    {
        LearnDocumentSaveQueue queue(repository);
        for (int i = 1; i <= 5; ++i) {
            LearnDocument document;
            for (int k = 0; k < i; ++k) {
                document.profiles.append(learnProfile(QStringLiteral("P%1").arg(k)));
            }
            // The first call submits at once. Each later call replaces the snapshot that is
            // waiting, so only the five-profile one remains.
            queue.save(document, generation);
        }
        // One save submitted on return and two once idle: the waiting five-profile snapshot is
        // written by a single second save.
        EXPECT_EQ(queue.submittedSaveCount(), 1);
        ASSERT_TRUE(waitUntil([&] { return queue.isIdle(); }));
        EXPECT_EQ(queue.submittedSaveCount(), 2);
        EXPECT_EQ(storedDocument().profiles.size(), 5);

        // A snapshot still waiting when the queue goes away is saved all the same.
        queue.save(LearnDocument{}, generation);
        LearnDocument last;
        last.profiles = {learnProfile("Last")};
        queue.save(last, generation);
    }
    repository.reset(); // waits for what was requested
    // "Last" is stored, so the snapshot still waiting when the queue was destroyed was written
    // after the empty one.
    ASSERT_EQ(storedDocument().profiles.size(), 1);
    EXPECT_EQ(storedDocument().profiles.first().name, QStringLiteral("Last"));
}
