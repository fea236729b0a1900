#include "learn/data/LearnRepository.h"

#include "catalog/SQLiteHelpers.h"
#include "core/Dates.h"
#include "core/Identifiers.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace tavrin;

namespace {

const QStringList kWorkspaceTables{
    QStringLiteral("creative_library_pairing_workspace"),
    QStringLiteral("creative_library_pairing_workspace_source_folders"),
    QStringLiteral("creative_library_pairing_workspace_pair_candidates"),
    QStringLiteral("creative_library_pairing_workspace_pair_candidate_raw_file_ids"),
    QStringLiteral("creative_library_pairing_workspace_conflicts"),
    QStringLiteral("creative_library_pairing_workspace_conflict_raw_file_ids"),
};

QDateTime wholeSeconds(const QDateTime& date) { return dateFromUnixSeconds(unixSeconds(date)); }
std::optional<QDateTime> wholeSeconds(const std::optional<QDateTime>& date) {
    return date ? std::optional<QDateTime>(wholeSeconds(*date)) : std::nullopt;
}
QDateTime at(qint64 milliseconds) { return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc()); }

LearnFileRecord file(const QString& path, LearnFileType type, std::optional<qint64> sequence) {
    const QFileInfo info(path);
    return LearnFileRecord{makeUuid(),
                           path,
                           info.fileName(),
                           info.suffix().toLower(),
                           info.path(),
                           12345,
                           at(1'700'000'000'750),
                           at(-1'500), // before 1970, with a fraction
                           sequence,
                           type};
}

// A document that uses every field, every list and every optional.
LearnDocument sampleDocument() {
    LearnDocument d;
    d.files = {file("/photos/raw/IMG_0001.CR3", LearnFileType::original, 1),
               file("/photos/edits/IMG_0001.jpg", LearnFileType::edited, 0),
               file("/photos/edits/cover.jpg", LearnFileType::edited, std::nullopt),
               file("/photos/edits/minus-5.jpg", LearnFileType::edited, -5)};
    d.profiles = {
        LearnProfile{makeUuid(), "Warm", {"/photos/edits", "/photos/more"}, at(1'600'000'000'999),
                     at(1'650'000'000'001), at(1'660'000'000'500), "Trained on 2 photos", "/x/trained-model.json"},
        LearnProfile{makeUuid(), "Cool", {}, at(1'600'000'000'000), at(1'600'000'000'000), std::nullopt, "",
                     std::nullopt},
    };
    LearnPairingWorkspace w = LearnPairingWorkspace::empty(at(1'690'000'000'250));
    w.sourceFolderPaths = {"/photos/edits"};
    w.pairCandidates = {
        LearnPairCandidate{makeUuid(), d.files[1].id, d.files[0].id, {d.files[0].id, makeUuid(), makeUuid()}, 0.875,
                           "Same base name", LearnPairStatus::suggested, d.files[0].id},
        LearnPairCandidate{makeUuid(), d.files[2].id, std::nullopt, {}, -0.0, "No original",
                           LearnPairStatus::ignored, std::nullopt},
    };
    w.conflicts = {
        LearnConflict{makeUuid(), d.files[2].id, LearnConflictKind::missingRaw, "Missing original", "None found.",
                      {}, std::nullopt, std::nullopt},
        LearnConflict{makeUuid(), d.files[3].id, LearnConflictKind::burstAmbiguous, "Burst", "Pick one.",
                      {makeUuid(), makeUuid(), makeUuid()}, makeUuid(), LearnPairStatus::manual},
    };
    w.state = w.derivedState();
    d.pairingWorkspace = w;
    d.selectedProfileID = d.profiles[1].id;
    return d;
}

// The document as it reads back: every date without its fraction of a second.
LearnDocument truncated(LearnDocument d) {
    for (LearnFileRecord& f : d.files) {
        f.modifiedAt = wholeSeconds(f.modifiedAt);
        f.capturedAt = wholeSeconds(f.capturedAt);
    }
    for (LearnProfile& p : d.profiles) {
        p.createdAt = wholeSeconds(p.createdAt);
        p.updatedAt = wholeSeconds(p.updatedAt);
        p.lastTrainedAt = wholeSeconds(p.lastTrainedAt);
    }
    if (d.pairingWorkspace) {
        d.pairingWorkspace->createdAt = wholeSeconds(d.pairingWorkspace->createdAt);
        d.pairingWorkspace->updatedAt = wholeSeconds(d.pairingWorkspace->updatedAt);
    }
    return d;
}

void expectSameDocument(const LearnDocument& actual, const LearnDocument& expected) {
    EXPECT_EQ(actual.files, expected.files);
    EXPECT_EQ(actual.profiles, expected.profiles);
    EXPECT_EQ(actual.pairingWorkspace, expected.pairingWorkspace);
    EXPECT_EQ(actual.selectedProfileID, expected.selectedProfileID);
}

LearnInterpretationResult sampleResult(const QUuid& pair, qint64 startedSeconds, std::optional<qint64> completedSeconds) {
    LearnInterpretationResult r;
    r.id = makeUuid();
    r.pairCandidateID = pair;
    r.startedAt = dateFromUnixSeconds(startedSeconds);
    r.completedAt = completedSeconds ? std::optional<QDateTime>(dateFromUnixSeconds(*completedSeconds)) : std::nullopt;
    r.phase = LearnInterpretationPhase::ready;
    r.editedFileID = makeUuid();
    r.rawFileID = makeUuid();
    r.editedFilePath = "/e/a.jpg";
    r.rawFilePath = "/r/a.dng";
    r.editedFileName = "a.jpg";
    r.rawFileName = "a.dng";
    r.rawImageWidth = 6000;
    r.rawImageHeight = 4000;
    r.editedImageWidth = 2048;
    r.editedImageHeight = 1365;
    r.interpretedPreviewPath = "/x/interpreted-preview.jpg";
    r.interpretedCropRect = DevelopCropRect{0.1, 0.05, 0.8, 0.9};
    r.interpretedCropPixelWidth = 4800;
    r.interpretedCropPixelHeight = 3600;
    r.comparisonScore = 87.5;
    r.averageDifference = 0.0625;
    r.adjustmentEstimate = LearnInterpretationAdjustmentEstimate{0.3, -0.2, 0.1, 0.05, -0.04, 0.02, 0.15, 0.25, 0.7};
    r.adjustmentSummary = "Exposure +0.30";
    return r;
}

class LearnRepositoryTest : public test::TempDataHomeTest {
protected:
    QString databasePath() const { return home.appDir() + QStringLiteral("/tavrin.sqlite3"); }

    // A second, independent connection to the same file, as the catalog keeps one.
    SQLiteConnection sideConnection() const { return SQLiteConnection::open(databasePath()); }

    qint64 count(const QString& sql) const {
        SQLiteConnection c = sideConnection();
        return queryCount(c.handle(), sql);
    }
    qint64 rows(const QString& table) const { return count(QStringLiteral("SELECT COUNT(*) FROM ") + table); }
    void exec(const QString& sql) const {
        SQLiteConnection c = sideConnection();
        executeSQL(sql, c.handle());
    }

    // A repository that has loaded, so that it may save.
    std::unique_ptr<LearnRepository> loadedRepository(
        std::chrono::milliseconds timeout = LearnRepository::kDefaultBusyTimeout,
        std::chrono::milliseconds retryLimit = LearnRepository::kDefaultBusyRetryLimit) {
        auto repository = std::make_unique<LearnRepository>(std::nullopt, timeout, retryLimit);
        repository->openIfNeeded().waitForFinished();
        load(*repository);
        return repository;
    }

    // Loads, and keeps the load's generation for the next save through `save`.
    LearnDocument load(LearnRepository& repository) {
        LoadedLearnDocument loaded = repository.loadDocument().result();
        generations[&repository] = loaded.loadGeneration;
        return loaded.document;
    }
    QFuture<void> save(LearnRepository& repository, const LearnDocument& document) {
        return repository.saveDocument(document, generations[&repository]);
    }

    std::map<const LearnRepository*, quint64> generations;
};

// MARK: Connection and schema

TEST_F(LearnRepositoryTest, OpeningCreatesTheSchemaOnceInTheApplicationFolder) {
    LearnRepository repository;
    EXPECT_FALSE(QFile::exists(databasePath())) << "construction touches no file";
    repository.openIfNeeded().waitForFinished();
    ASSERT_TRUE(QFile::exists(databasePath()));

    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'creative_library_%'"), 15);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'creative_library_%' "
                    "AND sql IS NOT NULL"),
              7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('creative_library_interpretation_results')"), 36);

    // The schema is prepared once per repository: a second open creates nothing, not even what
    // went missing in between.
    exec("DROP INDEX creative_library_profiles_position_index");
    repository.openIfNeeded().waitForFinished();
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'creative_library_profiles_position_index'"), 0);

    // A new repository on an existing database keeps its rows.
    exec("INSERT INTO creative_library_metadata VALUES ('selected_profile_id', 'kept')");
    LearnRepository second;
    second.openIfNeeded().waitForFinished();
    EXPECT_EQ(count("SELECT COUNT(*) FROM creative_library_metadata WHERE metadata_value = 'kept'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'creative_library_profiles_position_index'"), 1);
}

