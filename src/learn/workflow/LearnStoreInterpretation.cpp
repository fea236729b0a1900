// Interpretation jobs: the pending pairs, the stoppable job, re-run, clear and delete.
#include "learn/workflow/LearnStore.h"

#include "core/Error.h"
#include "core/Identifiers.h"
#include "learn/workflow/LearnFolderRemoval.h"
#include "rendering/BackgroundWorker.h"

#include <QPointer>
#include <QPromise>
#include <QSet>
#include <algorithm>

namespace tavrin {

// The running job's state on the main thread: the stop request its loop reads before each item.
struct LearnStore::InterpretationJob {
    qint64 itemCount = 0;
    bool stopRequested = false;
};

namespace {

const QString kNothingPendingText = QStringLiteral("No new pairs are ready for interpretation.");

// Asks the main thread whether the job should stop before its next item (taking the request back
// when it should). A store that is gone stops the job.
bool stopRequestedOnMain(const QPointer<LearnStore>& weak, const std::function<bool()>& takeStopRequest) {
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    async::postToMain([weak, takeStopRequest, promise] {
        promise->addResult(weak.isNull() || takeStopRequest());
        promise->finish();
    });
    // A post that never runs (the application is ending) drops its promise, which finishes it
    // without a result.
    answer.waitForFinished();
    return answer.resultCount() == 0 || answer.result();
}

// Saves a result; a failure to open the database or to save is dropped (the result stays listed).
void saveResult(LearnRepository& repository, const LearnInterpretationResult& result) {
    try {
        repository.openIfNeeded().waitForFinished();
        repository.saveInterpretationResult(result).waitForFinished();
    } catch (...) {
    }
}

} // namespace

// MARK: Pending pairs

QList<LearnPairCandidate> LearnStore::interpretablePairCandidates() const {
    QList<LearnPairCandidate> candidates;
    if (!pairingWorkspace_) {
        return candidates;
    }
    QSet<QString> seen;
    // A guess the user has yet to confirm or replace is not interpreted.
    const QSet<QUuid> undecided = undecidedPairCandidateIDs();
    for (const LearnPairCandidate& candidate : pairingWorkspace_->pairCandidates) {
        const std::optional<QUuid> original = candidate.originalFileID();
        if (candidate.status == LearnPairStatus::ignored || !original || undecided.contains(candidate.id)) {
            continue;
        }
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
    QSet<QUuid> interpreted;
    for (const LearnInterpretationResult& result : interpretationResults_) {
        interpreted.insert(result.pairCandidateID);
    }
    return interpretationService_->makeWorkItems(files_, interpretablePairCandidates(), interpreted);
}

// MARK: The job

void LearnStore::runInterpretation() {
    if (isBusy_ || refuseUntilLoaded()) {
        return;
    }
    const QList<LearnInterpretationWorkItem> items = pendingInterpretationWorkItems();
    if (items.isEmpty()) {
        setStatusMessage(kNothingPendingText);
        return;
    }
    const qint64 count = items.size();
    setInterpretationPhase(LearnInterpretationPhase::preparing);
    setInterpretationProgress(
        LearnProgressState{0, std::max<qint64>(count, 1), QStringLiteral("Preparing interpretation queue")});
    beginBusyJob();
    auto job = std::make_shared<InterpretationJob>();
    job->itemCount = count;
    interpretationJob_ = job;

    const QPointer<LearnStore> weak(this);
    const std::function<bool()> takeStopRequest = [weak, job] {
        const bool stop = job->stopRequested;
        job->stopRequested = false;
        return stop;
    };
    async::publish(
        BackgroundWorker::shared().queue(), this,
        [weak, takeStopRequest, items, service = interpretationService_, repository = repository_,
         removals = pendingRemovals()]() -> InterpretationLoopEnd {
            // A clear or delete requested before this job removes its folders first.
            for (QFuture<void> removal : removals) {
                removal.waitForFinished();
            }
            InterpretationLoopEnd end;
            const qint64 n = items.size();
            for (qint64 k = 0; k < n; ++k) {
                if (stopRequestedOnMain(weak, takeStopRequest)) {
                    end.stopped = true;
                    return end;
                }
                const LearnInterpretationProgress report = [weak, k, n](LearnInterpretationPhase phase, qint64, qint64,
                                                                        const QString& label) {
                    async::postToMain([weak, phase, k, n, label] {
                        if (LearnStore* store = weak.data()) {
                            store->setInterpretationPhase(phase);
                            store->setInterpretationProgress(LearnProgressState{k, n, label});
                        }
                    });
                };
                LearnInterpretationResult result;
                try {
                    result = service->interpret(items[k], report);
                } catch (...) {
                    // A pair whose files cannot be read is marked failed with its error; the
                    // other pairs still deserve their turn.
                    const std::exception_ptr error = std::current_exception();
                    if (!LearnInterpretationService::isPairFileFailure(error)) {
                        throw;
                    }
                    result = LearnInterpretationService::failedResult(items[k], describeException(error));
                    ++end.failedPairs;
                }
                saveResult(*repository, result);
                async::postToMain([weak, result, k, n] {
                    if (LearnStore* store = weak.data()) {
                        store->appendInterpretationResult(result, k, n);
                    }
                });
            }
            return end;
        },
        [job](LearnStore& store, async::Outcome<InterpretationLoopEnd> end) {
            store.finishInterpretation(job, std::move(end));
        });
}

void LearnStore::appendInterpretationResult(LearnInterpretationResult result, qint64 index, qint64 count) {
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
    if (!interpretationJob_) {
        return;
    }
    interpretationJob_->stopRequested = true;
    setStatusMessage(kStoppingInterpretationText);
}

void LearnStore::finishInterpretation(const std::shared_ptr<InterpretationJob>& job,
                                      async::Outcome<InterpretationLoopEnd> outcome) {
    if (interpretationJob_ == job) {
        interpretationJob_.reset();
    }
    job->stopRequested = false;
    if (!outcome.isSuccess()) {
        const QString description = describeException(outcome.error());
        setInterpretationPhase(LearnInterpretationPhase::failed);
        setInterpretationProgress(LearnProgressState{0, std::max<qint64>(job->itemCount, 1), description});
        endBusyJob();
        setStatusMessage(description);
        return;
    }
    const InterpretationLoopEnd end = outcome.value();
    setInterpretationPhase(LearnInterpretationPhase::ready);
    setInterpretationProgress(std::nullopt);
    endBusyJob();
    QString status = end.stopped ? QStringLiteral("Interpretation stopped.") : QStringLiteral("Interpretation finished.");
    if (end.failedPairs > 0) {
        status += end.failedPairs == 1 ? QStringLiteral(" 1 pair could not be read.")
                                       : QStringLiteral(" %1 pairs could not be read.").arg(end.failedPairs);
    }
    setStatusMessage(status);
}

// MARK: Re-run, clear, delete

bool LearnStore::refuseWhileJobRuns() {
    if (!isBusy_ && !isTraining_) {
        return false;
    }
    // A running job would write results or pair folders that these operations replace or remove.
    setStatusMessage(kResultsLockedText);
    return true;
}

// A row that stays stored comes back at the next start: the user is told rather than shown success.
void LearnStore::reportFailedDeletion(const QFuture<void>& deletion) {
    async::whenFinished(deletion, this, [](LearnStore& store, async::Outcome<Done> outcome) {
        if (!outcome.isSuccess()) {
            store.setStatusMessage(QStringLiteral("The interpretation results could not be deleted: %1")
                                       .arg(describeException(outcome.error())));
        }
    });
}

QList<QFuture<void>> LearnStore::pendingRemovals() {
    removals_.removeIf([](const QFuture<void>& removal) { return removal.isFinished(); });
    return removals_;
}

void LearnStore::rerunInterpretation(const QUuid& resultID) {
    if (refuseUntilLoaded() || refuseWhileJobRuns()) {
        return;
    }
    const auto found = std::find_if(interpretationResults_.cbegin(), interpretationResults_.cend(),
                                    [&](const LearnInterpretationResult& r) { return r.id == resultID; });
    if (found == interpretationResults_.cend()) {
        setStatusMessage(QStringLiteral("Unable to find the selected interpretation result."));
        return;
    }
    QList<LearnInterpretationWorkItem> items;
    if (pairingWorkspace_ && !undecidedPairCandidateIDs().contains(found->pairCandidateID)) {
        for (const LearnPairCandidate& candidate : pairingWorkspace_->pairCandidates) {
            if (candidate.id == found->pairCandidateID) {
                items = interpretationService_->makeWorkItems(files_, {candidate}, {});
                break;
            }
        }
    }
    if (items.isEmpty()) {
        setStatusMessage(QStringLiteral("Unable to rebuild the selected interpretation pair."));
        return;
    }
    beginBusyJob();
    setInterpretationPhase(LearnInterpretationPhase::preparing);
    setInterpretationProgress(LearnProgressState{0, 1, QStringLiteral("Re-running interpretation")});
    async::publish(
        BackgroundWorker::shared().queue(), this,
        [item = items.first(), service = interpretationService_, repository = repository_,
         removals = pendingRemovals()] {
            for (QFuture<void> removal : removals) {
                removal.waitForFinished();
            }
            LearnInterpretationResult result = service->interpret(item, {});
            saveResult(*repository, result);
            return result;
        },
        [](LearnStore& store, async::Outcome<LearnInterpretationResult> outcome) {
            store.finishRerun(std::move(outcome));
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
    setInterpretationResults({});
    bumpInterpretationResultsRevision();
    setInterpretationPhase(LearnInterpretationPhase::idle);
    setInterpretationProgress(std::nullopt);
    reportFailedDeletion(repository_->deleteAllInterpretationResults());
    removals_.append(async::run(BackgroundWorker::shared().queue(), [provider = interpretationDirectoryProvider_] {
        try {
            removeLearnRootFolder(provider(false));
        } catch (...) {
        }
    }));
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
    const LearnInterpretationResult deleted = *found;
    QList<LearnInterpretationResult> results = interpretationResults_;
    results.removeAt(std::distance(interpretationResults_.cbegin(), found));
    setInterpretationResults(std::move(results));
    bumpInterpretationResultsRevision();
    if (interpretationResults_.isEmpty()) {
        setInterpretationPhase(LearnInterpretationPhase::idle);
    }
    reportFailedDeletion(repository_->deleteInterpretationResult(resultID));
    // The pair's own folder, named as the interpretation names it; the preview path stored with
    // the result never decides what is removed.
    removals_.append(async::run(BackgroundWorker::shared().queue(), [provider = interpretationDirectoryProvider_,
                                                                      deleted] {
        try {
            removeLearnChildFolder(provider(false),
                                   LearnInterpretationService::pairFolderName(deleted.pairCandidateID,
                                                                              deleted.editedFileName));
        } catch (...) {
            // No folder name can come from this result: there is nothing of it to remove.
        }
    }));
    setStatusMessage(QStringLiteral("Deleted interpretation result."));
}

} // namespace tavrin
