/*
 * Batches library assets for AI analysis, submits them as batch jobs through the access client,
 * polls those jobs until they stop, and reports per-asset results and failures through an outcome
 * handler. All queue state lives in Core, which runs on its own thread; the public methods only
 * post lambdas there. Network calls run on a request pool, and their answers return through
 * async::whenFinished. A dispatch loop sends full batches, and a poll loop fetches each active job
 * once per timed pass. A token change or revoked session drops pending and active work as stopped
 * failures.
 */
#include "access/AiAnalysisQueueService.h"

#include "access/AIAnalysisService.h"
#include "access/AccessAPIClient.h"
#include "core/Async.h"
#include "core/Error.h"
#include "core/Logging.h"
#include "core/PrintableText.h"

#include <QHash>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <map>

namespace tavrin {

namespace {

// On success errorText is empty; on failure job is nullopt and errorText holds the reason.
struct JobAnswer {
    std::optional<AccessAPIPredictJobResponse> job;
    QString errorText;
};

// A cancelled request gets a fixed text. Every other exception gets its describeException text,
// which submitBatch later searches for a 413 status.
JobAnswer takeAnswer(const async::Outcome<AccessAPIPredictJobResponse>& outcome) {
    if (!outcome.isSuccess()) {
        try {
            std::rethrow_exception(outcome.error());
        } catch (const async::Cancelled&) {
            return {std::nullopt, QStringLiteral("The request was cancelled.")};
        } catch (...) {
            return {std::nullopt, describeException(std::current_exception())};
        }
    }
    return {outcome.value(), QString()};
}

// For the same asset, the entry from `from` overwrites the one already in `into`, so the last
// merged text wins.
void mergeFailures(QHash<QUuid, QString>& into, const QHash<QUuid, QString>& from) {
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        into.insert(it.key(), it.value());
    }
}

// These are item statuses, compared lowercased. Any other status, such as "partial" or "failed",
// leads mapJobResults to record a failure.
bool isSuccessfulItemStatus(const QString& status) {
    const QString s = status.toLower();
    return s == QLatin1String("done") || s == QLatin1String("succeeded") || s == QLatin1String("success") ||
           s == QLatin1String("completed");
}

// One submitted job not yet finished; `last…` hold what the previous poll saw.
struct ActiveJobRecord {
    QList<LibraryAsset> assets;
    AIAnalysisSettings settings;
    QString lastStatus;
    // A count of -1 never equals a real one, so a job's first poll always counts as changed and
    // its outcome is delivered.
    qint64 lastCompletedItems = -1;
    qint64 lastFailedItems = -1;
};

struct SubmittedBatch {
    QList<LibraryAsset> assets;
    AccessAPIPredictJobResponse job;
};

struct SubmitResult {
    QList<SubmittedBatch> batches;
    QHash<QUuid, QString> failures;
};

} // namespace

class AiAnalysisQueueService::Core : public QObject {
public:
    // A batch size of zero or below falls back to kDefaultBatchSize.
    Core(std::shared_ptr<const AccessAPIClient> client, QThreadPool* requestPool, int batchSize, Intervals intervals)
        : client_(std::move(client)), requestPool_(requestPool),
          batchSize_(batchSize > 0 ? batchSize : kDefaultBatchSize), intervals_(intervals) {}

    void enqueue(const QList<LibraryAsset>& assets, const AIAnalysisSettings& settings, const QString& token,
                 OutcomeHandler handler) {
        // A different token means another session, so everything queued or polled under the old
        // one is reported as stopped before the new assets join. The report reaches the old
        // handler, because deliver calls it before outcomeHandler_ is replaced below.
        if (currentToken_ && *currentToken_ != token) {
            dropPendingWork();
        }
        // The settings and handler are replaced for everything still pending. Jobs already active
        // keep the settings recorded when they were submitted.
        currentSettings_ = settings;
        currentToken_ = token;
        outcomeHandler_ = std::move(handler);
        pendingAssets_.append(assets);
        startDispatchIfNeeded();
    }

    // Sends everything pending in batches of at most batchSize_, one after another, including a
    // short last batch that the dispatch loop would hold back. For example, 25 pending with batch
    // size 10 runs 10, 10 and 5. The promise finishes once submission is over, not when the jobs
    // finish.
    void flush(std::shared_ptr<QPromise<void>> promise) {
        if (!canSubmit() || pendingAssets_.isEmpty()) {
            promise->finish();
            return;
        }
        const QList<LibraryAsset> batch = takePending(std::min<qsizetype>(pendingAssets_.size(), batchSize_));
        runBatch(batch, [this, promise]() { flush(promise); });
    }

