#include "access/AiAnalysisQueueService.h"

#include "AiAnalysisQueueTestSupport.h"
#include "TestSupport.h"

#include <QThread>
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::FakeJobService;
using test::OutcomeRecorder;

class AiAnalysisQueueTest : public test::TempDataHomeTest {
protected:
    QList<LibraryAsset> assets(int count, const QString& prefix = QStringLiteral("IMG_")) {
        QList<LibraryAsset> list;
        for (int i = 0; i < count; ++i) {
            list.append(test::assetWithThumbnail(home.path(), QStringLiteral("%1%2.CR3").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))));
        }
        return list;
    }

    // Runs the event loop for a few poll intervals, for checks that something does not happen.
    static void settle() {
        test::waitUntil([] { return false; }, 120);
    }

    static bool flushed(AiAnalysisQueueService& queue) {
        QFuture<void> flush = queue.flushPendingAssets();
        return test::waitUntil([&] { return flush.isFinished(); });
    }

    // Enqueues and flushes the assets, waits until each has been reported, then a little longer.
    void analyzeToTheEnd(AiAnalysisQueueService& queue, const QList<LibraryAsset>& batch) {
        queue.enqueue(batch, test::automaticAnalysisSettings(), QStringLiteral("tok"), recorder.handler());
        ASSERT_TRUE(flushed(queue));
        ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == batch.size(); }));
        settle();
    }

    FakeJobService service;
    OutcomeRecorder recorder;
};

TEST_F(AiAnalysisQueueTest, FullBatchesGoAtOnceAndTheRemainderWaitsForTheFlush) {
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    const QList<LibraryAsset> twenty = assets(20);
    queue.enqueue(twenty, test::automaticAnalysisSettings(), QStringLiteral("tok"), recorder.handler());
    ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == 16; }));
    settle();
    EXPECT_EQ(service.submissionSizes(), (QList<qsizetype>{8, 8}));

    ASSERT_TRUE(flushed(queue));
    EXPECT_EQ(service.submissionSizes(), (QList<qsizetype>{8, 8, 4}));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == 20; }));
    const AIAnalysisBatchOutcome all = recorder.merged();
    EXPECT_TRUE(all.failuresByAssetID.isEmpty());
    const AIAnalysisResult last = all.resultsByAssetID.value(twenty.last().id);
    EXPECT_EQ(last.tags.value(0).label, "tag-IMG_19.CR3");
    EXPECT_EQ(last.profile, "default"); // no meta block: the query's parameters
    EXPECT_EQ(last.limit, 10);
    EXPECT_EQ(last.minimumConfidence, 0.25);

    for (const auto& request : service.requests()) {
        EXPECT_EQ(request.headers.value("authorization"), "Bearer tok");
    }
    EXPECT_EQ(service.requests().value(0).target,
              "/v1/ai/analysis/jobs?profile=default&limit=10&min_score=0.25&include_caption=true");
}

TEST_F(AiAnalysisQueueTest, BatchesRejectedAsTooLargeAreHalvedDownToSingleAssets) {
    struct Case {
        int assets;
        int maxAcceptedParts;
        QList<qsizetype> submissions;
    };
    const QList<Case> cases{{8, 4, {8, 4, 4}}, {5, 3, {5, 2, 3}}, {3, 1, {3, 1, 2, 1, 1}}, {2, 0, {2, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assets);
        FakeJobService local;
        OutcomeRecorder outcomes;
        local.setMaxAcceptedParts(c.maxAcceptedParts);
        AiAnalysisQueueService queue(local.client(), 8, test::fastIntervals());
        const QList<LibraryAsset> batch = assets(c.assets);
        queue.enqueue(batch, test::automaticAnalysisSettings(), QStringLiteral("tok"), outcomes.handler());
        ASSERT_TRUE(flushed(queue));
        ASSERT_TRUE(test::waitUntil([&] { return outcomes.settledCount() == c.assets; }));
        EXPECT_EQ(local.submissionSizes(), c.submissions);
        const AIAnalysisBatchOutcome all = outcomes.merged();
        if (c.maxAcceptedParts == 0) {
            EXPECT_EQ(all.failuresByAssetID.value(batch[0].id), "HTTP 413: Payload Too Large");
            EXPECT_EQ(all.failuresByAssetID.size(), c.assets);
        } else {
            EXPECT_EQ(all.resultsByAssetID.size(), c.assets);
        }
    }
}

TEST_F(AiAnalysisQueueTest, AnAssetWithoutItsThumbnailFailsAtOnceAndTheOthersAreSent) {
    QList<LibraryAsset> batch = assets(8);
    QFile::remove(*batch[3].thumbnailPath);
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    queue.enqueue(batch, test::automaticAnalysisSettings(), QStringLiteral("tok"), recorder.handler());
    ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == 8; }));
    EXPECT_EQ(service.submissionSizes(), QList<qsizetype>{7});
    const AIAnalysisBatchOutcome first = recorder.outcomes().value(0);
    EXPECT_TRUE(first.resultsByAssetID.isEmpty());
    EXPECT_EQ(first.failuresByAssetID,
              (QHash<QUuid, QString>{{batch[3].id, "The asset has no local thumbnail for AI analysis."}}));
    // The job holds the seven sent assets only: the finished job fails nobody for a missing item.
    EXPECT_EQ(recorder.merged().resultsByAssetID.size(), 7);
    EXPECT_EQ(recorder.merged().failuresByAssetID.size(), 1);
}

