/*
 * These tests drive LearnStore's interpretation workflow with a scripted interpreter that can hold
 * or fail chosen calls. They cover which pair candidates count as interpretable or pending, and a
 * full run's order, progress labels and saved results. They also check a stop before the first
 * item and during the last one, and a failure that ends the run, set against a failure that only
 * marks one pair. The remaining tests check in-place re-runs, the lock on results while a run is
 * under way, that deletes and clears remove only their own folders, and the status shown when the
 * repository cannot write a deletion.
 */
#include "LearnWorkflowTestSupport.h"

#include "catalog/SQLiteHelpers.h"
#include "core/Identifiers.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <chrono>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// n originals with one edit each, every edit paired with its original.
struct PairedLibrary {
    QList<LearnFileRecord> raws;
    QList<LearnFileRecord> edits;
    QList<LearnPairCandidate> candidates;

    // Candidate i pairs edit i with original i, which is named both as the best match and as the
    // chosen original.
    explicit PairedLibrary(int n) {
        for (int i = 0; i < n; ++i) {
            raws.append(learnFile(QStringLiteral("/R/IMG_%1.dng").arg(i), LearnFileType::original));
            edits.append(learnFile(QStringLiteral("/E/IMG_%1.jpg").arg(i), LearnFileType::edited));
            candidates.append(pairCandidate(edits.last(), raws.last().id, LearnPairStatus::suggested, raws.last().id));
        }
    }
    // The document lists all originals before all edits, and its pairing workspace is built over
    // "/E".
    LearnDocument document() const {
        return LearnDocument{raws + edits, {}, workspace({"/E"}, candidates), std::nullopt};
    }
};

class LearnInterpretationJobTest : public LearnStoreTest {
protected:
    // The fixture seeds the document and results, then gives the store the scripted interpreter.
    // Its directory provider creates the root only when the create flag is set.
    LearnStore& storeWith(const LearnDocument& document, const QList<LearnInterpretationResult>& results = {}) {
        seed(document, results);
        LearnStoreOptions options;
        options.interpretationService = interpreter;
        options.interpretationDirectoryProvider = [root = interpreter->root](bool create) {
            if (create) {
                QDir().mkpath(root);
            }
            return root;
        };
        return loadedStore(options);
    }

    // The interpretation root lies inside the test's temporary home, so folder removals stay
    // within it.
    std::shared_ptr<ScriptedInterpreter> interpreter =
        std::make_shared<ScriptedInterpreter>(home.path() + QStringLiteral("/Learn/Interpretation"));
};

// Extracts the candidate IDs in order, so queue order can be compared directly.
QList<QUuid> candidateIDs(const QList<LearnInterpretationWorkItem>& items) {
    QList<QUuid> ids;
    for (const LearnInterpretationWorkItem& item : items) {
        ids.append(item.pairCandidateID);
    }
    return ids;
}

} // namespace

