// An edit and the cached pictures of the photo after the program ends: quitting right after an
// edit, and importing the edited photo's folder again, leave the full-definition, preview and
// thumbnail files showing the stored edit, as the next start finds them.
#include "app/AppComposition.h"
#include "AppTestSupport.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "core/Async.h"
#include "develop/DevelopStore.h"
#include "fixtures/ImageFixtures.h"
#include "import/DerivedImageRegenerator.h"
#include "library/ImportStore.h"
#include "library/ReviewStore.h"
#include "library/StartupCacheIntegrityCheck.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/DevelopRenderService.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class EditsAcrossQuitTest : public test::TempDataHomeTest {
protected:
    std::unique_ptr<AppComposition> compose() { return std::make_unique<AppComposition>(environment.build()); }

    template <typename Work>
    auto onCatalog(AppComposition& composition, Work work) {
        const std::shared_ptr<CatalogStore> catalog = composition.environment().catalogStore;
        auto future = async::run(async::waitingPool(), [catalog, work] { return work(*catalog); });
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 120000));
        return future.result();
    }

    static bool await(const QFuture<void>& future) {
        return test::waitUntil([&] { return future.isFinished(); }, 120000);
    }

    // A camera file large enough that its cached files take a moment to write.
    QString writeRawFolder() {
        const QString folder = QDir(home.path()).filePath(QStringLiteral("Photos"));
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(fixtures::writeDNG(QDir(folder).filePath(QStringLiteral("DSC_0100.DNG")),
                                       fixtures::makePhotoLikePattern(1200, 800), fixtures::DNGKind::bayerRGGB));
        return folder;
    }

    // Imports the folder and opens its photo in Develop, as the views would.
    LibraryAsset importAndOpen(AppComposition& composition, const QString& folder) {
        EXPECT_TRUE(await(composition.importStore()->importFolder(folder)));
        const std::optional<LibraryAsset> asset = onCatalog(composition, [folder](CatalogStore& catalog) {
            return catalog.assetByFilePath(QDir(folder).filePath(QStringLiteral("DSC_0100.DNG")));
        });
        EXPECT_TRUE(asset.has_value());
        composition.reviewStore()->setSelectedAssetID(asset->id);
        EXPECT_TRUE(await(composition.developStore()->developModeDidAppear()));
        return *asset;
    }

    static DevelopAdjustments edit(DevelopStore& store) {
        store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1.4);
        store.setAdjustmentValue(DevelopAdjustmentField::contrast, 35);
        store.setAdjustmentValue(DevelopAdjustmentField::temperatureOffsetK, 600);
        return store.developAdjustments();
    }

    // How far the asset's cached files are from a fresh render of `adjustments`, beyond what the
    // JPEG coding of that render itself costs: about 0 when they show it, tens of levels when
    // they show other adjustments. The larger of the full-definition file's and the preview's.
    static double distanceFromRender(const LibraryAsset& asset, const DevelopAdjustments& adjustments) {
        DevelopRenderService renders(BackgroundWorker::shared());
        const QImage expected = renders.renderImage(asset, adjustments, false, false).image;
        const QImage fullDefinition(fullDefinitionFilePath(asset, false));
        const QImage preview(previewFilePath(asset, std::nullopt, false));
        const QImage scaled = expected.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return std::max(fixtures::meanChannelDifference(fullDefinition, expected) - fixtures::meanChannelDifference(jpegCopy(expected), expected),
                        fixtures::meanChannelDifference(preview, scaled) - fixtures::meanChannelDifference(jpegCopy(scaled), scaled));
    }

    // The picture through a JPEG of the caches' quality.
    static QImage jpegCopy(const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 90);
        return QImage::fromData(bytes, "JPEG");
    }

    test::TestEnvironment environment{home};
};

TEST_F(EditsAcrossQuitTest, AnEditRightBeforeTheShutdownIsInTheCachedFilesAtTheNextStart) {
    const QString folder = writeRawFolder();
    auto composition = compose();
    const LibraryAsset asset = importAndOpen(*composition, folder);
    const DevelopAdjustments edited = edit(*composition->developStore());
    EXPECT_GT(distanceFromRender(asset, edited), 10) << "the files show the photo as it was";
    ASSERT_TRUE(composition->hasUnfinishedEdits());

    // Quit at once: the edit has not even had its quiet time. Once the shutdown returns, the
    // files show it.
    composition->shutdown();
    EXPECT_LT(distanceFromRender(asset, edited), 2);
    composition.reset();

    composition = compose();
    const std::optional<DevelopAdjustments> stored =
        onCatalog(*composition, [id = asset.id](CatalogStore& catalog) { return catalog.developAdjustments(id); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, edited);
    EXPECT_LT(distanceFromRender(asset, *stored), 2);
    EXPECT_TRUE(DerivedImageRegenerator::assetIDsWithPendingEdits().isEmpty());
    const auto report = onCatalog(*composition, [](CatalogStore& catalog) {
        return StartupCacheIntegrityCheck::scanCatalogCacheIntegrity(catalog, BackgroundWorker::shared());
    });
    EXPECT_FALSE(report.has_value());
}

TEST_F(EditsAcrossQuitTest, ImportingTheFolderAgainKeepsTheEditInTheCachedFiles) {
    const QString folder = writeRawFolder();
    auto composition = compose();
    const LibraryAsset asset = importAndOpen(*composition, folder);
    const DevelopAdjustments edited = edit(*composition->developStore());
    ASSERT_TRUE(await(composition->finishEdits()));
    ASSERT_LT(distanceFromRender(asset, edited), 2);

    ASSERT_TRUE(await(composition->importStore()->importFolder(folder)));
    const std::optional<LibraryAsset> again = onCatalog(
        *composition, [id = asset.id](CatalogStore& catalog) { return catalog.assetByID(id); });
    ASSERT_TRUE(again.has_value()) << "the photo keeps its identity";
    EXPECT_LT(distanceFromRender(*again, edited), 2);
    EXPECT_GT(distanceFromRender(*again, DevelopAdjustments()), 10);
}

} // namespace