    void setTokenProvider(TokenProvider provider) { tokenProvider_ = std::move(provider); }

    // Nothing is delivered when nothing was pending or active. The token is forgotten either way,
    // so canSubmit stays false until the next enqueue.
    void dropPendingWork() {
        AIAnalysisBatchOutcome outcome;
        outcome.failuresByAssetID = takeDroppedWork();
        if (!outcome.isEmpty()) {
            deliver({outcome}, 0, []() {});
        }
    }

private:
    // All three values are set only by enqueue, and a drop clears the token.
    bool canSubmit() const { return currentSettings_ && currentToken_ && outcomeHandler_; }

    // Whether the queue's token is still the one the signed-in session may use.
    bool analysisAllowed() const {
        if (!currentToken_) {
            return false;
        }
        if (!tokenProvider_) {
            return true;
        }
        const std::optional<QString> current = tokenProvider_();
        return current && *current == *currentToken_;
    }

    // Taking from the front keeps assets in enqueue order. Callers pass a count no larger than the
    // list.
    QList<LibraryAsset> takePending(qsizetype count) {
        QList<LibraryAsset> batch = pendingAssets_.mid(0, count);
        pendingAssets_.remove(0, count);
        return batch;
    }

    // Forgets everything that would be sent or polled with the current token.
    QHash<QUuid, QString> takeDroppedWork() {
        QHash<QUuid, QString> failures;
        for (const LibraryAsset& asset : std::as_const(pendingAssets_)) {
            failures.insert(asset.id, stoppedFailureText());
        }
        for (const auto& [jobID, record] : activeJobs_) {
            for (const LibraryAsset& asset : record.assets) {
                failures.insert(asset.id, stoppedFailureText());
            }
        }
        pendingAssets_.clear();
        activeJobs_.clear();
        currentToken_.reset();
        return failures;
    }

    // Starts a loop on a later turn of the queue's thread unless it is running already.
    void startLoopIfNeeded(bool& running, void (Core::*loop)()) {
        if (running) {
            return;
        }
        running = true;
        QMetaObject::invokeMethod(this, [this, loop]() { (this->*loop)(); }, Qt::QueuedConnection);
    }

    // Dispatch loop: full batches only, as soon as they are pending.
    void startDispatchIfNeeded() { startLoopIfNeeded(dispatchRunning_, &Core::dispatchFullBatches); }

    // Fewer than batchSize_ pending ends the loop, leaving the remainder for a later enqueue or
    // flush. Each batch re-enters this loop from its done callback, so batches go out one after
    // another, never in parallel.
    void dispatchFullBatches() {
        if (!canSubmit() || pendingAssets_.size() < batchSize_) {
            dispatchRunning_ = false;
            return;
        }
        runBatch(takePending(batchSize_), [this]() { dispatchFullBatches(); });
    }

    // Submits one batch taken from the pending list, records its jobs and reports its failures.
    void runBatch(const QList<LibraryAsset>& batch, std::function<void()> done) {
        // Settings and token are copied now, so a later enqueue cannot alter this batch, and the
        // callback below compares against this copy.
        const AIAnalysisSettings settings = *currentSettings_;
        const QString token = *currentToken_;
        submitBatch(batch, settings, token, aiAnalysisOptions(settings),
                    [this, settings, token, done = std::move(done)](SubmitResult result) {
                        // A job submitted under a token the queue has since dropped is not polled
                        // with another session's token.
                        const bool sameSession = currentToken_ && *currentToken_ == token;
                        for (const SubmittedBatch& submitted : std::as_const(result.batches)) {
                            if (sameSession) {
                                activeJobs_[submitted.job.jobID] =
                                    ActiveJobRecord{submitted.assets, settings, QString(), -1, -1};
                            } else {
                                for (const LibraryAsset& asset : submitted.assets) {
                                    result.failures.insert(asset.id, stoppedFailureText());
                                }
                            }
                        }
                        // Polling starts only when a job was actually recorded. Failures are
                        // delivered before done runs, so the next batch waits for the handler.
                        const bool submittedAny = sameSession && !result.batches.isEmpty();
                        auto next = [this, submittedAny, done]() {
                            if (submittedAny) {
                                startPollingIfNeeded();
                            }
                            done();
                        };
                        // deliver checks the handler again and uses whichever one is current when
                        // it runs.
                        if (outcomeHandler_ && !result.failures.isEmpty()) {
                            AIAnalysisBatchOutcome outcome;
                            outcome.failuresByAssetID = result.failures;
                            deliver({outcome}, 0, next);
                        } else {
                            next();
                        }
                    });
    }