TEST_F(LearnInterpretationJobTest, PendingPairsAreTheFirstOfEachPairWithoutAnyResult) {
    const LearnFileRecord r1 = learnFile("/R/a.dng", LearnFileType::original);
    const LearnFileRecord r2 = learnFile("/R/b.dng", LearnFileType::original);
    const LearnFileRecord e1 = learnFile("/E/a.jpg", LearnFileType::edited);
    const LearnFileRecord e2 = learnFile("/E/b.jpg", LearnFileType::edited);
    const LearnFileRecord e3 = learnFile("/E/c.jpg", LearnFileType::edited);
    const LearnPairCandidate first = pairCandidate(e1, r1.id);
    // A second candidate for e1 is left out, since only the first candidate of each edit counts.
    const LearnPairCandidate duplicate = pairCandidate(e1, r1.id, LearnPairStatus::accepted);
    const LearnPairCandidate ignored = pairCandidate(e2, r1.id, LearnPairStatus::ignored);
    // A candidate with no original cannot be interpreted.
    const LearnPairCandidate withoutOriginal = pairCandidate(e3, std::nullopt);
    // Here the fourth argument names r2 as the chosen original, while r1 remains the best match.
    const LearnPairCandidate chosen = pairCandidate(e2, r1.id, LearnPairStatus::manual, r2.id);
    // This pair already has a stored result, even though that result failed.
    const LearnPairCandidate failedBefore = pairCandidate(e3, r2.id);
    LearnInterpretationResult failed = interpretationResult(failedBefore, e3, r2, at(1'700'000'000));
    failed.phase = LearnInterpretationPhase::failed;
    LearnStore& s = storeWith(
        LearnDocument{{r1, r2, e1, e2, e3},
                      {},
                      workspace({"/E"}, {first, duplicate, ignored, withoutOriginal, chosen, failedBefore}),
                      std::nullopt},
        {failed});

    QList<QUuid> interpretable;
    for (const LearnPairCandidate& c : s.interpretablePairCandidates()) {
        interpretable.append(c.id);
    }
    // The ignored pair, the duplicate and the pair without an original are excluded; the
    // previously failed pair is still interpretable.
    EXPECT_EQ(interpretable, (QList<QUuid>{first.id, chosen.id, failedBefore.id}));
    const QList<LearnInterpretationWorkItem> pending = s.pendingInterpretationWorkItems();
    // The previously failed pair is not pending, because any stored result removes a pair from the
    // queue.
    EXPECT_EQ(candidateIDs(pending), (QList<QUuid>{first.id, chosen.id}));
    EXPECT_EQ(pending[1].raw, r2); // the chosen original wins over the best match
}

TEST_F(LearnInterpretationJobTest, NothingPendingSaysSo) {
    LearnStore& s = storeWith(LearnDocument{});
    EXPECT_TRUE(s.interpretablePairCandidates().isEmpty());
    s.runInterpretation();
    EXPECT_EQ(s.statusMessage(), QStringLiteral("No new pairs are ready for interpretation."));
    EXPECT_FALSE(s.isBusy());
}

TEST_F(LearnInterpretationJobTest, JobInterpretsSavesAndListsEachPairInOrder) {
    const PairedLibrary library(5);
    LearnStore& s = storeWith(library.document());
    QList<std::optional<LearnProgressState>> progress;
    QObject::connect(&s, &LearnStore::interpretationProgressChanged, &s,
                     [&] { progress.append(s.interpretationProgress()); });
    s.runInterpretation();
    // The run starts in the preparing phase at 0 of the five pending items.
    EXPECT_TRUE(s.isBusy());
    EXPECT_TRUE(s.isInterpretationRunning());
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::preparing);
    EXPECT_EQ(s.interpretationProgress(), (LearnProgressState{0, 5, QStringLiteral("Preparing interpretation queue")}));
    s.runInterpretation(); // busy: nothing
    settle(s);

    EXPECT_EQ(s.statusMessage(), QStringLiteral("Interpretation finished."));
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::ready);
    EXPECT_FALSE(s.interpretationProgress());
    EXPECT_FALSE(s.isInterpretationRunning());
    EXPECT_EQ(interpreter->callCount(), 5);
    ASSERT_EQ(s.interpretationResults().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.interpretationResults()[i].pairCandidateID, library.candidates[i].id);
    }
    EXPECT_EQ(s.interpretationResultsRevision(), 1 + 5);
    EXPECT_TRUE(progress.contains(std::optional<LearnProgressState>(
        LearnProgressState{2, 5, QStringLiteral("Interpreting photo 2 of 5")})));
    EXPECT_TRUE(progress.contains(
        std::optional<LearnProgressState>(LearnProgressState{1, 5, QStringLiteral("Rendering the original")})));
    EXPECT_EQ(storedResults().size(), 5);
    EXPECT_TRUE(s.pendingInterpretationWorkItems().isEmpty());
}

TEST_F(LearnInterpretationJobTest, StopBeforeTheFirstItem) {
    LearnStore& s = storeWith(PairedLibrary(2).document());
    // With no job running, a stop request leaves the status untouched.
    s.requestInterpretationStop(); // no job: nothing
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Ready"));
    s.runInterpretation();
    // The stop comes before the interpreter is called at all, so the run ends stopped with no
    // calls made and no results.
    s.requestInterpretationStop();
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Stopping after the current interpretation finishes..."));
    settle(s);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Interpretation stopped."));
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::ready);
    EXPECT_FALSE(s.interpretationProgress());
    EXPECT_EQ(interpreter->callCount(), 0);
    EXPECT_TRUE(s.interpretationResults().isEmpty());
}