TEST_F(LearnRepositoryTest, FailedSchemaIsRetriedWhole) {
    QDir().mkpath(home.appDir());
    // A table that takes an index's name makes that index statement fail.
    exec("CREATE TABLE creative_library_indexed_files_position_index (x)");
    LearnRepository repository;
    EXPECT_THROW(repository.openIfNeeded().waitForFinished(), SQLiteError);
    EXPECT_EQ(rows("creative_library_interpretation_results"), 0) << "tables made before the failure stay";

    exec("DROP TABLE creative_library_indexed_files_position_index");
    repository.openIfNeeded().waitForFinished();
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'creative_library_%' "
                    "AND sql IS NOT NULL"),
              7);
}

TEST_F(LearnRepositoryTest, UnavailableApplicationFolderFailsTheOpenWithoutFallback) {
    // A data home below a regular file cannot be created.
    QFile blocker(home.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray goodHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (blocker.fileName() + QStringLiteral("/data")).toLocal8Bit());

    const QString fallback = QDir::tempPath() + QStringLiteral("/tavrin.sqlite3");
    const bool fallbackExisted = QFile::exists(fallback);
    LearnRepository repository;
    EXPECT_THROW(repository.openIfNeeded().waitForFinished(), FileSystemError);
    EXPECT_THROW(repository.loadDocument().waitForFinished(), FileSystemError);
    if (!fallbackExisted) {
        EXPECT_FALSE(QFile::exists(fallback));
    }

    // Once the folder can be made, the same repository opens where it belongs.
    qputenv("XDG_DATA_HOME", goodHome);
    repository.openIfNeeded().waitForFinished();
    EXPECT_TRUE(QFile::exists(databasePath()));
}