    // Reads each asset's local image and submits the readable ones as one job. On an HTTP 413
    // answer it splits the asset list in halves and submits each half recursively, then merges the
    // results. Every path calls done exactly once.
    void submitBatch(const QList<LibraryAsset>& assets, const AIAnalysisSettings& settings, const QString& token,
                     const AccessAIAnalysisOptions& options, std::function<void(SubmitResult)> done) {
        QHash<QUuid, QString> failures;
        QList<LibraryAsset> sent;
        QList<AccessAIAnalysisJobItem> items;
        for (const LibraryAsset& asset : assets) {
            // An asset without a local image, or whose file fails to read, is failed on its own
            // and left out of the job; the rest still go.
            if (!hasLocalAIAnalysisImage(asset)) {
                failures.insert(asset.id, kNoLocalThumbnailText);
                continue;
            }
            try {
                items.append(AccessAIAnalysisJobItem{asset.fileName, readAIAnalysisImage(*aiAnalysisImagePath(asset))});
                sent.append(asset);
            } catch (...) {
                failures.insert(asset.id, describeException(std::current_exception()));
            }
        }
        // With nothing readable, no request is made.
        if (items.isEmpty()) {
            done(SubmitResult{{}, failures});
            return;
        }
        // No image leaves the machine once the user signed out or turned analysis off, nor under
        // the token of a session that has ended.
        const bool sessionEnded = !currentToken_ || *currentToken_ != token;
        // When the session still matches but the provider refuses, all other pending and active
        // work is dropped as well. When the session has already ended, whoever cleared the token
        // has done that drop already.
        if (sessionEnded || !analysisAllowed()) {
            for (const LibraryAsset& asset : std::as_const(sent)) {
                failures.insert(asset.id, stoppedFailureText());
            }
            if (!sessionEnded) {
                mergeFailures(failures, takeDroppedWork());
            }
            done(SubmitResult{{}, failures});
            return;
        }
        QFuture<AccessAPIPredictJobResponse> request =
            async::run(*requestPool_, [client = client_, items, token, options]() {
                return client->submitBatchJob(items, token, options);
            });
        async::whenFinished(
            request, this,
            [this, assets, sent, failures, settings, token, options,
             done = std::move(done)](Core&, async::Outcome<AccessAPIPredictJobResponse> outcome) mutable {
                JobAnswer answer = takeAnswer(outcome);
                if (answer.job) {
                    done(SubmitResult{{SubmittedBatch{sent, *answer.job}}, failures});
                    return;
                }
                // The split uses assets, not sent, so each half reads its images again and
                // re-fails unreadable ones. For example, 9 assets split into 4 and 5, and a 5 that
                // still gets 413 splits into 2 and 3. A single-asset batch fails like any other
                // error.
                if (assets.size() >= 2 && answer.errorText.contains(QLatin1String("HTTP 413"))) {
                    const qsizetype half = assets.size() / 2;
                    const QList<LibraryAsset> first = assets.mid(0, half);
                    const QList<LibraryAsset> rest = assets.mid(half);
                    submitBatch(first, settings, token, options,
                                [this, rest, settings, token, options, failures,
                                 done](SubmitResult firstResult) mutable {
                                    submitBatch(rest, settings, token, options,
                                                [firstResult, failures, done](SubmitResult restResult) mutable {
                                                    SubmitResult merged;
                                                    merged.batches = firstResult.batches + restResult.batches;
                                                    // The parent's failures go in first and each half's
                                                    // after, so an asset that failed again in a half
                                                    // keeps the half's text.
                                                    merged.failures = failures;
                                                    mergeFailures(merged.failures, firstResult.failures);
                                                    mergeFailures(merged.failures, restResult.failures);
                                                    done(merged);
                                                });
                                });
                    return;
                }
                // Any other error fails every sent asset with the same text. Assets that failed
                // earlier keep their own text.
                for (const LibraryAsset& asset : std::as_const(sent)) {
                    failures.insert(asset.id, answer.errorText);
                }
                done(SubmitResult{{}, failures});
            });
    }

    // Poll loop: every active job once per pass, one fetch after the other.
    void startPollingIfNeeded() { startLoopIfNeeded(pollRunning_, &Core::pollActiveJobs); }

