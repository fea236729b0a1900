#include "access/AiAnalysisQueueService.h"
#include "app/AppComposition.h"
#include "app/SingleInstance.h"
#include "AppTestSupport.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CredentialStore.h"
#include "core/Async.h"
#include "develop/DevelopStore.h"
#include "library/AccessStore.h"
#include "library/AIAnalysisStore.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <mutex>

using namespace tavrin;

namespace {

AccountSession session(const QString& email, const QString& token) {
    return AccountSession{email, token, QDateTime::currentDateTimeUtc().addDays(30)};
}

class AppCompositionTest : public test::TempDataHomeTest {
protected:
    std::unique_ptr<AppComposition> compose() {
        return std::make_unique<AppComposition>(environment.build());
    }

    test::TestEnvironment environment{home};
};

} // namespace

TEST_F(AppCompositionTest, StartsReadyWithTheNormalisedSettingsAndPostsStatusesAtOnce) {
    AppSettings legacy = AppSettings::defaults();
    legacy.aiAnalysis.maximumTagsPerImage = 15;
    legacy.general.defaultAppMode = AppMode::learn;
    environment.writeSettings(legacy);

    const auto composition = compose();
    AppStore* store = composition->appStore();
    EXPECT_EQ(store->statusMessage(), "Ready");
    EXPECT_EQ(store->appMode(), AppMode::learn);
    EXPECT_EQ(store->settings().aiAnalysis.maximumTagsPerImage, 10);
    EXPECT_EQ(composition->aiAnalysisSettingsProvider()().maximumTagsPerImage, 10);

    // A store's status reaches the status line within the call, on the main thread.
    composition->accessStore()->signOut();
    EXPECT_EQ(store->statusMessage(), "Signed out");
    composition->statusMessageSink()("Imported 2 assets");
    EXPECT_EQ(store->statusMessage(), "Imported 2 assets");

    // A settings change alone writes nothing.
    const QDateTime written = QFileInfo(environment.settingsPath).lastModified();
    AppSettings edited = store->settings();
    edited.general.rememberLastFolder = !edited.general.rememberLastFolder;
    store->setSettings(edited);
    EXPECT_EQ(AppSettingsStore(environment.settingsPath, environment.credentials).load().general.rememberLastFolder,
              !edited.general.rememberLastFolder);
    EXPECT_EQ(QFileInfo(environment.settingsPath).lastModified(), written);
}

TEST_F(AppCompositionTest, SavingKeepsTheSessionTheSettingsStoreHolds) {
    const AccountSession launched = session("me@example.org", "launch-token");
    AppSettings stored = AppSettings::defaults();
    stored.accountSession = launched;
    environment.writeSettings(stored);

    const auto composition = compose();
    AppStore* store = composition->appStore();
    ASSERT_EQ(store->settings().accountSession, launched);
    const auto saved = [&] { return AppSettingsStore(environment.settingsPath, environment.credentials).load(); };

    // Settings without a session (a reset to the defaults) leave the user signed in.
    AppSettings reset = AppSettings::defaults();
    reset.aiAnalysis.maximumTagsPerImage = 7;
    store->setSettings(reset);
    store->saveSettings();
    EXPECT_EQ(saved().accountSession, launched);
    EXPECT_EQ(saved().aiAnalysis.maximumTagsPerImage, 7);
    // The in-memory settings are not changed by the save.
    EXPECT_EQ(store->settings().accountSession, std::nullopt);

    // After a sign-out, settings still carrying the launch session do not sign the user in again.
    AppSettings withLaunchSession = store->settings();
    withLaunchSession.accountSession = launched;
    store->setSettings(withLaunchSession);
    composition->accessStore()->signOut();
    store->saveSettings();
    EXPECT_EQ(saved().accountSession, std::nullopt);
    EXPECT_EQ(environment.credentials->readToken(), std::nullopt);

    // A later sign-in is kept the same way.
    const AccountSession later = session("me@example.org", "later-token");
    composition->environment().settingsStore->saveAccountSession(later);
    store->saveSettings();
    EXPECT_EQ(saved().accountSession, later);
    EXPECT_EQ(environment.credentials->readToken(), "later-token");
}