TEST_F(LearnRepositoryTest, OpenFailureLeavesNoConnectionAndIsRetried) {
    const QString folder = home.path() + QStringLiteral("/later");
    LearnRepository repository(folder + QStringLiteral("/tavrin.sqlite3"));
    try {
        repository.openIfNeeded().waitForFinished();
        FAIL() << "opening in a missing folder must fail";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("TavrinApp.SQLite"));
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    repository.openIfNeeded().waitForFinished();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/tavrin.sqlite3")));
}

// MARK: Document

TEST_F(LearnRepositoryTest, EmptyDocumentRoundTrips) {
    auto repository = loadedRepository();
    save(*repository, LearnDocument{}).waitForFinished();
    for (const char* table : {"creative_library_metadata", "creative_library_indexed_files", "creative_library_profiles",
                              "creative_library_profile_source_folders", "creative_library_pairing_workspace"}) {
        EXPECT_EQ(rows(QLatin1String(table)), 0) << table;
    }
    const LearnDocument loaded = load(*repository);
    expectSameDocument(loaded, LearnDocument{});
}

TEST_F(LearnRepositoryTest, SaveThenLoadLosesOnlyFractionsOfSeconds) {
    const LearnDocument document = sampleDocument();
    {
        auto repository = loadedRepository();
        save(*repository, document).waitForFinished();
    }
    LearnRepository fresh;
    const LearnDocument loaded = load(fresh);
    expectSameDocument(loaded, truncated(document));
    // Truncation is toward zero, also before 1970.
    EXPECT_EQ(loaded.files[0].capturedAt, dateFromUnixSeconds(-1));
    EXPECT_EQ(loaded.files[1].sequenceNumber, 0);
    EXPECT_EQ(loaded.files[3].sequenceNumber, -5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM creative_library_indexed_files WHERE sequence_number = '-5'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM creative_library_pairing_workspace WHERE id = "
                    "'00000000-0000-0000-0000-000000000001' AND position = 0"),
              1);
}