TEST_F(LearnInterpretationJobTest, StopDuringTheLastItemFinishes) {
    LearnStore& s = storeWith(PairedLibrary(2).document());
    // The second and last call is held, so the stop arrives while the final item is under way.
    interpreter->holdCall(2);
    s.runInterpretation();
    ASSERT_TRUE(waitUntil([&] { return interpreter->callCount() == 2; }));
    s.requestInterpretationStop();
    interpreter->release();
    settle(s);
    // With no item left after the held one, the run reports as finished rather than stopped.
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Interpretation finished."));
    EXPECT_EQ(s.interpretationResults().size(), 2);
}

TEST_F(LearnInterpretationJobTest, AFailingItemEndsTheJobAndStaysPending) {
    const PairedLibrary library(3);
    LearnStore& s = storeWith(library.document());
    // A failure on the second call with no extra argument ends the whole run.
    interpreter->failCall(2, QStringLiteral("Unable to decode image at /E/IMG_1.jpg."));
    s.runInterpretation();
    settle(s);
    EXPECT_EQ(interpreter->callCount(), 2);
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::failed);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Unable to decode image at /E/IMG_1.jpg."));
    // The error becomes both the status and the progress label, at 0 of 3.
    EXPECT_EQ(s.interpretationProgress(),
              (LearnProgressState{0, 3, QStringLiteral("Unable to decode image at /E/IMG_1.jpg.")}));
    EXPECT_EQ(s.interpretationResults().size(), 1);
    EXPECT_EQ(storedResults().size(), 1);
    // Only the first item saved a result, so the failed pair and the one after it stay pending in
    // their original order.
    EXPECT_EQ(candidateIDs(s.pendingInterpretationWorkItems()),
              (QList<QUuid>{library.candidates[1].id, library.candidates[2].id}));
}

// A pair whose original cannot be read does not hold back the pairs after it: it gets a failed
// result carrying the error, which training never takes, and a re-run may try it again.
TEST_F(LearnInterpretationJobTest, AnUnreadablePairIsMarkedFailedAndTheJobGoesOn) {
    const PairedLibrary library(3);
    LearnStore& s = storeWith(library.document());
    const QString error = QStringLiteral("Unable to decode image at /R/IMG_1.dng.");
    // With the extra argument, the second call's failure is saved as a failed result for that pair
    // and the run continues to the third.
    interpreter->failCall(2, error, 1);
    s.runInterpretation();
    settle(s);
    EXPECT_EQ(interpreter->callCount(), 3);
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::ready);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Interpretation finished. 1 pair could not be read."));
    ASSERT_EQ(s.interpretationResults().size(), 3);
    const LearnInterpretationResult failed = s.interpretationResults()[1];
    EXPECT_EQ(failed.pairCandidateID, library.candidates[1].id);
    EXPECT_EQ(failed.phase, LearnInterpretationPhase::failed);
    EXPECT_EQ(failed.adjustmentSummary, error);
    EXPECT_EQ(failed.rawFilePath, library.raws[1].filePath);
    EXPECT_EQ(s.interpretationResults()[2].phase, LearnInterpretationPhase::ready);
    // Nothing is pending afterwards, because the failed pair now holds a result.
    EXPECT_TRUE(s.pendingInterpretationWorkItems().isEmpty());
    const QList<LearnInterpretationResult> stored = storedResults();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const LearnInterpretationResult& r) {
        return r.id == failed.id && r.phase == LearnInterpretationPhase::failed && r.adjustmentSummary == error;
    }));

    const LearnProfile profile = learnProfile(QStringLiteral("Style"), {QStringLiteral("/E")});
    // A failed result is never trainable, even when its edit lies inside the profile's folder.
    EXPECT_FALSE(LearnStore::isTrainable(failed, profile));
    EXPECT_TRUE(LearnStore::isTrainable(s.interpretationResults()[0], profile));

    // The file is readable again: re-running the failed pair replaces its result in place.
    s.rerunInterpretation(failed.id);
    settle(s);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Re-ran interpretation."));
    ASSERT_EQ(s.interpretationResults().size(), 3);
    EXPECT_EQ(s.interpretationResults()[1].pairCandidateID, failed.pairCandidateID);
    EXPECT_EQ(s.interpretationResults()[1].phase, LearnInterpretationPhase::ready);
}