TEST_F(AiAnalysisQueueTest, ACompletedJobIsDeliveredOnceAndNoLongerPolled) {
    service.setJobBody([](const QString& jobID, const QStringList& names, int) {
        return FakeJobService::job(jobID, QStringLiteral("completed"), names);
    });
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    analyzeToTheEnd(queue, assets(2));
    EXPECT_EQ(service.fetchCount(), 1);
    EXPECT_EQ(recorder.outcomes().size(), 1);
}

TEST_F(AiAnalysisQueueTest, UnchangedRunningJobsReportNothingAndListedItemsAreReportedEveryPass) {
    // Fetches 1-2: running, nothing listed; 3-4: running with the first item; 5: done.
    service.setJobBody([](const QString& jobID, const QStringList& names, int fetch) {
        if (fetch <= 2) {
            return FakeJobService::job(jobID, QStringLiteral("running"), {});
        }
        return FakeJobService::job(jobID, fetch < 5 ? QStringLiteral("running") : QStringLiteral("done"),
                                   fetch < 5 ? names.mid(0, 1) : names);
    });
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    analyzeToTheEnd(queue, assets(2));
    EXPECT_EQ(service.fetchCount(), 5);
    QList<qsizetype> resultsPerOutcome;
    for (const AIAnalysisBatchOutcome& outcome : recorder.outcomes()) {
        resultsPerOutcome.append(outcome.resultsByAssetID.size());
    }
    // The first answer changes the recorded status (an empty outcome), the second repeats it.
    EXPECT_EQ(resultsPerOutcome, (QList<qsizetype>{0, 1, 1, 2}));
}

TEST_F(AiAnalysisQueueTest, AFailedFetchFailsEveryAssetOfTheJobAndStopsPollingIt) {
    service.setFetchFailure(401, "token expired");
    test::CategoryLog log("app.tavrin.AiAnalysisQueue");
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    const QList<LibraryAsset> batch = assets(3);
    analyzeToTheEnd(queue, batch);
    EXPECT_EQ(service.fetchCount(), 1);
    for (const LibraryAsset& asset : batch) {
        EXPECT_EQ(recorder.merged().failuresByAssetID.value(asset.id), "token expired");
    }
    EXPECT_EQ(log.messages(), QStringList{"polling batch job job-1 failed for 3 assets: token expired"});
}

TEST_F(AiAnalysisQueueTest, NothingIsSentWithoutAnOutcomeHandler) {
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    queue.enqueue(assets(9), test::automaticAnalysisSettings(), QStringLiteral("tok"), {});
    ASSERT_TRUE(flushed(queue));
    settle();
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AiAnalysisQueueTest, AfterSignOutNothingMoreIsSentOrPolledAndTheWorkIsReportedStopped) {
    service.setJobBody([](const QString& jobID, const QStringList&, int) {
        return FakeJobService::job(jobID, QStringLiteral("running"), {});
    });
    std::atomic<bool> signedIn = true;
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    queue.setCurrentTokenProvider(
        [&]() -> std::optional<QString> { return signedIn ? std::optional<QString>("tok") : std::nullopt; });
    const QList<LibraryAsset> first = assets(8, QStringLiteral("A_"));
    queue.enqueue(first, test::automaticAnalysisSettings(), QStringLiteral("tok"), recorder.handler());
    ASSERT_TRUE(test::waitUntil([&] { return service.fetchCount() >= 1; }));

    signedIn = false;
    const QList<LibraryAsset> second = assets(3, QStringLiteral("B_"));
    queue.enqueue(second, test::automaticAnalysisSettings(), QStringLiteral("tok"), recorder.handler());
    ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == 11; }));
    const int fetches = service.fetchCount();
    ASSERT_TRUE(flushed(queue));
    settle();
    EXPECT_EQ(service.submissionSizes(), QList<qsizetype>{8});
    EXPECT_EQ(service.fetchCount(), fetches);
    for (const LibraryAsset& asset : first + second) {
        EXPECT_EQ(recorder.merged().failuresByAssetID.value(asset.id), AiAnalysisQueueService::stoppedFailureText());
    }
}