TEST_F(AppCompositionTest, OnlyARealChangeOfTheModesMakesTheStoresReactAndStoresBothStartUpModes) {
    const auto composition = compose();
    AppStore* store = composition->appStore();
    ReviewStore* review = composition->reviewStore();
    const auto stored = [&] { return AppSettingsStore(environment.settingsPath, environment.credentials).load(); };
    int settingsWrites = 0;
    QObject::connect(store, &AppStore::settingsChanged, [&] { ++settingsWrites; });

    // The same modes again: no reaction, nothing written.
    store->setAppMode(AppMode::review);
    review->setReviewMode(ReviewMode::grid, {});
    EXPECT_EQ(settingsWrites, 0);

    // Grid to preview: both start-up modes written (two publications), then saved.
    review->setReviewMode(ReviewMode::preview, {});
    EXPECT_EQ(settingsWrites, 2);
    EXPECT_EQ(store->settings().general.defaultReviewMode, ReviewMode::preview);
    EXPECT_EQ(store->settings().general.defaultAppMode, AppMode::review);
    EXPECT_EQ(stored().general.defaultReviewMode, ReviewMode::preview);

    // Entering Develop: no adjustment row keeps the focus, a multiple selection becomes its
    // primary alone; then the modes are stored.
    QList<LibraryAsset> window;
    for (int i = 0; i < 3; ++i) {
        LibraryAsset asset;
        asset.id = QUuid::createUuid();
        asset.fileName = QStringLiteral("IMG_%1.JPG").arg(i);
        window.append(asset);
    }
    composition->assetsStore()->setVisibleAssets(window);
    review->applySelection({window[1].id, window[2].id}, window[2].id, window[1].id);
    composition->developStore()->setSelectedDevelopAdjustmentField(DevelopAdjustmentField::contrast);
    store->setAppMode(AppMode::develop);
    EXPECT_EQ(composition->developStore()->selectedDevelopAdjustmentField(), std::nullopt);
    EXPECT_EQ(review->selectedAssetIDs(), QSet<QUuid>{window[2].id});
    EXPECT_EQ(settingsWrites, 4);
    EXPECT_EQ(stored().general.defaultAppMode, AppMode::develop);
    EXPECT_EQ(stored().general.defaultReviewMode, ReviewMode::preview);

    // Develop again changes nothing.
    store->setAppMode(AppMode::develop);
    EXPECT_EQ(settingsWrites, 4);
}

TEST_F(AppCompositionTest, ASettingsFileThatCannotBeWrittenIsReportedOnTheStatusLine) {
    // A folder where the file should be: no write can replace it, not even as root.
    const auto composition = compose();
    AppStore* store = composition->appStore();
    ASSERT_TRUE(QFile::remove(environment.settingsPath) || !QFileInfo::exists(environment.settingsPath));
    ASSERT_TRUE(QDir().mkpath(environment.settingsPath + "/blocked"));

    AppSettings edited = store->settings();
    edited.aiAnalysis.maximumTagsPerImage = 5;
    store->setSettings(edited);
    store->saveSettings();
    ASSERT_TRUE(test::waitUntil([&] { return store->statusMessage() != "Ready"; }, 3000));
    EXPECT_TRUE(store->statusMessage().contains(environment.settingsPath)) << store->statusMessage().toStdString();
    // The running application keeps the new value.
    EXPECT_EQ(composition->environment().settingsStore->load().aiAnalysis.maximumTagsPerImage, 5);
}

TEST_F(AppCompositionTest, ASignOutOrAnalysisTurnedOffDropsTheQueuedAnalysis) {
    AppSettings stored = AppSettings::defaults();
    stored.accountSession = session("me@example.org", "token");
    environment.writeSettings(stored);
    const auto composition = compose();
    AiAnalysisQueueService& queue = *composition->environment().aiAnalysisQueueService;

    struct Outcomes {
        std::mutex mutex;
        QStringList failures;
    };
    auto outcomes = std::make_shared<Outcomes>();
    const auto handler = [outcomes](const AIAnalysisBatchOutcome& outcome) {
        const std::lock_guard lock(outcomes->mutex);
        for (auto it = outcome.failuresByAssetID.cbegin(); it != outcome.failuresByAssetID.cend(); ++it) {
            outcomes->failures.append(it.value());
        }
        return QFuture<void>(async::ready());
    };
    const auto failureCount = [outcomes] {
        const std::lock_guard lock(outcomes->mutex);
        return outcomes->failures.size();
    };
    LibraryAsset asset;
    asset.id = QUuid::createUuid();
    asset.fileName = "a.jpg";

    // One asset stays pending (a batch is not full) until the user signs out.
    queue.enqueue({asset}, stored.aiAnalysis, "token", handler);
    composition->accessStore()->signOut();
    ASSERT_TRUE(test::waitUntil([&] { return failureCount() == 1; }));
    EXPECT_EQ(outcomes->failures.value(0), AiAnalysisQueueService::stoppedFailureText());

    // Analysis switched off in the settings and saved.
    composition->environment().settingsStore->saveAccountSession(session("me@example.org", "token"));
    queue.enqueue({asset}, stored.aiAnalysis, "token", handler);
    AppSettings off = composition->appStore()->settings();
    off.aiAnalysis.enabled = false;
    composition->appStore()->setSettings(off);
    composition->appStore()->saveSettings();
    ASSERT_TRUE(test::waitUntil([&] { return failureCount() == 2; }));
    EXPECT_EQ(outcomes->failures.value(1), AiAnalysisQueueService::stoppedFailureText());
}

