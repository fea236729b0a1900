#pragma once

// The import pipeline's tests share their fixture: a service over the test's own data home, a
// handler that records (and catalogues) what the import reports, and readers of what it wrote.

#include "TestSupport.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "fixtures/ImageFixtures.h"
#include "import/ImportService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace tavrin::test {

using Phase = ImportBatchPhase;

struct HandlerCall {
    Phase phase;
    QList<LibraryAsset> assets;
};

// Records every report; with a catalog it writes each report there as the import store does and
// answers with the records as stored.
struct RecordingHandler {
    CatalogStore* catalog = nullptr;
    std::vector<HandlerCall> calls;
    int failOnCall = -1;

    ImportBatchHandler handler() {
        return [this](const QList<LibraryAsset>& assets, Phase phase) -> std::optional<QList<LibraryAsset>> {
            calls.push_back({phase, assets});
            if (static_cast<int>(calls.size()) - 1 == failOnCall) {
                throw Error(QStringLiteral("Test"), 7, QStringLiteral("handler refused"));
            }
            if (phase == Phase::unreadable) {
                return std::nullopt; // not used
            }
            if (catalog == nullptr) {
                return assets;
            }
            QList<LibraryAsset> stored;
            for (const LibraryAsset& asset : assets) {
                stored.append(catalog->resolveStoredAsset(asset));
            }
            catalog->upsertAssets(assets);
            return stored;
        };
    }
    QList<Phase> phases() const {
        QList<Phase> result;
        for (const auto& call : calls) {
            result.append(call.phase);
        }
        return result;
    }
};

inline QStringList paths(const QList<LibraryAsset>& assets) {
    QStringList result;
    for (const auto& asset : assets) {
        result << asset.filePath;
    }
    return result;
}

inline QSize imageSizeOf(const QString& path) { return QImageReader(path).size(); }

inline bool isJpegFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(3) == QByteArray("\xff\xd8\xff");
}

class ImportPipelineTest : public test::TempDataHomeTest {
protected:
    std::shared_ptr<MetadataEngineBridge> bridge = std::make_shared<MetadataEngineBridge>();
    ImportService service{QStringLiteral("engine metadata, native JPEG"), bridge,
                          std::make_shared<NativeExportService>()};

    QString folder(const QString& name) {
        const QString path = home.path() + QStringLiteral("/") + name;
        QDir().mkpath(path);
        return path;
    }
    QStringList jpegs(const QString& dir, int count, int width = 40, int height = 30) {
        QStringList made;
        for (int i = 1; i <= count; ++i) {
            made << dir + QStringLiteral("/IMG_%1.jpg").arg(i);
            // A pixel of its own per file: the catalog tells files apart by their content.
            QImage pattern = fixtures::makeTestPattern(width, height);
            pattern.setPixel(i % width, 0, qRgb(255, 0, 0));
            EXPECT_TRUE(fixtures::writeJPEG(made.back(), pattern));
        }
        return made;
    }
    QStringList walkOrder(const QString& dir) const {
        QStringList order;
        service.forEachSupportedFile(dir, [&](const QString& path) { order << path; });
        return order;
    }
};

// Every cache file of an asset, the temporary names included, that exists.
// The asset's files in its dated cache folders, temporary ones included.
inline QStringList existingCacheFiles(const LibraryAsset& asset) {
    QStringList found;
    for (const QString& path : {fullDefinitionFilePath(asset, false), previewFilePath(asset, std::nullopt, false),
                                thumbnailFilePath(asset, std::nullopt, false)}) {
        const QFileInfo info(path);
        const QStringList names = QDir(info.path()).entryList({uuidText(asset.id) + QLatin1Char('*')},
                                                              QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            const QString candidate = info.path() + QLatin1Char('/') + name;
            if (!found.contains(candidate)) {
                found << candidate;
            }
        }
    }
    return found;
}

} // namespace tavrin::test