TEST_F(LearnInterpretationJobTest, RerunReplacesTheResultOfItsPairInPlace) {
    PairedLibrary library(2);
    const LearnInterpretationResult r0 = interpretationResult(library.candidates[0], library.edits[0], library.raws[0], at(100));
    const LearnInterpretationResult r1 = interpretationResult(library.candidates[1], library.edits[1], library.raws[1], at(200));
    // Marking candidate 1 ignored means r1's pair can no longer be rebuilt for a re-run.
    library.candidates[1].status = LearnPairStatus::ignored;
    LearnStore& s = storeWith(library.document(), {r0, r1});

    // An unknown result ID reports that it cannot be found and starts nothing.
    s.rerunInterpretation(QUuid::createUuid());
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Unable to find the selected interpretation result."));
    s.rerunInterpretation(r1.id);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Unable to rebuild the selected interpretation pair."));
    EXPECT_FALSE(s.isBusy());

    s.rerunInterpretation(r0.id);
    EXPECT_TRUE(s.isBusy());
    // A re-run is a one-item job starting at 0 of 1.
    EXPECT_EQ(s.interpretationProgress(), (LearnProgressState{0, 1, QStringLiteral("Re-running interpretation")}));
    settle(s);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Re-ran interpretation."));
    ASSERT_EQ(s.interpretationResults().size(), 2);
    EXPECT_EQ(s.interpretationResults()[0].pairCandidateID, r0.pairCandidateID);
    // The re-run result takes r0's slot and pair but carries a new identifier; r1 is untouched.
    EXPECT_NE(s.interpretationResults()[0].id, r0.id);
    EXPECT_EQ(s.interpretationResults()[1], r1);
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::ready);
    EXPECT_EQ(storedResults().size(), 2);
}

TEST_F(LearnInterpretationJobTest, ResultsCannotChangeWhileAJobRuns) {
    const PairedLibrary library(2);
    const LearnInterpretationResult r0 = interpretationResult(library.candidates[0], library.edits[0], library.raws[0], at(100));
    LearnStore& s = storeWith(library.document(), {r0});
    interpreter->holdCall(1);
    s.runInterpretation();
    ASSERT_TRUE(waitUntil([&] { return interpreter->callCount() == 1; }));
    // Each of the three changes is tried while the first call is held mid-run.
    for (const auto& change : std::initializer_list<std::function<void()>>{
             [&] { s.clearInterpretationResults(); }, [&] { s.deleteInterpretationResult(r0.id); },
             [&] { s.rerunInterpretation(r0.id); }}) {
        s.requestInterpretationStop(); // any other text
        change();
        // Every change is refused with the lock text, and the single stored result stays in place.
        EXPECT_EQ(s.statusMessage(), LearnStore::kResultsLockedText);
        EXPECT_EQ(s.interpretationResults().size(), 1);
    }
    interpreter->release();
    settle(s);
    // Once released, the run saves candidate 1's result next to r0.
    EXPECT_EQ(s.interpretationResults().size(), 2);
    EXPECT_EQ(storedResults().size(), 2);
}

