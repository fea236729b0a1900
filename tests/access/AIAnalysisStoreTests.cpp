#include "access/AIAnalysisStore.h"
#include "core/Error.h"
#include "core/Identifiers.h"

#include "AiAnalysisQueueTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tavrin {
namespace {

class AIAnalysisStoreTest : public test::TempDataHomeTest {
protected:
    LibraryAsset assetWithThumbnail(const QString& fileName) { return test::assetWithThumbnail(home.path(), fileName); }
    static AIAnalysisSettings automatic() { return test::automaticAnalysisSettings(); }
};

TEST_F(AIAnalysisStoreTest, NothingIsMarkedUnlessAnalysisAfterImportIsOn) {
    // Analysis on but not after import, and analysis off with the after-import switch left on.
    for (const bool enabled : {true, false}) {
        AIAnalysisSettings settings = automatic();
        settings.enabled = enabled;
        settings.analyzeAutomaticallyAfterImport = !enabled;
        int sessionReads = 0;
        AIAnalysisStore store(
            nullptr, [&]() { ++sessionReads; return std::optional<AccountSession>(); }, [&]() { return settings; });
        int changes = 0;
        QObject::connect(&store, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged, [&]() { ++changes; });
        store.enqueueAutomaticAnalysis({assetWithThumbnail("A.JPG")}, {});
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(sessionReads, 0);
        EXPECT_TRUE(store.aiAnalysisInProgressAssetIDs().isEmpty());
    }
}

TEST_F(AIAnalysisStoreTest, WithoutASessionTheMarksAreUndoneBeforeTheCallReturns) {
    AIAnalysisStore store(nullptr, []() { return std::optional<AccountSession>(); }, []() { return automatic(); });
    QList<qsizetype> sizes;
    QObject::connect(&store, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged,
                     [&]() { sizes.append(store.aiAnalysisInProgressAssetIDs().size()); });
    store.enqueueAutomaticAnalysis({assetWithThumbnail("A.JPG"), assetWithThumbnail("B.JPG")}, {});
    EXPECT_EQ(sizes, (QList<qsizetype>{1, 2, 0}));
}

TEST_F(AIAnalysisStoreTest, OnlyAssetsNotAlreadyUnderAnalysisAreMarkedAndQueued) {
    test::FakeJobService service;
    test::OutcomeRecorder recorder;
    AiAnalysisQueueService queue(service.client(), 8, test::fastIntervals());
    AIAnalysisStore store(
        &queue, []() { return std::optional<AccountSession>(AccountSession{"a@b.c", "tok", QDateTime()}); },
        []() { return automatic(); });
    const LibraryAsset marked = assetWithThumbnail("MARKED.JPG");
    LibraryAsset storedInProgress = assetWithThumbnail("STORED.JPG");
    storedInProgress.aiAnalysisState = AIAnalysisState::inProgress;
    const LibraryAsset fresh = assetWithThumbnail("NEW.JPG");
    store.insertInProgressAssetID(marked.id);

    store.enqueueAutomaticAnalysis({marked, storedInProgress, fresh}, recorder.handler());
    EXPECT_EQ(store.aiAnalysisInProgressAssetIDs(), (QSet<QUuid>{marked.id, fresh.id}));
    QFuture<void> flush = queue.flushPendingAssets();
    ASSERT_TRUE(test::waitUntil([&] { return flush.isFinished(); }));
    EXPECT_EQ(service.submissions(), QList<QStringList>{{"NEW.JPG"}});
    EXPECT_EQ(service.requests().value(0).headers.value("authorization"), "Bearer tok");
}

TEST_F(AIAnalysisStoreTest, AssetsWithoutALocalThumbnailAreLeftOut) {
    LibraryAsset deletedThumbnail = assetWithThumbnail("A.JPG");
    deletedThumbnail.previewPath = *deletedThumbnail.thumbnailPath;
    deletedThumbnail.thumbnailPath = home.path() + QStringLiteral("/gone.jpg");
    LibraryAsset previewOnly = assetWithThumbnail("B.JPG");
    previewOnly.previewPath = previewOnly.thumbnailPath;
    previewOnly.thumbnailPath.reset();
    LibraryAsset neither;
    neither.id = makeUuid();
    neither.fileName = QStringLiteral("C.JPG");
    test::CategoryLog log("app.tavrin.ImportedAIAnalysis");
    const QList<LibraryAsset> kept =
        AIAnalysisStore::filterAssetsWithLocalThumbnail({deletedThumbnail, previewOnly, neither});
    EXPECT_EQ(kept, QList<LibraryAsset>{previewOnly});
    EXPECT_EQ(log.messages(), (QStringList{"The asset A.JPG has no local thumbnail for AI analysis.",
                                           "The asset C.JPG has no local thumbnail for AI analysis."}));
}

TEST_F(AIAnalysisStoreTest, CanStartAnalysisOnlyForAnAssetNotUnderAnalysis) {
    AIAnalysisStore store(nullptr, {}, []() { return AIAnalysisSettings{}; });
    LibraryAsset asset;
    asset.id = makeUuid();
    EXPECT_FALSE(store.canStartAnalysis(std::nullopt));
    EXPECT_TRUE(store.canStartAnalysis(asset));
    store.insertInProgressAssetID(asset.id);
    EXPECT_FALSE(store.canStartAnalysis(asset));
    store.removeInProgressAssetIDs({asset.id});
    EXPECT_TRUE(store.canStartAnalysis(asset));
}

TEST(AIAnalysisErrorDescription, FourPartsForAPlainErrorSixWithAnUnderlyingOneAndOneLogLine) {
    const auto plain = std::make_exception_ptr(Error(QStringLiteral("TavrinApp"), 2, QStringLiteral("No thumbnail.")));
    EXPECT_EQ(describeAIAnalysisError(plain),
              "type=tavrin::Error | domain=TavrinApp | code=2 | localized=No thumbnail.");

    std::exception_ptr nested;
    try {
        try {
            throw FileSystemError(13, QStringLiteral("read /x: Permission denied"));
        } catch (...) {
            std::throw_with_nested(Error(QStringLiteral("TavrinApp"), 2, QStringLiteral("Unreadable.")));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    const QStringList parts = describeAIAnalysisError(nested).split(QStringLiteral(" | "));
    ASSERT_EQ(parts.size(), 6);
    EXPECT_EQ(parts[1], "domain=TavrinApp");
    EXPECT_EQ(parts[4], "underlying=TavrinApp.FileSystem#13: read /x: Permission denied");
    EXPECT_TRUE(parts[5].startsWith("userInfo="));

    const auto other = std::make_exception_ptr(std::runtime_error("boom"));
    EXPECT_EQ(describeAIAnalysisError(other),
              "type=std::runtime_error | domain=std::runtime_error | code=0 | localized=boom");

    test::CategoryLog log("app.tavrin.AIAnalysis");
    LibraryAsset asset;
    asset.fileName = QStringLiteral("IMG_0001.CR3");
    logAIAnalysisFailure(other, asset, QStringLiteral("manual AI analysis"));
    EXPECT_EQ(log.messages(), QStringList{"manual AI analysis failed for IMG_0001.CR3: " + describeAIAnalysisError(other)});
}

} // namespace
} // namespace tavrin
