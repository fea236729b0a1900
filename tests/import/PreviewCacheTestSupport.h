#pragma once

#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "import/PreviewCacheService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace tavrin::test {

// A preview cache on its own worker, rooted in the test's data home, with helpers that write
// an asset's cache files where the import would.
class PreviewCacheTest : public TempDataHomeTest {
protected:
    BackgroundWorker worker{4};
    PreviewCacheService service{worker, &previewsDirectory, &fullDefinitionDirectory};

    static LibraryAsset makeAsset(int day = 14, int month = 12, int year = 2026) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.capturedAt = QDateTime(QDate(year, month, day), QTime(12, 0));
        asset.fileName = QStringLiteral("IMG.CR2");
        return asset;
    }

    // Writes the thumbnail, preview and full-definition files of the asset and records the
    // first two paths in it.
    static LibraryAsset withCacheFiles(LibraryAsset asset, QSize previewSize = {64, 48}) {
        const QString thumbnail = thumbnailFilePath(asset);
        const QString preview = previewFilePath(asset);
        const QString fullDefinition = fullDefinitionFilePath(asset);
        EXPECT_TRUE(fixtures::writeJPEG(thumbnail, fixtures::makeTestPattern(32, 24)));
        EXPECT_TRUE(fixtures::writeJPEG(preview, fixtures::makeTestPattern(previewSize.width(), previewSize.height())));
        EXPECT_TRUE(fixtures::writeJPEG(fullDefinition, fixtures::makeTestPattern(96, 72)));
        asset.thumbnailPath = thumbnail;
        asset.previewPath = preview;
        return asset;
    }

    QString previewsRoot() const { return home.appDir() + QStringLiteral("/Previews"); }
    QString fullDefinitionRoot() const { return home.appDir() + QStringLiteral("/FullDefinition"); }
};

} // namespace tavrin::test
