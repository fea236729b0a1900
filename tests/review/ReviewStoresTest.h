#pragma once

#include "library/AccessStore.h"
#include "library/AIAnalysisStore.h"
#include "catalog/CatalogStore.h"
#include "core/Identifiers.h"
#include "import/DerivedImageRegenerator.h"
#include "import/ImportService.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ImportStore.h"
#include "library/InspectorStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewSidebarDraft.h"
#include "library/ReviewStore.h"
#include "ManualClock.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/NativeExportService.h"
#include "TestSupport.h"
#include "ViewerTestSupport.h"

#include <QFileInfo>
#include <QFuture>
#include <QObject>
#include <memory>

namespace tavrin::test {

// The stores the Review views show, as the composition root builds them, over a catalog in the
// test's own data home, with time by hand for the search's typing pause and a stand-in preview
// cache for the images. The status line and the settings saves are counted.
class ReviewStoresTest : public TempDataHomeTest {
protected:
    LibraryServices makeServices() {
        LibraryServices made;
        made.catalogStore = std::make_shared<CatalogStore>(home.path() + QStringLiteral("/tavrin.sqlite3"));
        // No metadata engine: regenerations only need the originals (none exist here, so they fail).
        const auto nativeExport = std::make_shared<NativeExportService>();
        made.importService = std::make_shared<ImportService>(QStringLiteral("test"), nullptr, nativeExport,
                                                             ImportService::defaultSupportedImageExtensions(), &worker);
        made.derivedImageRegenerator = std::make_shared<DerivedImageRegenerator>(nativeExport, nullptr, &worker);
        made.backgroundTaskPool = &worker;
        return made;
    }

    static LibraryAsset makeAsset(const QString& path, qint64 fileSize = 0, int minutesAgo = 0) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.filePath = path;
        asset.fileName = QFileInfo(path).fileName();
        asset.fileFormat = QFileInfo(path).suffix().toUpper();
        asset.fileSize = fileSize;
        asset.capturedAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60LL * minutesAgo);
        return asset;
    }

    ReviewStoresTest() {
        QObject::connect(&assets, &AssetsStore::visibleAssetsChanged, &assets, [this] { ++windowsPublished; });
        app.setSettingsWriter([this](const AppSettings&) { ++saves; });
        const auto status = [this](const QString& text) { app.setStatusMessage(text); };
        actions.setStatusMessageSink(status);
        assets.setStatusMessageSink(status);
    }

    // Waits until the assets store has published a window after `before` windows.
    bool awaitWindowAfter(int before) {
        return waitUntil([&] { return windowsPublished > before; }, 20000);
    }
    // Puts the assets into the catalog and makes them the visible window.
    void showWindow(const QList<LibraryAsset>& window) {
        services.catalogStore->upsertAssets(window);
        assets.setVisibleAssets(window);
    }

    BackgroundWorker worker{2};
    ManualClock clock;
    FakeImageSource source;
    LibraryServices services = makeServices();
    AppStore app{AppSettings::defaults()};
    AssetsStore assets{services, nullptr, clock.factory()};
    AIAnalysisStore analysis{nullptr, nullptr, [] { return AIAnalysisSettings{}; }};
    AccessStore access{nullptr, nullptr};
    LibraryStore library{services, assets};
    ImportStore imports{services, &assets, &analysis, &library};
    ReviewPreviewStore previewStore{clock.factory()};
    DevelopPreviewStore developPreviewStore;
    ReviewStore review{services, &assets, &analysis, &previewStore};
    ReviewActions actions{services,         &review, &assets, &analysis, &previewStore, &developPreviewStore,
                          [] { return AIAnalysisSettings{}; }};
    InspectorStore inspector{services.catalogStore};
    ReviewSidebarDraft draft{assets, app};
    int windowsPublished = 0;
    int saves = 0;
};

} // namespace tavrin::test
