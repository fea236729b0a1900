// The AI analysis road, signed in against a loopback access service: automatic analysis after an
// import, the tags stored with the assets and found by the search; the manual analysis from the
// toolbar and from a card's menu.
#include "E2ETestSupport.h"

#include "AiAnalysisQueueTestSupport.h"
#include "access/AccessAPIClient.h"
#include "app/AppComposition.h"
#include "library/AccessStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewStore.h"
#include "review/AssetContextMenuView.h"
#include "review/AssetGridView.h"
#include "review/GridModeView.h"
#include "review/ReviewInspectorView.h"
#include "review/ReviewToolbarView.h"
#include "review/ReviewView.h"
#include "widgets/WrappingTagCloud.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

class AIRoad : public E2ETest {
protected:
    // Signed in against the loopback service, analysis on; `automatic` switches the analysis
    // after import.
    void signIn(bool automatic) {
        const QString serviceURL = jobs.client()->baseURL().toString();
        environment.factories.accessClient = [serviceURL](const QString&) {
            return std::make_shared<AccessAPIClient>(serviceURL, std::chrono::seconds(5));
        };
        AppSettings settings;
        settings.accessAPIBaseURL = serviceURL;
        settings.aiAnalysis.enabled = true;
        settings.aiAnalysis.analyzeAutomaticallyAfterImport = automatic;
        settings.accountSession = AccountSession{QStringLiteral("ana@example.org"), QStringLiteral("token-e2e"),
                                                 QDateTime::currentDateTimeUtc().addDays(30)};
        environment.writeSettings(settings);
    }

    // The stored AI tag labels of the asset.
    QStringList storedLabels(const QUuid& assetID) {
        QStringList labels;
        if (const std::optional<LibraryAsset> stored = storedAsset(assetID)) {
            for (const AIAnalysisTag& tag : stored->aiAnalysisTags) {
                labels.append(tag.label);
            }
        }
        return labels;
    }

    // The access service's batch jobs: each submission is found done at its first fetch, every
    // image tagged "tag-<its file name>"; a one-image analysis tags "single-<its file name>".
    test::FakeJobService jobs;
};

TEST_F(AIRoad, AnImportIsAnalysedAutomaticallyAndItsTagsAreSearchable) {
    // Signed in, with analysis after import switched on, against the loopback service.
    signIn(true);

    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const QStringList names = writePhotoLibrary(photos, 3, false);
    launch();
    // The launch work restored the account.
    EXPECT_EQ(composition().accessStore()->account().connectionStatus, ConnectionStatus::connected);
    EXPECT_EQ(composition().accessStore()->account().email, QStringLiteral("ana@example.org"));

    importThroughMenu(photos, static_cast<int>(names.size()));

    // Every imported photo went to the service and came back analysed, its tags stored.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<LibraryAsset> assets = visibleAssets();
            return assets.size() == names.size() &&
                   std::all_of(assets.cbegin(), assets.cend(), [](const LibraryAsset& asset) {
                       return asset.aiAnalysisState == AIAnalysisState::analyzed;
                   });
        },
        kWorkTimeoutMs));
    QStringList submitted;
    for (const QStringList& batch : jobs.submissions()) {
        submitted += batch;
    }
    EXPECT_EQ(submitted.size(), names.size());
    for (const test::LoopbackTestService::Request& request : jobs.requests()) {
        if (!request.target.startsWith("/v1/ai/")) {
            continue; // the health check carries no token
        }
        EXPECT_EQ(request.headers.value("authorization"), "Bearer token-e2e") << request.target.toStdString();
    }
    const std::optional<LibraryAsset> harbour = visibleAsset(QStringLiteral("Harbour_100.jpg"));
    ASSERT_TRUE(harbour.has_value());
    const std::optional<LibraryAsset> stored = storedAsset(harbour->id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->aiAnalysisState, AIAnalysisState::analyzed);
    QStringList labels;
    for (const AIAnalysisTag& tag : stored->aiAnalysisTags) {
        labels.append(tag.label);
    }
    EXPECT_EQ(labels, QStringList{QStringLiteral("tag-Harbour_100.jpg")});

    // The inspector shows the AI tags of the selected photo.
    clickCard(harbour->id);
    ASSERT_TRUE(test::waitUntil([&] { return composition().reviewStore()->selectedAssetID() == harbour->id; }));
    ASSERT_NE(inspector(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return inspector()->aiTagsSection()->isVisible(); }));

    // The search finds the photos by their AI tags (no file name or camera fact holds "tag").
    QLineEdit* search = review()->toolbar()->searchField();
    QTest::keyClicks(search, QStringLiteral("tag"));
    QStringList sorted = names;
    sorted.sort();
    ASSERT_TRUE(test::waitUntil([&] { return visibleNames() == sorted; }, kWorkTimeoutMs))
        << visibleNames().join(", ").toStdString();
    // One letter more ("tagx") and nothing matches.
    QTest::keyClicks(search, QStringLiteral("x"));
    ASSERT_TRUE(test::waitUntil([&] { return visibleAssets().isEmpty(); }, kWorkTimeoutMs))
        << visibleNames().join(", ").toStdString();
}

