#pragma once

#include "catalog/CatalogStore.h"
#include "catalog/SQLiteHelpers.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "import/DerivedImageRegenerator.h"
#include "import/ImportService.h"
#include "import/PreviewCacheService.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "ManualClock.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/NativeExportService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QStringList>
#include <memory>
#include <optional>
#include <ostream>

namespace tavrin::test {

// The browsing stores over a catalog in the test's own data home, wired as the composition root
// wires them: the selection lives in `selection`, status texts collect in `statuses`.
class LibraryStoresTest : public TempDataHomeTest {
protected:
    LibraryStoresTest() {
        assets.setStatusMessageSink([this](const QString& text) { statuses.append(text); });
        assets.setCurrentSelectedAssetIDProvider([this] { return selection; });
        assets.setUpdateSelectedAssetID([this](const std::optional<QUuid>& id) {
            selection = id;
            selectionWrites.append(id);
        });
        library.setStatusMessageSink([this](const QString& text) { statuses.append(text); });
        imports.setStatusMessageSink([this](const QString& text) { statuses.append(text); });
    }

    LibraryServices makeServices() {
        LibraryServices made;
        made.catalogStore = std::make_shared<CatalogStore>(home.path() + QStringLiteral("/tavrin.sqlite3"));
        // No metadata engine: imports record the file facts only, which keeps the tests quick.
        const auto nativeExport = std::make_shared<NativeExportService>();
        made.importService = std::make_shared<ImportService>(QStringLiteral("test"), nullptr, nativeExport,
                                                             ImportService::defaultSupportedImageExtensions(), &worker);
        made.derivedImageRegenerator = std::make_shared<DerivedImageRegenerator>(nativeExport, nullptr, &worker);
        made.previewCache = &previewCache;
        made.backgroundTaskPool = &worker;
        return made;
    }

    static AIAnalysisSettings analysisOff() {
        AIAnalysisSettings settings;
        settings.enabled = false;
        return settings;
    }

    // Waits (running the event loop) until the future has finished.
    static bool await(const QFuture<void>& future) {
        return waitUntil([&] { return future.isFinished(); }, 20000);
    }

    CatalogStore& catalog() { return *services.catalogStore; }

    // A raw connection to the catalog file, for breaking it behind the store's back.
    void execRaw(const QString& sql) const {
        SQLiteConnection db = SQLiteConnection::open(home.path() + QStringLiteral("/tavrin.sqlite3"));
        executeSQL(sql, db.handle());
    }

    // An asset of a file that does not exist (so nothing is hashed), captured `minutesAgo` before a
    // fixed moment: a larger number sorts later in the default newest-first order.
    static LibraryAsset makeAsset(const QString& path, int minutesAgo = 0) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.filePath = path;
        asset.fileName = QFileInfo(path).fileName();
        asset.fileFormat = QFileInfo(path).suffix().toUpper();
        asset.capturedAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60LL * minutesAgo);
        return asset;
    }

    // `count` assets in /photos, index i at position i of the default order.
    QList<LibraryAsset> storeNumberedAssets(int count) {
        QList<LibraryAsset> made;
        for (int i = 0; i < count; ++i) {
            made.append(makeAsset(QStringLiteral("/photos/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), i));
        }
        catalog().upsertAssets(made);
        return made;
    }

    // The node with this path anywhere in the tree, and its count (-1 without one).
    static const LibraryFolderNode* find(const QList<LibraryFolderNode>& nodes, const QString& path) {
        for (const LibraryFolderNode& node : nodes) {
            if (node.path == path) {
                return &node;
            }
            if (const LibraryFolderNode* below = find(node.children, path)) {
                return below;
            }
        }
        return nullptr;
    }
    const LibraryFolderNode* find(const QString& path) const { return find(library.folderTree(), path); }
    int countOf(const QString& path) const {
        const LibraryFolderNode* node = find(path);
        return node != nullptr ? node->assetCount : -1;
    }

    QString makeFolder(const QString& relative) const {
        const QString path = home.path() + QStringLiteral("/import/") + relative;
        QDir().mkpath(path);
        return path;
    }

    BackgroundWorker worker{4};
    PreviewCacheService previewCache{worker, &previewsDirectory, &fullDefinitionDirectory};
    LibraryServices services = makeServices();
    AIAnalysisSettings analysisSettings = analysisOff();
    AIAnalysisStore aiAnalysis{nullptr, nullptr, [this] { return analysisSettings; }};
    // The search's typing pause runs on this clock.
    ManualClock clock;
    AssetsStore assets{services, nullptr, clock.factory()};
    LibraryStore library{services, assets};
    ImportStore imports{services, &assets, &aiAnalysis, &library};

    std::optional<QUuid> selection;
    QList<std::optional<QUuid>> selectionWrites;
    QStringList statuses;
};

// Counts the emissions of a signal.
template <typename Sender, typename Signal>
std::shared_ptr<int> countEmissions(Sender* sender, Signal signal) {
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, sender, [count] { ++*count; });
    return count;
}

} // namespace tavrin::test

namespace tavrin {
// Readable failure messages for trees.
inline void PrintTo(const LibraryFolderNode& node, std::ostream* out) {
    *out << "{" << node.path.toStdString() << " \"" << node.name.toStdString() << "\" " << node.assetCount;
    for (const LibraryFolderNode& child : node.children) {
        *out << " ";
        PrintTo(child, out);
    }
    *out << "}";
}
} // namespace tavrin