    // With no active jobs but assets still pending, the loop keeps waking at pendingWake, so a
    // revoked token still drops those assets. It stops only when both are empty.
    void pollActiveJobs() {
        auto outcomes = std::make_shared<QList<AIAnalysisBatchOutcome>>();
        // A revoked session drops everything before any fetch. The resulting outcome forces a
        // delivery pass even when no job remains.
        if (currentToken_ && (!activeJobs_.empty() || !pendingAssets_.isEmpty()) && !analysisAllowed()) {
            AIAnalysisBatchOutcome dropped;
            dropped.failuresByAssetID = takeDroppedWork();
            outcomes->append(dropped);
        }
        if (activeJobs_.empty() && outcomes->isEmpty()) {
            if (pendingAssets_.isEmpty()) {
                pollRunning_ = false;
            } else {
                QTimer::singleShot(intervals_.pendingWake, this, [this]() { pollActiveJobs(); });
            }
            return;
        }
        QStringList jobIDs;
        // The IDs are copied first because fetches erase jobs from activeJobs_ as they end. The
        // pass follows the map's job-ID order.
        for (const auto& entry : activeJobs_) {
            jobIDs.append(entry.first);
        }
        pollJobs(jobIDs, 0, outcomes);
    }

    // Fetches one job at a time, moving on from each answer's callback. The permission check runs
    // before every fetch, so a revocation in the middle of a pass stops the remaining fetches.
    void pollJobs(const QStringList& jobIDs, qsizetype index, std::shared_ptr<QList<AIAnalysisBatchOutcome>> outcomes) {
        if (index >= jobIDs.size()) {
            deliver(*outcomes, 0, [this]() { finishPollPass(); });
            return;
        }
        const QString jobID = jobIDs.at(index);
        if (currentToken_ && !analysisAllowed()) {
            AIAnalysisBatchOutcome dropped;
            dropped.failuresByAssetID = takeDroppedWork();
            outcomes->append(dropped);
        }
        // A job erased since the pass began, for example by a drop, is skipped.
        if (!currentToken_ || activeJobs_.find(jobID) == activeJobs_.end()) {
            pollJobs(jobIDs, index + 1, outcomes);
            return;
        }
        QFuture<AccessAPIPredictJobResponse> request =
            async::run(*requestPool_, [client = client_, jobID, token = *currentToken_]() {
                return client->fetchBatchJob(jobID, token);
            });
        async::whenFinished(
            request, this,
            [this, jobIDs, index, outcomes, jobID](Core&, async::Outcome<AccessAPIPredictJobResponse> outcome) {
                handleFetch(jobID, takeAnswer(outcome), *outcomes);
                pollJobs(jobIDs, index + 1, outcomes);
            });
    }

    void handleFetch(const QString& jobID, const JobAnswer& answer, QList<AIAnalysisBatchOutcome>& outcomes) {
        const auto found = activeJobs_.find(jobID);
        if (found == activeJobs_.end()) {
            return; // dropped while the request ran
        }
        ActiveJobRecord& record = found->second;
        // A failed fetch ends tracking of the job: all its assets fail with the error text and it
        // is not polled again.
        if (!answer.job) {
            AIAnalysisBatchOutcome failed;
            for (const LibraryAsset& asset : std::as_const(record.assets)) {
                failed.failuresByAssetID.insert(asset.id, answer.errorText);
            }
            qCCritical(lcAiAnalysisQueue).noquote()
                << QStringLiteral("polling batch job %1 failed for %2 assets: %3")
                       .arg(printableExcerpt(jobID))
                       .arg(record.assets.size())
                       .arg(printableExcerpt(answer.errorText));
            outcomes.append(failed);
            activeJobs_.erase(found);
            return;
        }
        const AccessAPIPredictJobResponse& job = *answer.job;
        const bool terminal = job.isTerminal();
        // These defaults apply to items without a meta echo: the default profile, empty tag set
        // lists, and the limits from the settings recorded at submission.
        const AIAnalysisQueryDefaults defaults{kDefaultAIAnalysisProfile, {}, {}, record.settings.maximumTagsPerImage,
                                               record.settings.minimumConfidence};
        AIAnalysisBatchOutcome outcome = mapJobResults(job, record.assets, terminal, defaults);
        // A poll with the same status and counts as the previous one, and nothing to report, is
        // skipped, so the handler is not called again with the same empty progress.
        const bool unchanged = job.status == record.lastStatus && job.completedItems == record.lastCompletedItems &&
                               job.failedItems == record.lastFailedItems && outcome.isEmpty();
        if (!unchanged) {
            outcomes.append(outcome);
            record.lastStatus = job.status;
            record.lastCompletedItems = job.completedItems;
            record.lastFailedItems = job.failedItems;
        }
        // The job is erased after mapping, so a terminal answer is reported once, and the assets
        // it did not mention fail in that same outcome.
        if (terminal) {
            activeJobs_.erase(found);
        }
    }

