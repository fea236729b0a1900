// The AI analysis road, signed in against a loopback access service: automatic analysis after an
// import, the tags stored with the assets and found by the search.
#include "E2ETestSupport.h"

#include "AiAnalysisQueueTestSupport.h"
#include "access/AccessAPIClient.h"
#include "app/AppComposition.h"
#include "library/AccessStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewStore.h"
#include "review/ReviewDetailsView.h"
#include "review/ReviewToolbarView.h"
#include "review/ReviewView.h"
#include "widgets/WrappingTagCloud.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

class AIRoad : public E2ETest {
protected:
    // The access service's batch jobs: each submission is found done at its first fetch, every
    // image tagged "tag-<its file name>".
    test::FakeJobService jobs;
};

TEST_F(AIRoad, AnImportIsAnalysedAutomaticallyAndItsTagsAreSearchable) {
    // Signed in, with analysis after import switched on, against the loopback service.
    const QString serviceURL = jobs.client()->baseURL().toString();
    environment.factories.accessClient = [serviceURL](const QString&) {
        return std::make_shared<AccessAPIClient>(serviceURL, std::chrono::seconds(5));
    };
    AppSettings settings;
    settings.accessAPIBaseURL = serviceURL;
    settings.aiAnalysis.enabled = true;
    settings.aiAnalysis.analyzeAutomaticallyAfterImport = true;
    settings.accountSession =
        AccountSession{QStringLiteral("ana@example.org"), QStringLiteral("token-e2e"), QDateTime::currentDateTimeUtc().addDays(30)};
    environment.writeSettings(settings);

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

} // namespace
