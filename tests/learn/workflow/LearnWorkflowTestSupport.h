#pragma once

#include "learn/data/LearnRepository.h"
#include "learn/workflow/LearnStore.h"
#include "rendering/DevelopRenderService.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrin::test {

// The UTC time `seconds` after the epoch.
inline QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()); }

// A record of an indexed file at `path`.
LearnFileRecord learnFile(const QString& path, LearnFileType type, std::optional<QDateTime> modifiedAt = std::nullopt);
LearnProfile learnProfile(const QString& name, QStringList sourceFolderPaths = {});
LearnPairCandidate pairCandidate(const LearnFileRecord& edited, std::optional<QUuid> rawFileID,
                                 LearnPairStatus status = LearnPairStatus::suggested,
                                 std::optional<QUuid> selectedRawFileID = std::nullopt);
LearnInterpretationResult interpretationResult(const LearnPairCandidate& candidate, const LearnFileRecord& edited,
                                               const LearnFileRecord& raw, QDateTime completedAt);
// A conflict of the edited file with these candidate originals.
LearnConflict conflictOf(const LearnFileRecord& edited, LearnConflictKind kind, QList<QUuid> candidates);
// A workspace with these folders and lists and the state the rule gives.
LearnPairingWorkspace workspace(QStringList sourceFolders, QList<LearnPairCandidate> candidates,
                                QList<LearnConflict> conflicts = {});

// An interpretation service that interprets by script: by default it reports one phase, writes
// the pair's folder with a preview file under `root` and returns a ready result. Calls are
// counted; `hold` makes the given call wait until `release`.
class ScriptedInterpreter : public LearnInterpretationServiceProviding {
public:
    explicit ScriptedInterpreter(QString root);

    QList<LearnInterpretationWorkItem> makeWorkItems(const QList<LearnFileRecord>& files,
                                                     const QList<LearnPairCandidate>& candidates,
                                                     const QSet<QUuid>& excluding) const override;
    LearnInterpretationResult interpret(const LearnInterpretationWorkItem& item,
                                        const LearnInterpretationProgress& progress = {}) const override;

    // The 1-based call that fails with `failure`, an interpretation error of the code (5: a
    // comparison preview that cannot be read back; 1: a file of the pair that cannot be decoded).
    void failCall(int call, QString failure, int code = 5);
    // The 1-based call that waits for `release` before it returns.
    void holdCall(int call);
    void release();
    int callCount() const;

    const QString root;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    mutable int calls_ = 0;
    int failingCall_ = 0;
    QString failure_;
    int failureCode_ = 5;
    int heldCall_ = 0;
    bool isReleased_ = false;
};

// Counts the emissions of one signal.
class SignalCounter {
public:
    template <typename Sender, typename Signal>
    SignalCounter(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &context_, [this] { ++count_; });
    }
    int count() const { return count_; }

private:
    QObject context_;
    int count_ = 0;
};

// A Learn store over a database in its own temporary folder, with the Learn folders of a
// temporary data home.
class LearnStoreTest : public ::testing::Test {
protected:
    LearnStoreTest();
    ~LearnStoreTest() override;

    QString databasePath() const { return home.path() + QStringLiteral("/learn.sqlite3"); }
    // Stores the document and the results through a repository of its own.
    void seed(const LearnDocument& document, const QList<LearnInterpretationResult>& results = {});
    // What the database holds now, read through a repository of its own.
    LearnDocument storedDocument();
    QList<LearnInterpretationResult> storedResults();

    // The store over `repository`, not yet started.
    LearnStore& makeStore(LearnStoreOptions options = {});
    // makeStore, then bootstrap and wait for the load.
    LearnStore& loadedStore(LearnStoreOptions options = {});
    // Waits until no job holds the store busy, nothing is being saved and the derived counts
    // match `files`.
    void settle(LearnStore& store);
    // Writes an empty file (with a modification date when given); makes its folders.
    static void touch(const QString& path, std::optional<QDateTime> modifiedAt = std::nullopt);

    TempDataHome home;
    std::shared_ptr<LearnRepository> repository;
    std::shared_ptr<DevelopRenderService> renderService = std::make_shared<DevelopRenderService>();
    std::unique_ptr<LearnStore> store;
};

} // namespace tavrin::test