TEST_F(LearnRepositoryTest, ASaveCountsOnlyForTheLoadItsCallerHasSeen) {
    auto earlier = loadedRepository();
    save(*earlier, sampleDocument()).waitForFinished();

    LearnRepository repository;
    // Refused before any load.
    try {
        repository.saveDocument(LearnDocument{}, 0).waitForFinished();
        FAIL() << "a save before the first load must be refused";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("TavrinApp.Learn"));
        EXPECT_EQ(error.code(), 1);
    }
    // A save requested right after a load, before its result was seen, cannot name it.
    QFuture<LoadedLearnDocument> loading = repository.loadDocument();
    QFuture<void> early = repository.saveDocument(LearnDocument{}, 0);
    const LoadedLearnDocument first = loading.result();
    EXPECT_EQ(first.document.files.size(), 4);
    EXPECT_THROW(early.waitForFinished(), Error);
    EXPECT_EQ(rows("creative_library_indexed_files"), 4) << "the stored document is untouched";

    // A later load makes saves built on the earlier one stale.
    const LoadedLearnDocument second = repository.loadDocument().result();
    try {
        repository.saveDocument(LearnDocument{}, first.loadGeneration).waitForFinished();
        FAIL() << "a save built on an older load must be refused";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("TavrinApp.Learn"));
        EXPECT_EQ(error.code(), 2);
    }
    EXPECT_EQ(rows("creative_library_indexed_files"), 4);

    repository.saveDocument(LearnDocument{}, second.loadGeneration).waitForFinished();
    EXPECT_EQ(rows("creative_library_indexed_files"), 0);
}

TEST_F(LearnRepositoryTest, AFailedLoadCanBeAskedAgain) {
    const QString folder = home.path() + QStringLiteral("/later");
    LearnRepository repository(folder + QStringLiteral("/tavrin.sqlite3"));
    EXPECT_THROW(repository.loadDocument().waitForFinished(), SQLiteError);
    EXPECT_THROW(repository.saveDocument(LearnDocument{}, 1).waitForFinished(), Error);
    ASSERT_TRUE(QDir().mkpath(folder));
    const LoadedLearnDocument loaded = repository.loadDocument().result();
    EXPECT_NO_THROW(repository.saveDocument(sampleDocument(), loaded.loadGeneration).waitForFinished());
}

TEST_F(LearnRepositoryTest, StoredValuesThatDoNotDecodeTakeTheirFallbacks) {
    auto repository = loadedRepository();
    const LearnDocument document = sampleDocument();
    save(*repository, document).waitForFinished();
    const LearnPairingWorkspace& w = *document.pairingWorkspace;
    const QString secondConflict = uuidText(w.conflicts[1].id);
    const QString firstCandidate = uuidText(w.pairCandidates[0].id);

    exec("UPDATE creative_library_indexed_files SET sequence_number = '12a', kind = 'Edited' WHERE position = 1");
    exec("UPDATE creative_library_indexed_files SET sequence_number = '' WHERE position = 0");
    exec("UPDATE creative_library_indexed_files SET sequence_number = '+7', id = 'not-a-uuid' WHERE position = 2");
    exec("UPDATE creative_library_indexed_files SET sequence_number = '99999999999999999999' WHERE position = 3");
    exec("UPDATE creative_library_pairing_workspace SET state = 'Ready'");
    exec("UPDATE creative_library_pairing_workspace_pair_candidates SET status = 'ignored ', "
         "selected_raw_file_id = 'nope' WHERE position = 0");
    exec("UPDATE creative_library_pairing_workspace_conflicts SET kind = 'unknown', resolution = 'Manual' "
         "WHERE position = 1");
    exec(QStringLiteral("UPDATE creative_library_pairing_workspace_conflict_raw_file_ids SET raw_file_id = 'bad' "
                        "WHERE conflict_id = '%1' AND position = 1")
             .arg(secondConflict));
    exec(QStringLiteral("UPDATE creative_library_pairing_workspace_pair_candidate_raw_file_ids SET raw_file_id = "
                        "'bad' WHERE candidate_id = '%1' AND position = 1")
             .arg(firstCandidate));
    exec("UPDATE creative_library_metadata SET metadata_value = 'not an id'");

    const LearnDocument loaded = load(*repository);
    ASSERT_EQ(loaded.files.size(), 4);
    EXPECT_EQ(loaded.files[0].sequenceNumber, std::nullopt);
    EXPECT_EQ(loaded.files[1].sequenceNumber, std::nullopt);
    EXPECT_EQ(loaded.files[1].fileType, LearnFileType::original);
    EXPECT_EQ(loaded.files[2].sequenceNumber, 7);
    EXPECT_FALSE(loaded.files[2].id.isNull());
    EXPECT_NE(loaded.files[2].id, document.files[2].id);
    EXPECT_EQ(loaded.files[3].sequenceNumber, std::nullopt) << "overflow";

    ASSERT_TRUE(loaded.pairingWorkspace);
    const LearnPairingWorkspace& lw = *loaded.pairingWorkspace;
    EXPECT_EQ(lw.state, LearnPairingWorkspaceState::draft);
    EXPECT_EQ(lw.pairCandidates[0].status, LearnPairStatus::suggested);
    EXPECT_EQ(lw.pairCandidates[0].selectedRawFileID, std::nullopt);
    const QList<QUuid> expectedCandidateIDs{w.pairCandidates[0].candidateRawFileIDs[0],
                                            w.pairCandidates[0].candidateRawFileIDs[2]};
    EXPECT_EQ(lw.pairCandidates[0].candidateRawFileIDs, expectedCandidateIDs);
    EXPECT_EQ(lw.conflicts[1].kind, LearnConflictKind::manualSelectionRequired);
    EXPECT_EQ(lw.conflicts[1].resolution, std::nullopt);
    const QList<QUuid> expectedIDs{w.conflicts[1].candidateRawFileIDs[0], w.conflicts[1].candidateRawFileIDs[2]};
    EXPECT_EQ(lw.conflicts[1].candidateRawFileIDs, expectedIDs);
    EXPECT_EQ(loaded.selectedProfileID, std::nullopt);
}