TEST_F(AiAnalysisQueueTest, AfterASignOutAndASignInNothingGoesOutWithTheOldToken) {
    service.setJobBody([](const QString& jobID, const QStringList&, int) {
        return FakeJobService::job(jobID, QStringLiteral("running"), {});
    });
    std::mutex mutex;
    std::optional<QString> session = QStringLiteral("token-A");
    AiAnalysisQueueService queue(service.client(), 8,
                                 AiAnalysisQueueService::Intervals{std::chrono::milliseconds(150), std::chrono::milliseconds(5)});
    queue.setCurrentTokenProvider([&] {
        std::lock_guard lock(mutex);
        return session;
    });
    const QList<LibraryAsset> first = assets(8, QStringLiteral("A_"));
    queue.enqueue(first, test::automaticAnalysisSettings(), QStringLiteral("token-A"), recorder.handler());
    ASSERT_TRUE(test::waitUntil([&] { return service.fetchCount() >= 1; }));

    // Signed out and in again as someone else between two poll passes.
    const qsizetype before = service.requests().size();
    {
        std::lock_guard lock(mutex);
        session.reset();
        session = QStringLiteral("token-B");
    }
    ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == 8; }));
    for (const LibraryAsset& asset : first) {
        EXPECT_EQ(recorder.merged().failuresByAssetID.value(asset.id), AiAnalysisQueueService::stoppedFailureText());
    }
    const QList<LibraryAsset> second = assets(8, QStringLiteral("B_"));
    queue.enqueue(second, test::automaticAnalysisSettings(), QStringLiteral("token-B"), recorder.handler());
    ASSERT_TRUE(test::waitUntil([&] { return service.submissionSizes().size() == 2 && service.fetchCount() >= 2; }));
    settle();
    const auto requests = service.requests();
    for (qsizetype i = before; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].headers.value("authorization"), "Bearer token-B") << requests[i].target.toStdString();
    }
}

TEST_F(AiAnalysisQueueTest, WorkQueuedUnderAnotherTokenIsDroppedByTheNextEnqueue) {
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    const QList<LibraryAsset> first = assets(3, QStringLiteral("A_"));
    queue.enqueue(first, test::automaticAnalysisSettings(), QStringLiteral("token-A"), recorder.handler());
    queue.enqueue(assets(2, QStringLiteral("B_")), test::automaticAnalysisSettings(), QStringLiteral("token-B"),
                  recorder.handler());
    ASSERT_TRUE(flushed(queue));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == 5; }));
    EXPECT_EQ(service.submissionSizes(), QList<qsizetype>{2});
    for (const LibraryAsset& asset : first) {
        EXPECT_EQ(recorder.merged().failuresByAssetID.value(asset.id), AiAnalysisQueueService::stoppedFailureText());
    }
    for (const auto& request : service.requests()) {
        EXPECT_EQ(request.headers.value("authorization"), "Bearer token-B");
    }
}

TEST_F(AiAnalysisQueueTest, DroppingThePendingWorkForgetsTheToken) {
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    const QList<LibraryAsset> batch = assets(3);
    queue.enqueue(batch, test::automaticAnalysisSettings(), QStringLiteral("tok"), recorder.handler());
    queue.dropPendingWork();
    ASSERT_TRUE(flushed(queue));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == 3; }));
    settle();
    EXPECT_TRUE(service.requests().isEmpty());

    // A later enqueue brings a token again.
    queue.enqueue(assets(1), test::automaticAnalysisSettings(), QStringLiteral("tok2"), recorder.handler());
    ASSERT_TRUE(flushed(queue));
    EXPECT_EQ(service.submissionSizes(), QList<qsizetype>{1});
}

TEST_F(AiAnalysisQueueTest, DestroyingTheQueueWhileASubmissionRunsEndsItsFlush) {
    test::LoopbackTestService slow;
    std::atomic<bool> received = false;
    slow.setHandler([&](const test::LoopbackTestService::Request&) {
        received = true;
        QThread::msleep(300);
        test::LoopbackTestService::Reply reply;
        reply.body = FakeJobService::job(QStringLiteral("job-1"), QStringLiteral("running"), {});
        return reply;
    });
    const auto client = std::make_shared<const AccessAPIClient>(slow.baseURL());
    QFuture<void> flush;
    {
        AiAnalysisQueueService queue(client, 8, test::fastIntervals());
        queue.enqueue(assets(3), test::automaticAnalysisSettings(), QStringLiteral("tok"), recorder.handler());
        flush = queue.flushPendingAssets();
        ASSERT_TRUE(test::waitUntil([&] { return received.load(); }));
    }
    EXPECT_TRUE(flush.isFinished());
    settle();
    EXPECT_TRUE(recorder.outcomes().isEmpty());
}

} // namespace
} // namespace tavrin
