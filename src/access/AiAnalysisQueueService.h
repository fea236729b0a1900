#pragma once

#include "access/AIAnalysisBatchOutcome.h"
#include "access/AccessAPIModels.h"
#include "catalog/AppSettings.h"
#include "catalog/LibraryAsset.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QThreadPool;

namespace tavrin {

class AccessAPIClient;

// The parameters of a batch's query, which stand in for an item that carries no meta block.
struct AIAnalysisQueryDefaults {
    QString profile;
    QStringList tagSets;
    QStringList extraTags;
    qint64 limit = 0;
    double minScore = 0;
};

// How often the poll loop wakes: every `poll` while jobs are active, every `pendingWake` while
// only pending assets remain.
struct AiAnalysisQueueIntervals {
    std::chrono::milliseconds poll{5000};
    std::chrono::milliseconds pendingWake{250};
};

// Turns imported assets into batch jobs of the access service and the finished jobs back into
// per-asset results. Serialised: its state lives on a thread of its own and its operations run
// there one at a time, interleaving only while they wait for the service, a callback or a timer.
class AiAnalysisQueueService {
public:
    // Called on the queue's thread; the queue waits for the returned future before going on.
    using OutcomeHandler = std::function<QFuture<void>(const AIAnalysisBatchOutcome&)>;

    using Intervals = AiAnalysisQueueIntervals;

    static constexpr int kDefaultBatchSize = 8;

    // Requests run on `requestPool`, by default the pool shared with the one-image analysis
    // (aiAnalysisRequestPool), so that no blocking request holds an image worker's thread.
    AiAnalysisQueueService(std::shared_ptr<const AccessAPIClient> client, int batchSize = kDefaultBatchSize,
                           Intervals intervals = {}, QThreadPool* requestPool = nullptr);
    ~AiAnalysisQueueService();
    AiAnalysisQueueService(const AiAnalysisQueueService&) = delete;
    AiAnalysisQueueService& operator=(const AiAnalysisQueueService&) = delete;

    // Any thread. Replaces the settings, token and handler used from now on, appends the assets
    // and starts the dispatch loop; nothing is sent within the call. Work queued under another
    // token belongs to another session and is dropped first, as below.
    void enqueue(const QList<LibraryAsset>& assets, const AIAnalysisSettings& settings, const QString& token,
                 OutcomeHandler outcomeHandler);

    // Any thread. Submits everything pending in batches of up to the batch size; the future
    // finishes when nothing is pending or the token, settings or handler are missing.
    QFuture<void> flushPendingAssets();

    // The token analysis may use now: the signed-in session's token while analysis is on, none
    // otherwise. Asked on the queue's thread before every submission and every fetch. When it
    // is not the queue's token (the user signed out, perhaps signed in again, or turned analysis
    // off), the queue drops its pending work, its active jobs and its token, and reports the
    // dropped assets as failed so that nothing stays marked as in progress. Without a provider
    // the queue's own token is used.
    using TokenProvider = std::function<std::optional<QString>()>;
    void setCurrentTokenProvider(TokenProvider provider);

    // Any thread. Drops the pending work, the active jobs and the token at once, as above.
    void dropPendingWork();

    static AIAnalysisBatchOutcome mapJobResults(const AccessAPIPredictJobResponse& job, const QList<LibraryAsset>& assets,
                                                bool isTerminal, const AIAnalysisQueryDefaults& defaults);
    static std::optional<LibraryAsset> matchAsset(const QList<LibraryAsset>& assets, const QString& fileName,
                                                  const QSet<QUuid>& mappedAssetIDs);

    // The failure text of an asset dropped by a sign-out or by switching analysis off.
    static QString stoppedFailureText();

private:
    class Core;

    std::unique_ptr<QThread> thread_;
    Core* core_ = nullptr;
};

} // namespace tavrin
