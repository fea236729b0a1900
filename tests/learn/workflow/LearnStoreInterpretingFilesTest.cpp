// Pairs interpreted from real files, the way the window runs them: import the originals and the
// edits, let the store pair them, interpret, and read the results it lists.
#include "LearnWorkflowTestSupport.h"

#include "catalog/StorageLayout.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/MobileNetV3ModelService.h"
#include "rendering/ImageDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTransform>

using namespace tavrin;
using namespace tavrin::test;
namespace fx = tavrin::fixtures;

namespace {

class LearnStoreInterpretingFilesTest : public LearnStoreTest {
protected:
    LearnStoreInterpretingFilesTest() {
        // No network: the embeddings are the grey-level fallback, the same on every machine.
        QDir().mkpath(resources());
        setBundledResourceDirectoryOverride(resources());
        MobileNetV3ModelService::unloadModelForTesting();
        QDir().mkpath(originals());
        QDir().mkpath(edits());
    }
    ~LearnStoreInterpretingFilesTest() override {
        MobileNetV3ModelService::unloadModelForTesting();
        setBundledResourceDirectoryOverride(std::nullopt);
    }

    QString resources() const { return home.path() + QStringLiteral("/resources"); }
    QString originals() const { return home.path() + QStringLiteral("/Originals"); }
    QString edits() const { return home.path() + QStringLiteral("/Edits"); }

    // Imports both folders (the import pairs the edits by name), interprets every pair and
    // returns the listed results by edited file name.
    QHash<QString, LearnInterpretationResult> interpretAll() {
        LearnStore& s = loadedStore();
        s.startImport({originals()}, LearnFileType::original);
        settle(s);
        s.startImport({edits()}, LearnFileType::edited);
        settle(s);
        s.runInterpretation();
        settle(s);
        QHash<QString, LearnInterpretationResult> results;
        for (const LearnInterpretationResult& result : s.interpretationResults()) {
            results.insert(result.editedFileName, result);
        }
        return results;
    }
};

// The quarters of a picture in four colours, so that a turned or mirrored copy shows.
QImage quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            if (!right || !bottom) {
                image.setPixelColor(x, y, !bottom ? (right ? QColor(0, 200, 0) : QColor(200, 0, 0)) : QColor(0, 0, 200));
            }
        }
    }
    return image;
}

} // namespace

// Originals the RAW decoder refuses are read by the image decoders: a JPEG or PNG saved under a
// camera file's name is interpreted as the picture it holds, turned by its orientation. A TIFF
// under such a name stays with the RAW decoder; its comparison previews and pixel sizes come from
// the image decoders all the same, so the pair gets as far as the interpreted preview, which
// needs the RAW decoder and fails with its error.
TEST_F(LearnStoreInterpretingFilesTest, OriginalsTheRawDecoderRefusesAreReadByTheImageDecoders) {
    const QImage picture = quarters(120, 80);
    ASSERT_TRUE(fx::writeJPEG(originals() + QStringLiteral("/IMG_0001.dng"), picture, 0, 95));
    ASSERT_TRUE(fx::writeJPEG(originals() + QStringLiteral("/IMG_0002.cr2"), picture.transformed(QTransform().rotate(-90)),
                              6, 95));
    ASSERT_TRUE(fx::writePNG(originals() + QStringLiteral("/IMG_0003.nef"), picture));
    const QString tiff = originals() + QStringLiteral("/IMG_0004.cr2");
    ASSERT_TRUE(fx::writeTIFF(tiff, picture));
    for (const char* name : {"IMG_0001", "IMG_0002", "IMG_0003", "IMG_0004"}) {
        ASSERT_TRUE(fx::writeJPEG(edits() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".jpg"), picture, 0, 95));
    }

    const QHash<QString, LearnInterpretationResult> results = interpretAll();
    ASSERT_EQ(results.size(), 4);
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"}) {
        SCOPED_TRACE(name);
        const LearnInterpretationResult& result = results.value(QLatin1String(name));
        ASSERT_EQ(result.phase, LearnInterpretationPhase::ready) << result.adjustmentSummary.toStdString();
        EXPECT_EQ(result.interpretedCropRect, DevelopCropRect::full());
        EXPECT_EQ(QSize(result.interpretedCropPixelWidth, result.interpretedCropPixelHeight), QSize(120, 80));
        EXPECT_GT(result.comparisonScore, 80);
        const ImageHeader preview = readImageHeader(result.interpretedPreviewPath, ImageOrientation::asStored);
        EXPECT_EQ(QSize(preview.width, preview.height), QSize(120, 80));
    }
    // Stored sizes: the turned JPEG keeps its stored width and height.
    const LearnInterpretationResult& turned = results.value(QStringLiteral("IMG_0002.jpg"));
    EXPECT_EQ(QSize(turned.rawImageWidth, turned.rawImageHeight), QSize(80, 120));

    const LearnInterpretationResult& refused = results.value(QStringLiteral("IMG_0004.jpg"));
    EXPECT_EQ(refused.phase, LearnInterpretationPhase::failed);
    EXPECT_EQ(refused.adjustmentSummary, QStringLiteral("Unable to create a RAW filter for %1.").arg(tiff));
}

// An export of the whole frame made smaller than its original is the full frame, not a crop of
// the export's size; a cut of the original's shape stays a crop where it was cut.
TEST_F(LearnStoreInterpretingFilesTest, ASmallerWholeFrameExportIsTheFullFrameAndACutStaysACrop) {
    const QString whole = originals() + QStringLiteral("/IMG_0010.dng");
    const QString cut = originals() + QStringLiteral("/IMG_0011.dng");
    ASSERT_TRUE(fx::writeDNG(whole, fx::makeSmoothTexture(360, 240), fx::DNGKind::bayerRGGB));
    ASSERT_TRUE(QFile::copy(whole, cut));
    LibraryAsset asset;
    asset.filePath = whole;
    const QImage render = renderService->renderImage(asset, DevelopAdjustments::defaults(), true, false).image;
    ASSERT_EQ(render.size(), QSize(360, 240));
    ASSERT_TRUE(fx::writeJPEG(edits() + QStringLiteral("/IMG_0010.jpg"),
                              render.scaled(180, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 0, 95));
    const QRect shown(90, 60, 180, 120);
    ASSERT_TRUE(fx::writeJPEG(edits() + QStringLiteral("/IMG_0011.jpg"), render.copy(shown), 0, 95));

    const QHash<QString, LearnInterpretationResult> results = interpretAll();
    ASSERT_EQ(results.size(), 2);
    const LearnInterpretationResult& smaller = results.value(QStringLiteral("IMG_0010.jpg"));
    ASSERT_EQ(smaller.phase, LearnInterpretationPhase::ready) << smaller.adjustmentSummary.toStdString();
    EXPECT_EQ(smaller.interpretedCropRect, DevelopCropRect::full());
    EXPECT_EQ(QSize(smaller.interpretedCropPixelWidth, smaller.interpretedCropPixelHeight), QSize(360, 240));

    const LearnInterpretationResult& cropped = results.value(QStringLiteral("IMG_0011.jpg"));
    ASSERT_EQ(cropped.phase, LearnInterpretationPhase::ready) << cropped.adjustmentSummary.toStdString();
    const DevelopCropRect crop = cropped.interpretedCropRect;
    EXPECT_DOUBLE_EQ(crop.width, 0.5);
    EXPECT_DOUBLE_EQ(crop.height, 0.5);
    EXPECT_NEAR(crop.x, 0.25, 0.02);
    EXPECT_NEAR(crop.y, 0.25, 0.02);
}
