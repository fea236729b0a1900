/*
 * Runs interpretation on the shared background queue and reports back on the main thread. The
 * start loop asks the main thread before each item whether to stop, then interprets and saves the
 * item, and posts progress and saved reports through a weak pointer; finish reports how the loop
 * ended. The shared Run holds the stop flag, and only main-thread code reads or writes it:
 * requestStop sets it, and the loop's check takes it back through a posted call. Each background
 * task first waits for the folder removals still pending when it was queued, so a removal must be
 * asked for before the next start or rerun to come before that run's writes.
 */
#include "learn/workflow/LearnInterpretationJob.h"

#include "core/Error.h"
#include "learn/workflow/LearnFolderRemoval.h"
#include "rendering/BackgroundWorker.h"

#include <QPointer>
#include <QPromise>

namespace tavrin {

namespace {

// Asks the main thread whether the job should stop before its next item (taking the request back
// when it should). A job that is gone stops.
bool interpretationStopRequested(const QPointer<LearnInterpretationJob>& weak,
                                 const std::function<bool()>& takeStopRequest) {
    // The worker blocks on this future until the main thread answers, so the stop flag never needs
    // a lock; the shared_ptr keeps the promise alive for whichever side lets go of it last.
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
    // A missing answer counts as a stop, just like a true one, so the loop returns with stopped
    // set.
    return answer.resultCount() == 0 || answer.result();
}

// Saves a result; a failure to open the database or to save is dropped (the result stays listed).
void saveInterpretedResult(LearnRepository& repository, const LearnInterpretationResult& result) {
    // Both waits block the worker, so the next item starts only after this result is stored or its
    // failure is swallowed.
    try {
        repository.openIfNeeded().waitForFinished();
        repository.saveInterpretationResult(result).waitForFinished();
    } catch (...) {
    }
}

} // namespace

LearnInterpretationJob::LearnInterpretationJob(std::shared_ptr<const LearnInterpretationServiceProviding> service,
                                               std::shared_ptr<LearnRepository> repository,
                                               std::function<QString(bool create)> directoryProvider, QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      repository_(std::move(repository)),
      directoryProvider_(std::move(directoryProvider)) {}

LearnInterpretationJob::~LearnInterpretationJob() = default;

QList<QFuture<void>> LearnInterpretationJob::pendingRemovals() {
    // Finished removals are pruned here so the list does not keep growing; what is left is what a
    // newly queued task must wait for.
    removals_.removeIf([](const QFuture<void>& removal) { return removal.isFinished(); });
    return removals_;
}

// MARK: The job

void LearnInterpretationJob::start(QList<LearnInterpretationWorkItem> items) {
    // Each start gets its own Run, and finish compares against run_, so a run that ends after a
    // newer start cannot clear the newer run's state.
    auto run = std::make_shared<Run>();
    run->itemCount = items.size();
    run_ = run;

    const QPointer<LearnInterpretationJob> weak(this);
    // Reading and clearing in one step means a request is used up by the check that sees it.
    const std::function<bool()> takeStopRequest = [run] {
        const bool stop = run->stopRequested;
        run->stopRequested = false;
        return stop;
    };
    // The removals are captured when the task is queued: a removal asked for after this point is
    // not waited for.
    async::publish(
        BackgroundWorker::shared().queue(), this,
        [weak, takeStopRequest, items = std::move(items), service = service_, repository = repository_,
         removals = pendingRemovals()]() -> LoopEnd {
            // A clear or delete requested before this job removes its folders first.
            for (QFuture<void> removal : removals) {
                removal.waitForFinished();
            }
            LoopEnd end;
            const qint64 n = items.size();
            for (qint64 k = 0; k < n; ++k) {
                if (interpretationStopRequested(weak, takeStopRequest)) {
                    end.stopped = true;
                    return end;
                }
                // The service's own two counts are ignored and the item's place is reported
                // instead; for example, the third of five items reports index 2 of count 5.
                const LearnInterpretationProgress report = [weak, k, n](LearnInterpretationPhase phase, qint64, qint64,
                                                                        const QString& label) {
                    async::postToMain([weak, phase, k, n, label] {
                        if (LearnInterpretationJob* job = weak.data(); job != nullptr && job->reports_.progress) {
                            job->reports_.progress(phase, k, n, label);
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
                    // Only pair-file failures are absorbed; any other exception ends the whole
                    // loop, and the results saved before it stay saved.
                    if (!LearnInterpretationService::isPairFileFailure(error)) {
                        throw;
                    }
                    result = LearnInterpretationService::failedResult(items[k], describeException(error));
                    ++end.failedPairs;
                }
                // Failed results are saved as well, so a pair that could not be read stays listed
                // with its error.
                saveInterpretedResult(*repository, result);
                // The result is copied into the post because the loop reuses its own variable for
                // the next item.
                async::postToMain([weak, result, k, n] {
                    if (LearnInterpretationJob* job = weak.data(); job != nullptr && job->reports_.saved) {
                        job->reports_.saved(result, k, n);
                    }
                });
            }
            return end;
        },
        [run](LearnInterpretationJob& job, async::Outcome<LoopEnd> end) { job.finish(run, std::move(end)); });
}

// Only the flag is set: the item in progress runs to its end, and the loop stops at its next
// check. The call still returns true when the loop has already passed its last check.
bool LearnInterpretationJob::requestStop() {
    if (!run_) {
        return false;
    }
    run_->stopRequested = true;
    return true;
}

void LearnInterpretationJob::finish(const std::shared_ptr<Run>& run, async::Outcome<LoopEnd> end) {
    // run_ is cleared only while it still points to this run; a newer start would already have
    // replaced it.
    if (run_ == run) {
        run_.reset();
    }
    // This clears a request that came after the loop's last check, so it is not left set.
    run->stopRequested = false;
    if (reports_.finished) {
        reports_.finished(run->itemCount, std::move(end));
    }
}

// MARK: Re-run and removals

void LearnInterpretationJob::rerun(LearnInterpretationWorkItem item,
                                   std::function<void(async::Outcome<LearnInterpretationResult>)> finished) {
    async::publish(
        BackgroundWorker::shared().queue(), this,
        [item = std::move(item), service = service_, repository = repository_, removals = pendingRemovals()] {
            for (QFuture<void> removal : removals) {
                removal.waitForFinished();
            }
            // The empty callback means no progress is reported, and nothing here catches an
            // exception, so a throw skips the save.
            LearnInterpretationResult result = service->interpret(item, {});
            saveInterpretedResult(*repository, result);
            return result;
        },
        [finished = std::move(finished)](LearnInterpretationJob&, async::Outcome<LearnInterpretationResult> outcome) {
            finished(std::move(outcome));
        });
}

void LearnInterpretationJob::removeAllFolders() {
    // The provider is called with create set to false, so the removal does not make the folder
    // just to delete it.
    removals_.append(async::run(BackgroundWorker::shared().queue(), [provider = directoryProvider_] {
        try {
            removeLearnRootFolder(provider(false));
        } catch (...) {
        }
    }));
}

void LearnInterpretationJob::removeFolderOf(const LearnInterpretationResult& result) {
    removals_.append(async::run(BackgroundWorker::shared().queue(), [provider = directoryProvider_,
                                                                      pairCandidateID = result.pairCandidateID,
                                                                      editedFileName = result.editedFileName] {
        try {
            // The folder name is built from the result's identifiers through pairFolderName and
            // the result's stored paths are not used.
            removeLearnChildFolder(provider(false),
                                   LearnInterpretationService::pairFolderName(pairCandidateID, editedFileName));
        } catch (...) {
            // No folder name can come from this result: there is nothing of it to remove.
        }
    }));
}

} // namespace tavrin

#include "moc_LearnInterpretationJob.cpp"
