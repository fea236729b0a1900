// Interpretation: the pending pairs, the store's side of the interpretation job (LearnInterpretationJob),
// re-run, clear and delete.
#include "learn/workflow/LearnStore.h"

#include "core/Error.h"
#include "core/Identifiers.h"
#include "learn/workflow/LearnInterpretationJob.h"

#include <QSet>
#include <algorithm>

namespace tavrin {

namespace {

const QString kNothingPendingText = QStringLiteral("No new pairs are ready for interpretation.");

} // namespace

// MARK: Pending pairs

QList<LearnPairCandidate> LearnStore::interpretablePairCandidates() const {
    // Without a pairing workspace the list stays empty, so runInterpretation sees no work items
    // and reports that nothing is pending.
    QList<LearnPairCandidate> candidates;
    if (!pairingWorkspace_) {
        return candidates;
    }
    QSet<QString> seen;
    // A guess the user has yet to confirm or replace is not interpreted.
    const QSet<QUuid> undecided = undecidedPairCandidateIDs();
    for (const LearnPairCandidate& candidate : pairingWorkspace_->pairCandidates) {
        const std::optional<QUuid> original = candidate.originalFileID();
        // Three kinds of candidate are skipped: ignored ones, ones whose originalFileID() is
        // empty, and ones whose edited file still has an unresolved conflict, since a guess the
        // user has not confirmed is not interpreted.
        if (candidate.status == LearnPairStatus::ignored || !original || undecided.contains(candidate.id)) {
            continue;
        }
        // The key joins the edited and original file IDs. Two candidates that pair edited E with
        // original O give the same key "E:O", so only the first in workspace order is kept and the
        // pair is interpreted once.
        const QString key = uuidText(candidate.editedFileID) + QLatin1Char(':') + uuidText(*original);
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        candidates.append(candidate);
    }
    return candidates;
}

QList<LearnInterpretationWorkItem> LearnStore::pendingInterpretationWorkItems() const {
    // Collects the pair-candidate IDs that already have a result, and hands them to makeWorkItems
    // together with the files and the filtered candidates.
    QSet<QUuid> interpreted;
    for (const LearnInterpretationResult& result : interpretationResults_) {
        interpreted.insert(result.pairCandidateID);
    }
    return interpretationService_->makeWorkItems(files_, interpretablePairCandidates(), interpreted);
}

// MARK: The job

void LearnStore::runInterpretation() {
    // isBusy_ is tested first, so a second run while any job is busy returns with no message from
    // this method.
    if (isBusy_ || refuseUntilLoaded()) {
        return;
    }
    const QList<LearnInterpretationWorkItem> items = pendingInterpretationWorkItems();
    if (items.isEmpty()) {
        setStatusMessage(kNothingPendingText);
        return;
    }
    // The count is taken before the job starts, so the progress bar starts at 0 of count in the
    // preparing phase.
    const qint64 count = items.size();
    setInterpretationPhase(LearnInterpretationPhase::preparing);
    setInterpretationProgress(
        LearnProgressState{0, std::max<qint64>(count, 1), QStringLiteral("Preparing interpretation queue")});
    // The busy flag is set before the job starts; finishInterpretation is the path shown here that
    // ends it, on both success and failure.
    beginBusyJob();
    interpretationJob_->start(items);
}

// The results list is copied, appended to and handed back whole through setInterpretationResults,
// then the revision is bumped. The index is zero-based: index 0 of count 3 shows "Interpreting
// photo 1 of 3" with progress 1/3.
void LearnStore::appendInterpretationResult(LearnInterpretationResult result, qint64 index, qint64 count) {
    // The phase is read here because `result` is moved into the list on the next lines.
    const LearnInterpretationPhase phase = result.phase;
    QList<LearnInterpretationResult> results = interpretationResults_;
    results.append(std::move(result));
    setInterpretationResults(std::move(results));
    bumpInterpretationResultsRevision();
    setInterpretationPhase(phase);
    setInterpretationProgress(
        LearnProgressState{index + 1, count, QStringLiteral("Interpreting photo %1 of %2").arg(index + 1).arg(count)});
}

void LearnStore::requestInterpretationStop() {
    // The stopping message is shown only when requestStop reports that a stop was actually
    // requested.
    if (interpretationJob_->requestStop()) {
        setStatusMessage(kStoppingInterpretationText);
    }
}

void LearnStore::finishInterpretation(qint64 itemCount, async::Outcome<LearnInterpretationJob::LoopEnd> outcome) {
    if (!outcome.isSuccess()) {
        const QString description = describeException(outcome.error());
        setInterpretationPhase(LearnInterpretationPhase::failed);
        // On failure the progress stays visible and carries the error text at 0 of the total. The
        // max keeps the total at least 1 when itemCount is 0.
        setInterpretationProgress(LearnProgressState{0, std::max<qint64>(itemCount, 1), description});
        endBusyJob();
        setStatusMessage(description);
        return;
    }
    const LearnInterpretationJob::LoopEnd end = outcome.value();
    setInterpretationPhase(LearnInterpretationPhase::ready);
    setInterpretationProgress(std::nullopt);
    endBusyJob();
    // Example: a stopped run with 2 failed pairs reports "Interpretation stopped. 2 pairs could
    // not be read."; with 1 failed pair it uses the singular sentence.
    QString status = end.stopped ? QStringLiteral("Interpretation stopped.") : QStringLiteral("Interpretation finished.");
    if (end.failedPairs > 0) {
        status += end.failedPairs == 1 ? QStringLiteral(" 1 pair could not be read.")
                                       : QStringLiteral(" %1 pairs could not be read.").arg(end.failedPairs);
    }
    setStatusMessage(status);
}

// MARK: Re-run, clear, delete

bool LearnStore::refuseWhileJobRuns() {
    // Returns true while either a busy job or training runs. Callers stop right after it returns
    // true.
    if (!isBusy_ && !isTraining_) {
        return false;
    }
    // A running job would write results or pair folders that these operations replace or remove.
    setStatusMessage(kResultsLockedText);
    return true;
}

// A row that stays stored comes back at the next start: the user is told rather than shown success.
void LearnStore::reportFailedDeletion(const QFuture<void>& deletion) {
    // The callback receives the store through `this` and only writes a message on failure. On
    // success the message the caller already set stays.
    async::whenFinished(deletion, this, [](LearnStore& store, async::Outcome<Done> outcome) {
        if (!outcome.isSuccess()) {
            store.setStatusMessage(QStringLiteral("The interpretation results could not be deleted: %1")
                                       .arg(describeException(outcome.error())));
        }
    });
}

void LearnStore::rerunInterpretation(const QUuid& resultID) {
    if (refuseUntilLoaded() || refuseWhileJobRuns()) {
        return;
    }
    // The result is located by its own id, but the rest of the method works from its
    // pairCandidateID.
    const auto found = std::find_if(interpretationResults_.cbegin(), interpretationResults_.cend(),
                                    [&](const LearnInterpretationResult& r) { return r.id == resultID; });
    if (found == interpretationResults_.cend()) {
        setStatusMessage(QStringLiteral("Unable to find the selected interpretation result."));
        return;
    }
    QList<LearnInterpretationWorkItem> items;
    // The work item is rebuilt from the current workspace. It cannot be rebuilt, and the method
    // reports so, when no workspace exists, when the candidate's edited file has an unresolved
    // conflict, or when the candidate was removed.
    if (pairingWorkspace_ && !undecidedPairCandidateIDs().contains(found->pairCandidateID)) {
        for (const LearnPairCandidate& candidate : pairingWorkspace_->pairCandidates) {
            if (candidate.id == found->pairCandidateID) {
                // An empty interpreted set is passed so that the existing result for this pair
                // does not count as already interpreted.
                items = interpretationService_->makeWorkItems(files_, {candidate}, {});
                break;
            }
        }
    }
    if (items.isEmpty()) {
        setStatusMessage(QStringLiteral("Unable to rebuild the selected interpretation pair."));
        return;
    }
    // The busy flag is set here before the phase and progress change, the reverse of the order in
    // runInterpretation.
    beginBusyJob();
    setInterpretationPhase(LearnInterpretationPhase::preparing);
    setInterpretationProgress(LearnProgressState{0, 1, QStringLiteral("Re-running interpretation")});
    interpretationJob_->rerun(items.first(), [this](async::Outcome<LearnInterpretationResult> outcome) {
        finishRerun(std::move(outcome));
    });
}

void LearnStore::finishRerun(async::Outcome<LearnInterpretationResult> outcome) {
    if (!outcome.isSuccess()) {
        // The old result stays.
        setInterpretationPhase(LearnInterpretationPhase::failed);
        setInterpretationProgress(std::nullopt);
        endBusyJob();
        setStatusMessage(describeException(outcome.error()));
        return;
    }
    LearnInterpretationResult result = std::move(outcome).value();
    QList<LearnInterpretationResult> results = interpretationResults_;
    // A new result replaces the first stored result for the same pair candidate in place. If none
    // exists, for example because it was deleted during the re-run, the new result is appended.
    const auto same = std::find_if(results.begin(), results.end(), [&](const LearnInterpretationResult& r) {
        return r.pairCandidateID == result.pairCandidateID;
    });
    if (same != results.end()) {
        *same = std::move(result);
    } else {
        results.append(std::move(result));
    }
    setInterpretationResults(std::move(results));
    bumpInterpretationResultsRevision();
    setInterpretationPhase(LearnInterpretationPhase::ready);
    setInterpretationProgress(std::nullopt);
    endBusyJob();
    setStatusMessage(QStringLiteral("Re-ran interpretation."));
}

void LearnStore::clearInterpretationResults() {
    if (refuseUntilLoaded() || refuseWhileJobRuns()) {
        return;
    }
    // In-memory results are cleared first. The repository deletion then runs asynchronously, and
    // only its failure is reported, after the success message may already show.
    setInterpretationResults({});
    bumpInterpretationResultsRevision();
    setInterpretationPhase(LearnInterpretationPhase::idle);
    setInterpretationProgress(std::nullopt);
    reportFailedDeletion(repository_->deleteAllInterpretationResults());
    interpretationJob_->removeAllFolders();
    setStatusMessage(QStringLiteral("Cleared interpretation results."));
}

void LearnStore::deleteInterpretationResult(const QUuid& resultID) {
    if (refuseUntilLoaded() || refuseWhileJobRuns()) {
        return;
    }
    const auto found = std::find_if(interpretationResults_.cbegin(), interpretationResults_.cend(),
                                    [&](const LearnInterpretationResult& r) { return r.id == resultID; });
    if (found == interpretationResults_.cend()) {
        return;
    }
    // This copy is taken before the list is replaced, because `found` points into
    // interpretationResults_ and removeFolderOf needs the deleted result afterwards.
    const LearnInterpretationResult deleted = *found;
    QList<LearnInterpretationResult> results = interpretationResults_;
    // The index is measured on the original list and applied to the copy, which holds the same
    // elements in the same order.
    results.removeAt(std::distance(interpretationResults_.cbegin(), found));
    setInterpretationResults(std::move(results));
    bumpInterpretationResultsRevision();
    // The phase returns to idle only when the last result is removed.
    if (interpretationResults_.isEmpty()) {
        setInterpretationPhase(LearnInterpretationPhase::idle);
    }
    reportFailedDeletion(repository_->deleteInterpretationResult(resultID));
    interpretationJob_->removeFolderOf(deleted);
    setStatusMessage(QStringLiteral("Deleted interpretation result."));
}

} // namespace tavrin