    // The next pass is scheduled only after this pass's outcomes are all delivered, so passes
    // never overlap and the interval counts from the end of delivery.
    void finishPollPass() {
        if (!activeJobs_.empty() || !pendingAssets_.isEmpty()) {
            QTimer::singleShot(intervals_.poll, this, [this]() { pollActiveJobs(); });
        } else {
            pollRunning_ = false;
        }
    }

    // Hands the outcomes to the handler stored at the moment of each delivery, one at a time.
    void deliver(QList<AIAnalysisBatchOutcome> outcomes, qsizetype index, std::function<void()> done) {
        if (index >= outcomes.size()) {
            done();
            return;
        }
        const OutcomeHandler handler = outcomeHandler_;
        // Without a handler the outcome is skipped, not kept for later.
        if (!handler) {
            deliver(std::move(outcomes), index + 1, std::move(done));
            return;
        }
        QFuture<void> future;
        // A handler that throws counts as finished at once, so later outcomes and done still run.
        try {
            future = handler(outcomes.at(index));
        } catch (...) {
            future = async::ready();
        }
        // Any finished future, even a failed one, moves delivery on to the next outcome; done runs
        // only after the last.
        async::whenFinished(future, this,
                            [this, outcomes = std::move(outcomes), index, done = std::move(done)](
                                Core&, const async::Outcome<Done>&) mutable {
                                deliver(std::move(outcomes), index + 1, std::move(done));
                            });
    }

    // Request lambdas hold their own copies of this pointer, so the client stays alive while they
    // run.
    std::shared_ptr<const AccessAPIClient> client_;
    QThreadPool* requestPool_;
    const int batchSize_;
    const Intervals intervals_;
    QList<LibraryAsset> pendingAssets_;
    // Keyed by the job ID the service returned. Each record keeps the assets that the job's items
    // are mapped back onto.
    std::map<QString, ActiveJobRecord> activeJobs_;
    std::optional<AIAnalysisSettings> currentSettings_;
    // A drop clears the token, and only enqueue sets it again.
    std::optional<QString> currentToken_;
    OutcomeHandler outcomeHandler_;
    // Each loop sets its flag when it starts and clears it when it stops.
    bool dispatchRunning_ = false;
    bool pollRunning_ = false;
    TokenProvider tokenProvider_;
};

AiAnalysisQueueService::AiAnalysisQueueService(std::shared_ptr<const AccessAPIClient> client, int batchSize,
                                               Intervals intervals, QThreadPool* requestPool)
    : thread_(std::make_unique<QThread>()),
      core_(new Core(std::move(client), requestPool != nullptr ? requestPool : &aiAnalysisRequestPool(), batchSize,
                     intervals)) {
    thread_->setObjectName(QStringLiteral("AiAnalysisQueue"));
    // Core is moved before the thread starts, so every call posted to it afterwards runs on the
    // queue thread.
    core_->moveToThread(thread_.get());
    // The core ends on its own thread, after everything already posted to it.
    QObject::connect(thread_.get(), &QThread::finished, core_, &QObject::deleteLater);
    thread_->start();
}

AiAnalysisQueueService::~AiAnalysisQueueService() {
    // Requests still running hold the client themselves; their answers are no longer awaited.
    thread_->quit();
    // Blocks until the queue thread has stopped.
    thread_->wait();
}

void AiAnalysisQueueService::enqueue(const QList<LibraryAsset>& assets, const AIAnalysisSettings& settings,
                                     const QString& token, OutcomeHandler outcomeHandler) {
    // Every public call only posts to Core's thread, so the caller never waits, and the calls run
    // there in posting order.
    QMetaObject::invokeMethod(
        core_,
        [core = core_, assets, settings, token, handler = std::move(outcomeHandler)]() mutable {
            core->enqueue(assets, settings, token, std::move(handler));
        },
        Qt::QueuedConnection);
}

