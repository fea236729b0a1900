#include "LearnWorkflowTestSupport.h"

#include "core/Identifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace tavrin::test {

LearnFileRecord learnFile(const QString& path, LearnFileType type, std::optional<QDateTime> modifiedAt) {
    const QFileInfo info(path);
    LearnFileRecord record;
    record.id = makeUuid();
    record.filePath = path;
    record.fileName = info.fileName();
    record.fileExtension = info.suffix();
    record.folderPath = info.path();
    record.fileSize = 1;
    record.modifiedAt = modifiedAt;
    record.fileType = type;
    return record;
}

LearnProfile learnProfile(const QString& name, QStringList sourceFolderPaths) {
    LearnProfile profile;
    profile.id = makeUuid();
    profile.name = name;
    profile.sourceFolderPaths = std::move(sourceFolderPaths);
    profile.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    profile.updatedAt = profile.createdAt;
    return profile;
}

LearnPairCandidate pairCandidate(const LearnFileRecord& edited, std::optional<QUuid> rawFileID, LearnPairStatus status,
                                 std::optional<QUuid> selectedRawFileID) {
    LearnPairCandidate candidate;
    candidate.id = makeUuid();
    candidate.editedFileID = edited.id;
    candidate.rawFileID = rawFileID;
    if (rawFileID) {
        candidate.candidateRawFileIDs = {*rawFileID};
    }
    candidate.confidence = 0.9;
    candidate.reason = QStringLiteral("Exact filename match (90%)");
    candidate.status = status;
    candidate.selectedRawFileID = selectedRawFileID;
    return candidate;
}

LearnInterpretationResult interpretationResult(const LearnPairCandidate& candidate, const LearnFileRecord& edited,
                                               const LearnFileRecord& raw, QDateTime completedAt) {
    LearnInterpretationResult result;
    result.id = makeUuid();
    result.pairCandidateID = candidate.id;
    result.startedAt = completedAt.addSecs(-5);
    result.completedAt = completedAt;
    result.phase = LearnInterpretationPhase::ready;
    result.editedFileID = edited.id;
    result.rawFileID = raw.id;
    result.editedFilePath = edited.filePath;
    result.rawFilePath = raw.filePath;
    result.editedFileName = edited.fileName;
    result.rawFileName = raw.fileName;
    result.adjustmentSummary = QStringLiteral("Exposure +10%");
    return result;
}

LearnPairingWorkspace workspace(QStringList sourceFolders, QList<LearnPairCandidate> candidates,
                                QList<LearnConflict> conflicts) {
    LearnPairingWorkspace w = LearnPairingWorkspace::empty(QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()));
    w.sourceFolderPaths = std::move(sourceFolders);
    w.pairCandidates = std::move(candidates);
    w.conflicts = std::move(conflicts);
    w.state = w.derivedState();
    return w;
}

LearnStoreTest::LearnStoreTest() : repository(std::make_shared<LearnRepository>(databasePath())) {}

LearnStoreTest::~LearnStoreTest() {
    if (store) {
        // Let queued saves reach the repository before the folders go away.
        waitUntil([this] { return store->isSavingIdle(); });
        store.reset();
    }
}

void LearnStoreTest::seed(const LearnDocument& document, const QList<LearnInterpretationResult>& results) {
    LearnRepository seeder(databasePath());
    seeder.loadDocument().waitForFinished();
    seeder.saveDocument(document).waitForFinished();
    for (const LearnInterpretationResult& result : results) {
        seeder.saveInterpretationResult(result).waitForFinished();
    }
}

LearnDocument LearnStoreTest::storedDocument() {
    LearnRepository reader(databasePath());
    return reader.loadDocument().result();
}

QList<LearnInterpretationResult> LearnStoreTest::storedResults() {
    LearnRepository reader(databasePath());
    return reader.loadInterpretationResults().result();
}

LearnStore& LearnStoreTest::makeStore(LearnStoreOptions options) {
    store = std::make_unique<LearnStore>(repository, renderService, std::move(options));
    return *store;
}

LearnStore& LearnStoreTest::loadedStore(LearnStoreOptions options) {
    LearnStore& s = makeStore(std::move(options));
    s.bootstrap();
    EXPECT_TRUE(waitUntil([&] { return s.loadState() != LearnStore::LoadState::loading; }));
    settle(s);
    return s;
}

void LearnStoreTest::settle(LearnStore& s) {
    EXPECT_TRUE(waitUntil([&] {
        int originals = 0;
        for (const LearnFileRecord& record : s.files()) {
            originals += record.fileType == LearnFileType::original ? 1 : 0;
        }
        return !s.isBusy() && s.isSavingIdle() && s.originalFileCount() == originals &&
               s.editedFileCount() == s.files().size() - originals;
    }));
}

void LearnStoreTest::touch(const QString& path, std::optional<QDateTime> modifiedAt) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush(); // a write flushed at close would set the date again
    if (modifiedAt) {
        ASSERT_TRUE(file.setFileTime(*modifiedAt, QFileDevice::FileModificationTime));
    }
}

} // namespace tavrin::test
