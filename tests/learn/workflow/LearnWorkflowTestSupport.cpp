#include "LearnWorkflowTestSupport.h"

#include "core/Error.h"
#include "core/Identifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

LearnConflict conflictOf(const LearnFileRecord& edited, LearnConflictKind kind, QList<QUuid> candidates) {
    LearnConflict conflict;
    conflict.id = QUuid::createUuid();
    conflict.editedFileID = edited.id;
    conflict.kind = kind;
    conflict.title = QStringLiteral("Low confidence");
    conflict.candidateRawFileIDs = std::move(candidates);
    return conflict;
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

ScriptedInterpreter::ScriptedInterpreter(QString rootFolder) : root(std::move(rootFolder)) {}

QList<LearnInterpretationWorkItem> ScriptedInterpreter::makeWorkItems(const QList<LearnFileRecord>& files,
                                                                      const QList<LearnPairCandidate>& candidates,
                                                                      const QSet<QUuid>& excluding) const {
    QHash<QUuid, LearnFileRecord> byID;
    for (const LearnFileRecord& file : files) {
        byID.insert(file.id, file);
    }
    QList<LearnInterpretationWorkItem> items;
    for (const LearnPairCandidate& candidate : candidates) {
        if (auto item = LearnInterpretationService::makeWorkItem(byID, candidate, excluding)) {
            items.append(*item);
        }
    }
    return items;
}

LearnInterpretationResult ScriptedInterpreter::interpret(const LearnInterpretationWorkItem& item,
                                                         const LearnInterpretationProgress& progress) const {
    int call = 0;
    {
        std::unique_lock lock(mutex_);
        call = ++calls_;
        if (call == heldCall_) {
            released_.wait(lock, [this] { return isReleased_; });
        }
        if (call == failingCall_) {
            throw Error(QStringLiteral("TavrinApp.Interpretation"), failureCode_, failure_);
        }
    }
    if (progress) {
        progress(LearnInterpretationPhase::rendering, 0, 1, QStringLiteral("Rendering the original"));
    }
    const QString folder = root + QLatin1Char('/') +
                           LearnInterpretationService::pairFolderName(item.pairCandidateID, item.edited.fileName);
    QDir().mkpath(folder);
    QFile preview(folder + QStringLiteral("/interpreted-preview.jpg"));
    preview.open(QIODevice::WriteOnly);
    preview.write("jpeg");
    LearnInterpretationResult result;
    result.id = makeUuid();
    result.pairCandidateID = item.pairCandidateID;
    result.startedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + call, QTimeZone::utc());
    result.completedAt = result.startedAt.addSecs(1);
    result.phase = LearnInterpretationPhase::ready;
    result.editedFileID = item.edited.id;
    result.rawFileID = item.raw.id;
    result.editedFilePath = item.edited.filePath;
    result.rawFilePath = item.raw.filePath;
    result.editedFileName = item.edited.fileName;
    result.rawFileName = item.raw.fileName;
    result.interpretedPreviewPath = preview.fileName();
    result.adjustmentEstimate.exposure = 0.1 * call;
    result.adjustmentEstimate.confidence = 0.8;
    result.adjustmentSummary = QStringLiteral("Exposure +%1%").arg(call);
    return result;
}

void ScriptedInterpreter::failCall(int call, QString failure, int code) {
    std::lock_guard lock(mutex_);
    failingCall_ = call;
    failure_ = std::move(failure);
    failureCode_ = code;
}

void ScriptedInterpreter::holdCall(int call) {
    std::lock_guard lock(mutex_);
    heldCall_ = call;
    isReleased_ = false;
}

void ScriptedInterpreter::release() {
    {
        std::lock_guard lock(mutex_);
        isReleased_ = true;
    }
    released_.notify_all();
}

int ScriptedInterpreter::callCount() const {
    std::lock_guard lock(mutex_);
    return calls_;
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
    const quint64 generation = seeder.loadDocument().result().loadGeneration;
    seeder.saveDocument(document, generation).waitForFinished();
    for (const LearnInterpretationResult& result : results) {
        seeder.saveInterpretationResult(result).waitForFinished();
    }
}

LearnDocument LearnStoreTest::storedDocument() {
    LearnRepository reader(databasePath());
    return reader.loadDocument().result().document;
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