TEST_F(LearnRepositoryTest, SelectedProfileAndWorkspaceAreWrittenOnlyWhenPresent) {
    auto repository = loadedRepository();
    save(*repository, sampleDocument()).waitForFinished();
    for (const QString& table : kWorkspaceTables) {
        EXPECT_GT(rows(table), 0) << qPrintable(table);
    }

    LearnDocument without = sampleDocument();
    without.pairingWorkspace.reset();
    without.selectedProfileID = makeUuid(); // names no profile: stored as it is
    save(*repository, without).waitForFinished();
    for (const QString& table : kWorkspaceTables) {
        EXPECT_EQ(rows(table), 0) << qPrintable(table);
    }
    LearnDocument loaded = load(*repository);
    EXPECT_FALSE(loaded.pairingWorkspace);
    EXPECT_EQ(loaded.selectedProfileID, without.selectedProfileID);

    without.selectedProfileID.reset();
    save(*repository, without).waitForFinished();
    EXPECT_EQ(rows("creative_library_metadata"), 0);
    EXPECT_EQ(load(*repository).selectedProfileID, std::nullopt);
}

TEST_F(LearnRepositoryTest, SaveFailingOnItsLastRowLeavesEveryTableAsBefore) {
    auto repository = loadedRepository();
    const LearnDocument first = sampleDocument();
    save(*repository, first).waitForFinished();
    repository->saveInterpretationResult(sampleResult(makeUuid(), 100, 200)).waitForFinished();

    const QString snapshot = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM creative_library_indexed_files) * 1000000 + "
        "(SELECT COUNT(*) FROM creative_library_profiles) * 10000 + "
        "(SELECT COUNT(*) FROM creative_library_pairing_workspace_conflict_raw_file_ids) * 100 + "
        "(SELECT COUNT(*) FROM creative_library_interpretation_results)");
    const qint64 before = count(snapshot);

    LearnDocument second = sampleDocument();
    second.profiles.removeLast();
    // The last row written is the last raw-file id of the last conflict; make exactly it fail.
    const QUuid poison = second.pairingWorkspace->conflicts.last().candidateRawFileIDs.last();
    exec(QStringLiteral("CREATE TRIGGER fail_last BEFORE INSERT ON "
                        "creative_library_pairing_workspace_conflict_raw_file_ids WHEN NEW.raw_file_id = '%1' "
                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
             .arg(uuidText(poison)));

    EXPECT_THROW(save(*repository, second).waitForFinished(), SQLiteError);
    EXPECT_EQ(count(snapshot), before);
    expectSameDocument(load(*repository), truncated(first));

    // The repository stays usable, and results survive document saves.
    exec("DROP TRIGGER fail_last");
    save(*repository, second).waitForFinished();
    expectSameDocument(load(*repository), truncated(second));
    EXPECT_EQ(rows("creative_library_interpretation_results"), 1);
}