QFuture<void> AiAnalysisQueueService::flushPendingAssets() {
    // The promise starts here and Core finishes it on its thread. Shared ownership keeps it alive
    // through the chain of batch callbacks.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QMetaObject::invokeMethod(core_, [core = core_, promise]() { core->flush(promise); }, Qt::QueuedConnection);
    return future;
}

void AiAnalysisQueueService::setCurrentTokenProvider(TokenProvider provider) {
    QMetaObject::invokeMethod(core_, [core = core_, provider = std::move(provider)]() mutable {
        core->setTokenProvider(std::move(provider));
    }, Qt::QueuedConnection);
}

void AiAnalysisQueueService::dropPendingWork() {
    QMetaObject::invokeMethod(core_, [core = core_]() { core->dropPendingWork(); }, Qt::QueuedConnection);
}

QString AiAnalysisQueueService::stoppedFailureText() {
    return QStringLiteral("AI analysis was stopped because the account signed out or analysis was turned off.");
}

// Returns the first not yet mapped asset with exactly this file name. Duplicate names in a batch
// are thus matched in list order, each asset once.
std::optional<LibraryAsset> AiAnalysisQueueService::matchAsset(const QList<LibraryAsset>& assets,
                                                               const QString& fileName,
                                                               const QSet<QUuid>& mappedAssetIDs) {
    for (const LibraryAsset& asset : assets) {
        if (asset.fileName == fileName && !mappedAssetIDs.contains(asset.id)) {
            return asset;
        }
    }
    return std::nullopt;
}

// Each item goes to the asset with its file name, or else to the first asset not yet mapped, so an
// unnamed or unmatched item takes the next free asset in list order. For example, with assets
// a.jpg and b.jpg, an item named b.jpg followed by an unnamed item maps to b.jpg, then a.jpg.
AIAnalysisBatchOutcome AiAnalysisQueueService::mapJobResults(const AccessAPIPredictJobResponse& job,
                                                             const QList<LibraryAsset>& assets, bool isTerminal,
                                                             const AIAnalysisQueryDefaults& defaults) {
    AIAnalysisBatchOutcome outcome;
    QSet<QUuid> mapped;
    for (const AccessAPIPredictJobItemResponse& item : job.items) {
        std::optional<LibraryAsset> asset;
        if (item.fileName) {
            asset = matchAsset(assets, *item.fileName, mapped);
        }
        if (!asset) {
            for (const LibraryAsset& candidate : assets) {
                if (!mapped.contains(candidate.id)) {
                    asset = candidate;
                    break;
                }
            }
        }
        if (!asset) {
            continue; // more items than assets
        }
        mapped.insert(asset->id);
        // Only a success status with at least one tag or a caption yields a result. Every other
        // mapped item is recorded as a failure.
        if (isSuccessfulItemStatus(item.status) && (!item.tags.isEmpty() || item.caption)) {
            AIAnalysisResult result;
            for (const AccessAIAnalysisTag& tag : item.tags) {
                result.tags.append(AIAnalysisTag{tag.label, tag.score});
            }
            result.captionText = item.caption;
            if (item.meta) {
                // A null profile in the echo falls back to the default profile, while the other
                // fields still come from the echo.
                result.profile = item.meta->profile ? *item.meta->profile : defaults.profile;
                result.tagSets = item.meta->tagSets;
                result.extraTags = item.meta->extraTags;
                result.limit = item.meta->limit;
                result.minimumConfidence = item.meta->minScore;
            } else {
                result.profile = defaults.profile;
                result.tagSets = defaults.tagSets;
                result.extraTags = defaults.extraTags;
                result.limit = defaults.limit;
                result.minimumConfidence = defaults.minScore;
            }
            outcome.resultsByAssetID.insert(asset->id, result);
        } else {
            // The service's error text is cut to a printable excerpt before it reaches the
            // handler.
            outcome.failuresByAssetID.insert(
                asset->id, item.errorMessage ? printableExcerpt(*item.errorMessage)
                                             : QStringLiteral("AI analysis failed for %1.").arg(asset->fileName));
        }
    }
    // Only a terminal job fails the assets it never mentioned. While the job runs, a missing item
    // leaves its asset without any entry.
    if (isTerminal) {
        for (const LibraryAsset& asset : assets) {
            if (!mapped.contains(asset.id)) {
                outcome.failuresByAssetID.insert(
                    asset.id, QStringLiteral("AI analysis did not return a result for %1.").arg(asset.fileName));
            }
        }
    }
    return outcome;
}

} // namespace tavrin
