#include "core/Error.h"
#include "core/Identifiers.h"
#include "library/AIAnalysisStore.h"

#include "AiAnalysisQueueTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace tavrin {
namespace {

class AIAnalysisStoreTest : public test::TempDataHomeTest {
protected:
    LibraryAsset assetWithThumbnail(const QString& fileName) { return test::assetWithThumbnail(home.path(), fileName); }
    static AIAnalysisSettings automatic() { return test::automaticAnalysisSettings(); }

    void signIn(const QString& token = QStringLiteral("tok")) {
        settingsStore->saveAccountSession(AccountSession{"a@b.c", token, QDateTime::currentDateTimeUtc()});
    }

    // Flushes the queue and answers whether it has sent nothing.
    bool nothingSent() {
        QFuture<void> flush = queue.flushPendingAssets();
        return test::waitUntil([&] { return flush.isFinished(); }) && service.requests().isEmpty();
    }

    test::FakeJobService service;
    test::OutcomeRecorder recorder;
    std::shared_ptr<AppSettingsStore> settingsStore =
        std::make_shared<AppSettingsStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    std::shared_ptr<AuthService> auth = std::make_shared<AuthService>(service.client(), settingsStore, [this] {
        return std::make_unique<QSettings>(home.path() + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
    });
    // The queue reads the settings from its own thread.
    void setSettings(const AIAnalysisSettings& value) {
        std::lock_guard lock(settingsMutex);
        settings = value;
    }
    std::mutex settingsMutex;
    AIAnalysisSettings settings = automatic();
    AiAnalysisQueueService queue{service.client(), 8, test::fastIntervals()};
    AIAnalysisStore store{&queue, auth, [this] {
        std::lock_guard lock(settingsMutex);
        return settings;
    }};
};

TEST_F(AIAnalysisStoreTest, NothingIsMarkedUnlessAnalysisAfterImportIsOn) {
    signIn();
    int changes = 0;
    QObject::connect(&store, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged, [&]() { ++changes; });
    // Analysis on but not after import, and analysis off with the after-import switch left on.
    for (const bool enabled : {true, false}) {
        AIAnalysisSettings value = automatic();
        value.enabled = enabled;
        value.analyzeAutomaticallyAfterImport = !enabled;
        setSettings(value);
        store.enqueueAutomaticAnalysis({assetWithThumbnail("A.JPG")}, recorder.handler());
    }
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(store.aiAnalysisInProgressAssetIDs().isEmpty());
    EXPECT_TRUE(nothingSent());
}

TEST_F(AIAnalysisStoreTest, WithoutASessionTheMarksAreUndoneBeforeTheCallReturns) {
    QList<qsizetype> sizes;
    QObject::connect(&store, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged,
                     [&]() { sizes.append(store.aiAnalysisInProgressAssetIDs().size()); });
    store.enqueueAutomaticAnalysis({assetWithThumbnail("A.JPG"), assetWithThumbnail("B.JPG")}, recorder.handler());
    EXPECT_EQ(sizes, (QList<qsizetype>{1, 2, 0}));
    EXPECT_TRUE(nothingSent());
}

TEST_F(AIAnalysisStoreTest, OnlyAssetsNotAlreadyUnderAnalysisAreMarkedAndQueued) {
    signIn();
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

TEST_F(AIAnalysisStoreTest, SigningOutOrTurningAnalysisOffStopsQueuedWork) {
    for (const bool signOut : {true, false}) {
        SCOPED_TRACE(signOut ? "sign-out" : "analysis off");
        signIn();
        setSettings(automatic());
        const QList<LibraryAsset> batch{assetWithThumbnail("A.JPG"), assetWithThumbnail("B.JPG")};
        store.enqueueAutomaticAnalysis(batch, recorder.handler());
        if (signOut) {
            auth->signOut();
        } else {
            AIAnalysisSettings off = automatic();
            off.enabled = false;
            setSettings(off);
        }
        EXPECT_TRUE(nothingSent());
        ASSERT_TRUE(test::waitUntil([&] { return recorder.merged().failuresByAssetID.contains(batch[1].id); }));
        EXPECT_EQ(recorder.merged().failuresByAssetID.value(batch[0].id), AiAnalysisQueueService::stoppedFailureText());
    }
}

TEST_F(AIAnalysisStoreTest, WorkQueuedBeforeASignOutNeverGoesOutWithTheNextSessionsToken) {
    signIn(QStringLiteral("token-A"));
    const QList<LibraryAsset> batch{assetWithThumbnail("A.JPG"), assetWithThumbnail("B.JPG")};
    store.enqueueAutomaticAnalysis(batch, recorder.handler());
    auth->signOut();
    signIn(QStringLiteral("token-B"));
    EXPECT_TRUE(nothingSent());
    ASSERT_TRUE(test::waitUntil([&] { return recorder.settledCount() == 2; }));
    EXPECT_EQ(recorder.merged().failuresByAssetID.value(batch[0].id), AiAnalysisQueueService::stoppedFailureText());

    // The new session's own work goes out with its token.
    store.enqueueAutomaticAnalysis({assetWithThumbnail("C.JPG")}, recorder.handler());
    QFuture<void> flush = queue.flushPendingAssets();
    ASSERT_TRUE(test::waitUntil([&] { return flush.isFinished(); }));
    EXPECT_EQ(service.submissions(), QList<QStringList>{{"C.JPG"}});
    for (const auto& request : service.requests()) {
        EXPECT_EQ(request.headers.value("authorization"), "Bearer token-B");
    }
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
