#pragma once

#include "TestSupport.h"
#include "catalog/CatalogStore.h"
#include "catalog/SQLiteHelpers.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "import/DerivedImageRegenerator.h"
#include "import/ImportService.h"
#include "import/PreviewCacheService.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/FullDefinitionFileWriter.h"
#include "rendering/NativeExportService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTimeZone>
#include <memory>
#include <ostream>

namespace tavrin::test {

// The services behind the review stores, over a catalog and caches in the test's own data home.
class ReviewServicesTest : public TempDataHomeTest {
protected:
    std::shared_ptr<CatalogStore> makeCatalog() const {
        return std::make_shared<CatalogStore>(home.path() + QStringLiteral("/tavrin.sqlite3"));
    }

    // A raw connection to the catalog file, for breaking it behind the store's back.
    void execRaw(const QString& sql) const {
        SQLiteConnection db = SQLiteConnection::open(home.path() + QStringLiteral("/tavrin.sqlite3"));
        executeSQL(sql, db.handle());
    }

    // Every later write of an asset row fails.
    void refuseAssetWrites() const {
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            execRaw(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON assets BEGIN SELECT RAISE(ABORT, "
                                   "'asset writes refused'); END")
                        .arg(QLatin1String(event)));
        }
    }

    // An asset whose original is a small JPEG written into the test folder (or, with
    // `writeOriginal` false, a path where no file exists), captured on a fixed day.
    // Each original has its own content, so the catalog never takes two of them for one file.
    LibraryAsset makeAsset(const QString& name, bool writeOriginal = true, int minutesAgo = 0) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.filePath = home.path() + QStringLiteral("/originals/") + name;
        asset.fileName = name;
        asset.fileFormat = QStringLiteral("JPG");
        asset.capturedAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc()).addSecs(-60LL * minutesAgo);
        if (writeOriginal) {
            QDir().mkpath(QFileInfo(asset.filePath).path());
            EXPECT_TRUE(fixtures::writeJPEG(asset.filePath, fixtures::makeTestPattern(48 + originalsWritten++, 32)));
        }
        return asset;
    }

    // Records the cache paths the import would record, writing the files asked for.
    static LibraryAsset withCachePaths(LibraryAsset asset, bool writePreview, bool writeThumbnail,
                                       bool writeFullDefinition) {
        asset.previewPath = previewFilePath(asset);
        asset.thumbnailPath = thumbnailFilePath(asset);
        if (writePreview) {
            EXPECT_TRUE(fixtures::writeJPEG(*asset.previewPath, fixtures::makeTestPattern(32, 24)));
        }
        if (writeThumbnail) {
            EXPECT_TRUE(fixtures::writeJPEG(*asset.thumbnailPath, fixtures::makeTestPattern(16, 12)));
        }
        if (writeFullDefinition) {
            EXPECT_TRUE(fixtures::writeJPEG(fullDefinitionFilePath(asset), fixtures::makeTestPattern(48, 32)));
        }
        return asset;
    }

    static bool exists(const std::optional<QString>& path) { return path && QFileInfo::exists(*path); }

    // Waits (running the event loop) until the future has finished.
    static bool await(const QFuture<void>& future) { return waitUntil([&] { return future.isFinished(); }, 20000); }

    int originalsWritten = 0;
    BackgroundWorker worker{4};
    PreviewCacheService previewCache{worker, &previewsDirectory, &fullDefinitionDirectory};
    std::shared_ptr<CatalogStore> catalog = makeCatalog();
    std::shared_ptr<NativeExportService> nativeExport = std::make_shared<NativeExportService>();
    // No metadata engine: the regenerations only need the originals.
    std::shared_ptr<ImportService> importService = std::make_shared<ImportService>(
        QStringLiteral("test"), nullptr, nativeExport, ImportService::defaultSupportedImageExtensions(), &worker);
    std::shared_ptr<DerivedImageRegenerator> regenerator =
        std::make_shared<DerivedImageRegenerator>(nativeExport, nullptr, &worker);
    std::shared_ptr<FullDefinitionFileWriter> fullDefinitionWriter = std::make_shared<FullDefinitionFileWriter>(nativeExport);
};

// Counts the emissions of a signal.
template <typename Sender, typename Signal>
std::shared_ptr<int> countSignals(Sender* sender, Signal signal) {
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, sender, [count] { ++*count; });
    return count;
}

} // namespace tavrin::test