TEST_F(LearnRepositoryTest, RepeatedKeysKeepTheLaterElement) {
    auto repository = loadedRepository();
    LearnDocument document;
    LearnFileRecord a = file("/p/a.jpg", LearnFileType::edited, 1);
    LearnFileRecord b = a;
    b.id = makeUuid();
    b.fileSize = 99;
    document.files = {a, b};
    save(*repository, document).waitForFinished();
    const LearnDocument loaded = load(*repository);
    ASSERT_EQ(loaded.files.size(), 1);
    EXPECT_EQ(loaded.files[0].id, b.id);
}

// MARK: Interpretation results

TEST_F(LearnRepositoryTest, ResultsRoundTripInCompletionOrderAndKeepOnePerPair) {
    auto repository = loadedRepository();
    const QUuid pairA = makeUuid();
    const QUuid pairB = makeUuid();
    const QUuid pairC = makeUuid();
    LearnInterpretationResult late = sampleResult(pairA, 10, 500);
    LearnInterpretationResult early = sampleResult(pairB, 20, 300);
    LearnInterpretationResult pending = sampleResult(pairC, 30, std::nullopt);
    late.trainedAt = dateFromUnixSeconds(600);
    late.trainedProfileIDs = {makeUuid()};
    for (const auto& r : {late, early, pending}) {
        repository->saveInterpretationResult(r).waitForFinished();
    }
    QList<LearnInterpretationResult> loaded = repository->loadInterpretationResults().result();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0], pending);
    EXPECT_EQ(loaded[1], early);
    EXPECT_EQ(loaded[2], late);

    // A re-run of pair A with a new id replaces its row; saving a record again updates it.
    LearnInterpretationResult rerun = sampleResult(pairA, 700, 800);
    repository->saveInterpretationResult(rerun).waitForFinished();
    early.comparisonScore = 12.5;
    repository->saveInterpretationResult(early).waitForFinished();
    loaded = repository->loadInterpretationResults().result();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[1], early);
    EXPECT_EQ(loaded[2], rerun);
    EXPECT_TRUE(loaded[2].trainedProfileIDs.isEmpty());

    repository->deleteInterpretationResult(early.id).waitForFinished();
    repository->deleteInterpretationResult(makeUuid()).waitForFinished();
    EXPECT_EQ(repository->loadInterpretationResults().result().size(), 2);

    save(*repository, sampleDocument()).waitForFinished();
    repository->deleteAllInterpretationResults().waitForFinished();
    EXPECT_TRUE(repository->loadInterpretationResults().result().isEmpty());
    EXPECT_EQ(rows("creative_library_indexed_files"), 4) << "document tables untouched";
}

TEST_F(LearnRepositoryTest, StoredResultValuesThatDoNotDecodeTakeTheirFallbacks) {
    auto repository = loadedRepository();
    LearnInterpretationResult failed = sampleResult(makeUuid(), 10, 20);
    failed.phase = LearnInterpretationPhase::failed;
    LearnInterpretationResult damaged = sampleResult(makeUuid(), 11, 30);
    repository->saveInterpretationResult(failed).waitForFinished();
    repository->saveInterpretationResult(damaged).waitForFinished();
    exec(QStringLiteral("UPDATE creative_library_interpretation_results SET phase = 'Failed', id = 'x', "
                        "raw_file_id = 'not-an-id', trained_profile_ids = 'not json', completed_at = NULL "
                        "WHERE pair_candidate_id = '%1'")
             .arg(uuidText(damaged.pairCandidateID)));

    const QList<LearnInterpretationResult> loaded = repository->loadInterpretationResults().result();
    ASSERT_EQ(loaded.size(), 2);
    // The row without a completion date comes first.
    const LearnInterpretationResult& d = loaded[0];
    EXPECT_EQ(d.pairCandidateID, damaged.pairCandidateID);
    EXPECT_EQ(d.phase, LearnInterpretationPhase::ready);
    EXPECT_FALSE(d.id.isNull());
    EXPECT_FALSE(d.rawFileID.isNull());
    EXPECT_NE(d.rawFileID, damaged.rawFileID);
    EXPECT_TRUE(d.trainedProfileIDs.isEmpty());
    EXPECT_EQ(d.completedAt, std::nullopt);
    EXPECT_EQ(d.adjustmentEstimate, damaged.adjustmentEstimate);
    EXPECT_EQ(loaded[1], failed);
}

