#pragma once

#include "access/AIAnalysisBatchOutcome.h"
#include "access/AiAnalysisQueueService.h"
#include "access/AccessAPIClient.h"
#include "catalog/LibraryAsset.h"

#include "LoopbackTestService.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrin::test {

// A loopback batch-job service: records the file names of every submission, rejects those with
// more than `maxAcceptedParts` images with HTTP 413, and answers each fetch with `jobBody`
// (by default a finished job listing one tagged item per submitted file).
class FakeJobService {
public:
    // The JSON of a job answer, given the job, its file names and how often it was fetched.
    using JobBody = std::function<QByteArray(const QString& jobID, const QStringList& fileNames, int fetchCount)>;

    FakeJobService();

    std::shared_ptr<const AccessAPIClient> client() const { return client_; }

    void setMaxAcceptedParts(int count);
    void setJobBody(JobBody body);
    void setFetchFailure(int status, const QByteArray& body);

    // File names of every submission, accepted or rejected, in order.
    QList<QStringList> submissions() const;
    QList<qsizetype> submissionSizes() const;
    int fetchCount() const;
    // File names of every one-image analysis, in order.
    QStringList singleAnalyses() const;
    QList<LoopbackTestService::Request> requests() const { return service_.requests(); }

    static QByteArray job(const QString& jobID, const QString& status, const QStringList& finishedFileNames);

private:
    LoopbackTestService::Reply handle(const LoopbackTestService::Request& request);

    mutable std::mutex mutex_;
    int maxAcceptedParts_ = 1000;
    JobBody jobBody_;
    std::optional<std::pair<int, QByteArray>> fetchFailure_;
    QList<QStringList> submissions_;
    QStringList singleAnalyses_;
    QMap<QString, QStringList> jobs_;
    QMap<QString, int> fetches_;
    // Last, so that the service stops (and no request still in flight reaches the handler)
    // before the state above goes away.
    LoopbackTestService service_;
    std::shared_ptr<const AccessAPIClient> client_;
};

// Collects what the queue reports, from the queue's thread.
class OutcomeRecorder {
public:
    AiAnalysisQueueService::OutcomeHandler handler();
    QList<AIAnalysisBatchOutcome> outcomes() const;
    // Every result and failure reported so far, the later replacing the earlier.
    AIAnalysisBatchOutcome merged() const;
    qsizetype settledCount() const;

private:
    mutable std::mutex mutex_;
    QList<AIAnalysisBatchOutcome> outcomes_;
};

// The messages of one log category, from any thread, while alive.
class CategoryLog {
public:
    explicit CategoryLog(const char* category);
    ~CategoryLog();
    CategoryLog(const CategoryLog&) = delete;
    CategoryLog& operator=(const CategoryLog&) = delete;
    QStringList messages() const;
};

// Fast intervals so that a poll pass takes milliseconds.
AiAnalysisQueueService::Intervals fastIntervals();

// An asset whose thumbnail file exists in `folder`.
LibraryAsset assetWithThumbnail(const QString& folder, const QString& fileName);

AIAnalysisSettings automaticAnalysisSettings();

} // namespace tavrin::test