TEST_F(LearnInterpretationJobTest, DeletingAndClearingRemoveOnlyTheirOwnFolders) {
    const PairedLibrary library(2);
    // This is the folder the service names for a pair, built under the interpretation root from
    // the candidate ID and the edit's file name.
    const auto ownFolder = [&](int i) {
        return interpreter->root + QLatin1Char('/') +
               LearnInterpretationService::pairFolderName(library.candidates[i].id, library.edits[i].fileName);
    };
    LearnInterpretationResult r0 = interpretationResult(library.candidates[0], library.edits[0], library.raws[0], at(100));
    LearnInterpretationResult r1 = interpretationResult(library.candidates[1], library.edits[1], library.raws[1], at(200));
    touch(ownFolder(0) + QStringLiteral("/interpreted-preview.jpg"));
    touch(ownFolder(1) + QStringLiteral("/interpreted-preview.jpg"));
    // A preview path planted outside the interpretation folder: its folder must survive.
    const QString victim = home.path() + QStringLiteral("/Pictures");
    touch(victim + QStringLiteral("/keep.jpg"));
    // r0's preview points into the planted folder, while r1's preview sits in its own pair folder.
    r0.interpretedPreviewPath = victim + QStringLiteral("/interpreted-preview.jpg");
    r1.interpretedPreviewPath = ownFolder(1) + QStringLiteral("/interpreted-preview.jpg");
    LearnStore& s = storeWith(library.document(), {r0, r1});

    // Deleting an unknown result changes nothing and leaves the status at Ready.
    s.deleteInterpretationResult(QUuid::createUuid());
    EXPECT_EQ(s.interpretationResults().size(), 2);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Ready"));

    s.deleteInterpretationResult(r0.id);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Deleted interpretation result."));
    EXPECT_EQ(s.interpretationResults(), QList<LearnInterpretationResult>{r1});
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::ready); // r1's phase, from the load
    ASSERT_TRUE(waitUntil([&] { return !QDir(ownFolder(0)).exists(); }));
    EXPECT_TRUE(QFile::exists(victim + QStringLiteral("/keep.jpg")));
    EXPECT_TRUE(QDir(ownFolder(1)).exists());

    s.deleteInterpretationResult(r1.id);
    // With no results left, the phase returns to idle.
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::idle);
    ASSERT_TRUE(waitUntil([&] { return !QDir(ownFolder(1)).exists(); }));
    ASSERT_TRUE(waitUntil([&] { return storedResults().isEmpty(); }));

    // Both pairs are pending again, so this run recreates both results and their folders.
    s.runInterpretation();
    settle(s);
    ASSERT_EQ(s.interpretationResults().size(), 2);
    s.clearInterpretationResults();
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Cleared interpretation results."));
    EXPECT_TRUE(s.interpretationResults().isEmpty());
    EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::idle);
    // Clearing removes the whole interpretation root, yet the file outside it survives.
    EXPECT_TRUE(waitUntil([&] { return !QDir(interpreter->root).exists(); }));
    EXPECT_TRUE(QFile::exists(victim + QStringLiteral("/keep.jpg")));
    EXPECT_TRUE(waitUntil([&] { return storedResults().isEmpty(); }));

    // A run right after a clear writes its folders after the removal.
    s.runInterpretation();
    settle(s);
    // The new run's folder still exists after settling, so the earlier removal did not delete it.
    EXPECT_TRUE(QDir(ownFolder(0)).exists());
}

TEST_F(LearnInterpretationJobTest, ADeletionThatCannotBeWrittenIsSaid) {
    // Writes give up quickly while another connection (the catalog) holds the write lock.
    repository = std::make_shared<LearnRepository>(databasePath(), std::chrono::milliseconds(20),
                                                   std::chrono::milliseconds(100));
    const PairedLibrary library(1);
    const LearnInterpretationResult r0 =
        interpretationResult(library.candidates[0], library.edits[0], library.raws[0], at(100));
    LearnStore& s = storeWith(library.document(), {r0});
    SQLiteConnection catalog = SQLiteConnection::open(databasePath());
    // A second connection takes the write lock, so the repository's delete cannot get it within
    // its short limits.
    executeSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), catalog.handle());
    s.deleteInterpretationResult(r0.id);
    // The in-memory deletion is reported at once, and the failed write replaces this status later.
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Deleted interpretation result."));
    ASSERT_TRUE(waitUntil([&] {
        return s.statusMessage().startsWith(QStringLiteral("The interpretation results could not be deleted: "));
    }));
    executeSQL(QStringLiteral("ROLLBACK"), catalog.handle());
    // After the lock is released, the stored result is still there, because the failed deletion
    // was never written.
    EXPECT_EQ(storedResults().size(), 1);
}
