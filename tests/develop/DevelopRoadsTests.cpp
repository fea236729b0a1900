// One edit, every road that shows it: the canvas (full render and a drag frame), the cache files
// regenerated after the edit, and Learn's interpreted preview give the same picture; export's
// unedited picture is the canvas's original.
#include "TestSupport.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "import/DerivedImageRegenerator.h"
#include "learn/engine/LearnInterpretationService.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ImageDecoding.h"
#include "rendering/ImageResampler.h"
#include "rendering/NativeExportService.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tavrin {
namespace {

namespace fx = tavrin::fixtures;

class DevelopRoadsTest : public test::TempDataHomeTest {
protected:
    LibraryAsset skyAsset() {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.filePath = home.path() + QStringLiteral("/sky.dng");
        asset.fileName = QStringLiteral("sky.dng");
        asset.capturedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::LocalTime);
        // Highlights just under the sensor's white, which a brighter exposure must not clip.
        EXPECT_TRUE(fx::writeDNG(asset.filePath, fx::makeSkyScene(360, 240), fx::DNGKind::bayerRGGB));
        asset.thumbnailPath = thumbnailFilePath(asset);
        asset.previewPath = previewFilePath(asset);
        return asset;
    }

    std::shared_ptr<DevelopRenderService> renderService = std::make_shared<DevelopRenderService>();
    std::shared_ptr<NativeExportService> exporter = std::make_shared<NativeExportService>();
};

TEST_F(DevelopRoadsTest, OneEditLooksTheSameOnEveryRoad) {
    const LibraryAsset asset = skyAsset();
    DevelopAdjustments edit = DevelopAdjustments::defaults();
    edit.exposureEV = 1;
    edit.highlights = -40;
    edit.temperatureOffsetK = 300;
    edit.contrast = 10;

    const QImage canvas = renderService->renderImage(asset, edit, false, false).image;
    ASSERT_EQ(canvas.size(), QSize(360, 240));
    const double canvasMean = fx::meanLinearLight(canvas);
    const QImage shrunk = resampleImage(canvas, 180, 120);

    // A frame while a slider is dragged.
    const QImage frame = renderService->renderImage(asset, edit, false, false, QSize(180, 120)).image;
    ASSERT_EQ(frame.size(), QSize(180, 120));
    EXPECT_LT(fx::meanChannelDifference(frame, shrunk), 3);

    // The cache files made after the edit was saved.
    DerivedImageRegenerator(exporter, renderService).rerenderDevelopedAssetNow(asset, edit);
    const QImage fullDefinition = decodeImageFile(fullDefinitionFilePath(asset, false), ImageOrientation::asStored);
    // Within the JPEG encoding (quality 0.9) of a noisy scene.
    EXPECT_LT(fx::meanChannelDifference(fullDefinition, canvas), 4);
    EXPECT_NEAR(std::log2(fx::meanLinearLight(fullDefinition) / canvasMean), 0, 0.02);
    const QImage preview = decodeImageFile(*asset.previewPath, ImageOrientation::asStored);
    EXPECT_NEAR(std::log2(fx::meanLinearLight(preview) / canvasMean), 0, 0.03);

    // Learn's interpreted preview of an edit estimated as this one.
    const QString root = home.path() + QStringLiteral("/interpretation");
    const LearnInterpretationService learn(*renderService, [&root](bool) { return root; });
    LearnFileRecord original;
    original.id = makeUuid();
    original.filePath = asset.filePath;
    original.fileName = asset.fileName;
    const QString interpreted = root + QStringLiteral("/interpreted-preview.jpg");
    learn.renderInterpretedPreview(original, edit, interpreted, DevelopCropRect::full());
    const QImage learnt = decodeImageFile(interpreted, ImageOrientation::asStored);
    ASSERT_EQ(learnt.size(), canvas.size());
    EXPECT_LT(fx::meanChannelDifference(learnt, canvas), 4);
    EXPECT_NEAR(std::log2(fx::meanLinearLight(learnt) / canvasMean), 0, 0.02);

    // Export writes the unedited picture: the canvas's original.
    const QString exported = home.path() + QStringLiteral("/export.jpg");
    exporter->exportRAWToJPEG(asset.filePath, exported);
    const QImage original0 = renderService->renderImage(asset, edit, true, false).image;
    const QImage exportedPicture = decodeImageFile(exported, ImageOrientation::asStored);
    EXPECT_LT(fx::meanChannelDifference(exportedPicture, original0), 4);
    EXPECT_NEAR(std::log2(fx::meanLinearLight(exportedPicture) / fx::meanLinearLight(original0)), 0, 0.02);
}

} // namespace
} // namespace tavrin