TEST_F(AppCompositionTest, RefreshingPreviewCachesRenewsBothTokensOnEveryCall) {
    const auto composition = compose();
    ReviewPreviewStore* review = composition->reviewPreviewStore();
    DevelopPreviewStore* develop = composition->developPreviewStore();
    QSignalSpy reviewChanged(review, &ReviewPreviewStore::previewCacheRefreshTokenChanged);
    QSignalSpy developChanged(develop, &DevelopPreviewStore::previewCacheRefreshTokenChanged);
    QSet<QUuid> seen{review->previewCacheRefreshToken(), develop->previewCacheRefreshToken()};
    for (int call = 0; call < 2; ++call) {
        composition->refreshPreviewCaches();
        seen.insert(review->previewCacheRefreshToken());
        seen.insert(develop->previewCacheRefreshToken());
    }
    EXPECT_EQ(reviewChanged.count(), 2);
    EXPECT_EQ(developChanged.count(), 2);
    EXPECT_EQ(seen.size(), 6);
}

TEST_F(AppCompositionTest, TwoCompositionRootsNeverShareADataFolder) {
    auto first = compose();
    first->appStore()->updateSettings([](AppSettings& settings) { settings.aiAnalysis.maximumTagsPerImage = 4; });
    ASSERT_TRUE(first->appStore()->settingsSaveFailure().isEmpty());

    // A second start over the same folder is refused before it reads or writes anything there.
    try {
        compose();
        ADD_FAILURE() << "a second composition root was built over the folder in use";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), kAppErrorDomain);
        EXPECT_EQ(error.code(), kDataFolderInUseCode);
        EXPECT_TRUE(error.description().contains(home.appDir())) << error.description().toStdString();
    }
    EXPECT_EQ(first->appStore()->settings().aiAnalysis.maximumTagsPerImage, 4);

    // Once the first is gone the folder is free, and what the first stored is there.
    first.reset();
    auto second = compose();
    EXPECT_EQ(second->appStore()->settings().aiAnalysis.maximumTagsPerImage, 4);
}

TEST_F(AppCompositionTest, OnlyDevelopAndTheReviewPreviewWarmThePreviewCacheOnAModeChange) {
    const auto composition = compose();
    AppStore* store = composition->appStore();
    ReviewStore* review = composition->reviewStore();
    AssetsStore* assets = composition->assetsStore();
    QList<LibraryAsset> window;
    for (int i = 0; i < 3; ++i) {
        LibraryAsset asset;
        asset.id = QUuid::createUuid();
        asset.fileName = QStringLiteral("IMG_%1.JPG").arg(i);
        window.append(asset);
    }
    assets->setVisibleAssets(window);
    review->applySelection({window[1].id}, window[1].id, window[1].id);
    ASSERT_EQ(review->reviewMode(), ReviewMode::grid);

    // Each step: the mode entered, and whether a warm-up around the selection started.
    struct Step {
        AppMode mode;
        std::optional<ReviewMode> reviewModeBefore;
        bool warms;
    };
    const Step steps[] = {
        {AppMode::learn, std::nullopt, false},
        {AppMode::review, std::nullopt, false}, // the grid shows thumbnails only
        {AppMode::develop, std::nullopt, true},
        {AppMode::learn, std::nullopt, false},
        {AppMode::review, ReviewMode::preview, true},
        {AppMode::develop, std::nullopt, true},
        {AppMode::review, ReviewMode::grid, false},
    };
    for (const Step& step : steps) {
        if (step.reviewModeBefore) {
            review->setReviewMode(*step.reviewModeBefore, {});
        }
        const int before = assets->previewCacheWarmupRevision();
        store->setAppMode(step.mode);
        SCOPED_TRACE(rawValue(step.mode).toStdString());
        EXPECT_EQ(assets->previewCacheWarmupRevision() > before, step.warms);
    }
}