TEST_F(LearnRepositoryTest, MarkingMergesProfilesInIdentifierOrder) {
    auto repository = loadedRepository();
    LearnInterpretationResult r1 = sampleResult(makeUuid(), 10, 20);
    LearnInterpretationResult r2 = sampleResult(makeUuid(), 11, 21);
    repository->saveInterpretationResult(r1).waitForFinished();
    repository->saveInterpretationResult(r2).waitForFinished();

    const QUuid low = *parseUuid(QStringLiteral("0A000000-0000-4000-8000-000000000000"));
    const QUuid high = *parseUuid(QStringLiteral("c0000000-0000-4000-8000-000000000000"));

    const qint64 before = unixSeconds(QDateTime::currentDateTimeUtc());
    // An unknown id changes nothing and does not stop the others.
    repository->markInterpretationResultsTrained({makeUuid(), r1.id}, high).waitForFinished();
    repository->markInterpretationResultsTrained({r1.id, r2.id}, low).waitForFinished();
    const qint64 after = unixSeconds(QDateTime::currentDateTimeUtc());

    QList<LearnInterpretationResult> loaded = repository->loadInterpretationResults().result();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].trainedProfileIDs, (QList<QUuid>{low, high}));
    EXPECT_EQ(loaded[1].trainedProfileIDs, (QList<QUuid>{low}));
    ASSERT_TRUE(loaded[0].trainedAt);
    EXPECT_GE(unixSeconds(*loaded[0].trainedAt), before);
    EXPECT_LE(unixSeconds(*loaded[0].trainedAt), after);
    EXPECT_EQ(count("SELECT COUNT(*) FROM creative_library_interpretation_results WHERE trained_profile_ids = "
                    "'[\"0A000000-0000-4000-8000-000000000000\",\"C0000000-0000-4000-8000-000000000000\"]'"),
              1);

    // Marking again for a profile already listed only moves the training time; an unreadable
    // entry of the stored list disappears at the mark.
    exec(QStringLiteral("UPDATE creative_library_interpretation_results SET trained_at = 1000, "
                        "trained_profile_ids = '[\"junk\",\"%1\"]' WHERE id = '%2'")
             .arg(uuidText(low), uuidText(r2.id)));
    repository->markInterpretationResultsTrained({r2.id}, low).waitForFinished();
    loaded = repository->loadInterpretationResults().result();
    EXPECT_EQ(loaded[1].trainedProfileIDs, (QList<QUuid>{low}));
    EXPECT_GE(unixSeconds(*loaded[1].trainedAt), before);
}

TEST_F(LearnRepositoryTest, MarkingWithNoResultsDoesNotOpenTheDatabase) {
    const QString path = home.path() + QStringLiteral("/untouched.sqlite3");
    LearnRepository repository(path);
    repository.markInterpretationResultsTrained({}, makeUuid()).waitForFinished();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LearnRepositoryTest, AMarkOrADeletionThatFailsSaysSo) {
    // A lost mark would train the same photos again.
    LearnRepository broken(home.path() + QStringLiteral("/missing/folder/db.sqlite3"));
    EXPECT_THROW(broken.markInterpretationResultsTrained({makeUuid()}, makeUuid()).waitForFinished(), SQLiteError);
    EXPECT_THROW(broken.deleteInterpretationResult(makeUuid()).waitForFinished(), SQLiteError);

    auto repository = loadedRepository(std::chrono::milliseconds(20), std::chrono::milliseconds(100));
    const LearnInterpretationResult result = sampleResult(makeUuid(), 1, 2);
    repository->saveInterpretationResult(result).waitForFinished();
    SQLiteConnection catalog = sideConnection();
    executeSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), catalog.handle());
    EXPECT_THROW(repository->markInterpretationResultsTrained({result.id}, makeUuid()).waitForFinished(), SQLiteError);
    EXPECT_THROW(repository->deleteInterpretationResult(result.id).waitForFinished(), SQLiteError);
    executeSQL(QStringLiteral("ROLLBACK"), catalog.handle());
    EXPECT_EQ(count("SELECT COUNT(*) FROM creative_library_interpretation_results WHERE trained_at IS NULL"), 1);
}