TEST_F(AIRoad, TheToolbarAndACardMenuAnalyseTheirPhotosWhileSignedIn) {
    // Signed in, nothing analysed after import: only the manual road reaches the service.
    signIn(false);
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const QStringList names = writePhotoLibrary(photos, 3, false);
    launch();
    ASSERT_EQ(composition().accessStore()->account().connectionStatus, ConnectionStatus::connected);
    importThroughMenu(photos, static_cast<int>(names.size()));
    EXPECT_TRUE(jobs.submissions().isEmpty());

    // The toolbar's button analyses the selected photo.
    const std::optional<LibraryAsset> harbour = visibleAsset(QStringLiteral("Harbour_100.jpg"));
    ASSERT_TRUE(harbour.has_value());
    clickCard(harbour->id);
    ASSERT_TRUE(test::waitUntil([&] { return composition().reviewStore()->selectedAssetID() == harbour->id; }));
    QPushButton* analyze = review()->toolbar()->analysisButton();
    ASSERT_TRUE(test::waitUntil([&] { return analyze->isVisible() && analyze->isEnabled(); }));
    QTest::mouseClick(analyze, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return storedLabels(harbour->id) == QStringList{QStringLiteral("single-Harbour_100.jpg")}; },
        kWorkTimeoutMs))
        << status().toStdString();
    EXPECT_TRUE(waitForStatus([](const QString& text) { return text == QStringLiteral("AI analysis complete"); }))
        << status().toStdString();
    EXPECT_EQ(storedAsset(harbour->id)->aiAnalysisState, AIAnalysisState::analyzed);

    // A card's menu analyses that card's photo, another than the selected one.
    const QList<LibraryAsset> window = visibleAssets();
    const auto other = std::find_if(window.cbegin(), window.cend(),
                                    [&](const LibraryAsset& asset) { return asset.id != harbour->id; });
    ASSERT_NE(other, window.cend());
    const LibraryAsset target = *other;
    std::optional<QRect> card;
    ASSERT_TRUE(test::waitUntil([&] { return (card = cardRect(target.id)).has_value(); }));
    GridModeView* grid = review()->grid();
    QSignalSpy opened(grid, &GridModeView::contextMenuOpened);
    QWidget* viewport = grid->gridView()->viewport();
    const QPoint at = card->center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
    ASSERT_EQ(opened.size(), 1);
    QPointer<AssetContextMenuView> menu = opened.first().first().value<AssetContextMenuView*>();
    ASSERT_NE(menu, nullptr);
    menu->analyzeAction()->trigger();
    if (menu) {
        menu->close();
    }
    ASSERT_TRUE(test::waitUntil([&] { return storedLabels(target.id) == QStringList{"single-" + target.fileName}; },
                                kWorkTimeoutMs))
        << status().toStdString();
    EXPECT_EQ(composition().reviewStore()->selectedAssetID(), target.id);

    // Both went out as one-image requests with the session's token; the third photo is untouched.
    QStringList analysed = jobs.singleAnalyses();
    analysed.sort();
    QStringList expected{harbour->fileName, target.fileName};
    expected.sort();
    EXPECT_EQ(analysed, expected);
    for (const test::LoopbackTestService::Request& request : jobs.requests()) {
        if (request.target.startsWith("/v1/ai/")) {
            EXPECT_EQ(request.headers.value("authorization"), "Bearer token-e2e") << request.target.toStdString();
        }
    }
    for (const LibraryAsset& asset : window) {
        if (asset.id != harbour->id && asset.id != target.id) {
            EXPECT_TRUE(storedLabels(asset.id).isEmpty()) << asset.fileName.toStdString();
        }
    }
}

} // namespace