TEST_F(LearnRepositoryTest, StoredIdentifierListsDecodeLeniently) {
    const QUuid a = *parseUuid(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    const QUuid b = *parseUuid(QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
    EXPECT_EQ(LearnRepository::encodeUUIDList({}), QStringLiteral("[]"));
    EXPECT_EQ(LearnRepository::encodeUUIDList({b, a}),
              QStringLiteral("[\"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE\",\"11111111-2222-4333-8444-555555555555\"]"));

    const struct {
        std::optional<QString> text;
        QList<QUuid> expected;
    } cases[] = {
        {std::nullopt, {}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral(""), {}},
        {QStringLiteral("{\"a\":1}"), {}},
        {QStringLiteral("[1, \"11111111-2222-4333-8444-555555555555\"]"), {}},
        {QStringLiteral("[ \"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee\" , \"x\", \"11111111-2222-4333-8444-555555555555\"]"),
         {b, a}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LearnRepository::decodeUUIDList(c.text), c.expected) << qPrintable(c.text.value_or("NULL"));
    }
}

// MARK: Sharing the file with the catalog

TEST_F(LearnRepositoryTest, SaveWaitsForAShortCatalogWriteTransaction) {
    auto repository = loadedRepository();
    SQLiteConnection catalog = sideConnection();
    executeSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), catalog.handle());
    executeSQL(QStringLiteral("CREATE TABLE catalog_side (x)"), catalog.handle());

    QFuture<void> pending = save(*repository, sampleDocument());
    QThread::msleep(200);
    EXPECT_FALSE(pending.isFinished()) << "the save waits for the catalog's lock";
    executeSQL(QStringLiteral("COMMIT"), catalog.handle());

    EXPECT_NO_THROW(pending.waitForFinished());
    EXPECT_EQ(rows("creative_library_indexed_files"), 4);
}

TEST_F(LearnRepositoryTest, WritesWaitOutACatalogWriteLongerThanTheBusyTimeout) {
    // Each attempt waits 50 ms for the lock; the catalog holds it for far longer.
    auto repository = loadedRepository(std::chrono::milliseconds(50), std::chrono::seconds(20));
    const LearnInterpretationResult result = sampleResult(makeUuid(), 1, 2);
    save(*repository, LearnDocument{}).waitForFinished();
    repository->saveInterpretationResult(result).waitForFinished();

    SQLiteConnection catalog = sideConnection();
    executeSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), catalog.handle());
    executeSQL(QStringLiteral("CREATE TABLE catalog_side (x)"), catalog.handle());
    QFuture<void> saved = save(*repository, sampleDocument());
    QFuture<void> marked = repository->markInterpretationResultsTrained({result.id}, makeUuid());
    QThread::msleep(600);
    EXPECT_FALSE(saved.isFinished());
    executeSQL(QStringLiteral("COMMIT"), catalog.handle());

    EXPECT_NO_THROW(saved.waitForFinished());
    EXPECT_NO_THROW(marked.waitForFinished());
    EXPECT_EQ(rows("creative_library_indexed_files"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM creative_library_interpretation_results WHERE trained_at IS NOT NULL"), 1);
}

TEST_F(LearnRepositoryTest, SaveThatCannotGetTheLockFailsBusyAndChangesNothing) {
    auto repository = loadedRepository(std::chrono::milliseconds(50), std::chrono::milliseconds(200));
    save(*repository, sampleDocument()).waitForFinished();

    SQLiteConnection catalog = sideConnection();
    executeSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), catalog.handle());
    try {
        save(*repository, LearnDocument{}).waitForFinished();
        FAIL() << "the save must fail while the catalog holds the write lock";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code(), 5);
    }
    EXPECT_THROW(repository->saveInterpretationResult(sampleResult(makeUuid(), 1, 2)).waitForFinished(), SQLiteError);
    executeSQL(QStringLiteral("ROLLBACK"), catalog.handle());

    EXPECT_EQ(rows("creative_library_indexed_files"), 4);
    EXPECT_EQ(rows("creative_library_interpretation_results"), 0);
}

TEST_F(LearnRepositoryTest, OperationsRunInRequestOrderFromAnyThread) {
    auto repository = loadedRepository();
    std::vector<QFuture<void>> saves;
    for (int i = 0; i < 20; ++i) {
        LearnDocument d;
        for (int j = 0; j <= i; ++j) {
            d.files.append(file(QStringLiteral("/p/%1.jpg").arg(j), LearnFileType::edited, j));
        }
        saves.push_back(save(*repository, d));
    }
    // A caller on another thread waits for its own result.
    std::thread other([&repository] { EXPECT_EQ(repository->loadDocument().result().document.files.size(), 20); });
    other.join();
    for (auto& save : saves) {
        save.waitForFinished();
    }
}

} // namespace
