/*
 * Tests for LearnInterpretationService. They cover the scaled JPEGs it writes, the stored versus
 * displayed sizes it reads, the comparison previews it renders for originals and edits, and the
 * interpreted previews it renders through a DevelopRenderService. They also check its error codes
 * and texts, LearnFileWriter's replace-in-place writing, and the removal of folders and links. The
 * fixture keeps the render service and the service that uses it; each test writes its inputs into
 * the temporary home and checks both the images and what is left on disk.
 */
#include "learn/engine/LearnInterpretationService.h"

#include "catalog/LibraryAsset.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnFileWriter.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ImageDecoding.h"
#include "rendering/ImageResampler.h"
#include "rendering/NativeExportServiceError.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::errorOf;
namespace fx = tavrin::fixtures;

namespace {

// A file that cannot be opened reads as empty bytes, so a missing preview never equals one that
// was written.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Red, green, blue and white quarters (top-left, top-right, bottom-left, bottom-right).
QImage quarters(int width, int height) {
    // The right and bottom parts use width − width / 2, so odd sizes are still fully covered.
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(255, 0, 0));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(0, 255, 0));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(0, 0, 255));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(255, 255, 255));
    return image;
}

// The dominant channel of a pixel: 0 red, 1 green, 2 blue, 3 white.
int quarterAt(const QImage& image, int x, int y) {
    // White is tested first because a white pixel also has red above 200. The 200 threshold leaves
    // room for JPEG loss.
    const QColor c = image.pixelColor(x, y);
    if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
        return 3;
    }
    if (c.red() > 200) {
        return 0;
    }
    return c.green() > 200 ? 1 : 2;
}

class LearnInterpretationImageFilesTest : public test::TempDataHomeTest {
protected:
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    void writeText(const QString& path, const QByteArray& text) const {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }

    QStringList entries(const QString& folder) const {
        // Hidden and system entries are listed too, so any temporary file left behind would show.
        // Sorting by name keeps the expected lists stable.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    DevelopRenderService renderService;
    // Members are built in declaration order, so renderService exists before the service that is
    // given it.
    LearnInterpretationService service{renderService};
};

} // namespace

TEST_F(LearnInterpretationImageFilesTest, ScaledJPEGsFitTheMaximumSideAndAreNeverEnlarged) {
    const struct {
        int width;
        int height;
        QSize expected;
    } cases[] = {{600, 400, {256, 171}}, {1, 1, {1, 1}}, {200, 100, {200, 100}}, {100, 1000, {26, 256}}};
    for (const auto& c : cases) {
        const QString source = file(QStringLiteral("source-%1x%2.png").arg(c.width).arg(c.height));
        ASSERT_TRUE(fx::writePNG(source, fx::makeTestPattern(c.width, c.height)));
        const QString destination = file(QStringLiteral("preview.jpg"));
        // The maximum side is 256 and the JPEG quality 0.92. Each case overwrites the same
        // destination.
        service.writeResizedJPEG(source, destination, 256, 0.92);
        const ImageHeader header = readImageHeader(destination, ImageOrientation::asStored);
        EXPECT_EQ(header.format, ImageFileFormat::jpeg);
        EXPECT_EQ(QSize(header.width, header.height), c.expected) << c.width << "x" << c.height;
    }
    EXPECT_EQ(LearnInterpretationService::downscaled(fx::makeTestPattern(600, 400), 256).size(), QSize(256, 171));
    // A limit larger than the picture leaves it at its own size.
    EXPECT_EQ(LearnInterpretationService::downscaled(fx::makeTestPattern(300, 200), 1024).size(), QSize(300, 200));
}

TEST_F(LearnInterpretationImageFilesTest, OrientationSwapsOnlyTheDisplayedSizeAndPreviewsAreUpright) {
    const QString turned = file(QStringLiteral("turned.jpg"));
    const QString plain = file(QStringLiteral("plain.png"));
    // Orientation 6 is stored in the JPEG, while the PNG carries no orientation.
    ASSERT_TRUE(fx::writeJPEG(turned, quarters(120, 80), 6));
    ASSERT_TRUE(fx::writePNG(plain, quarters(120, 80)));

    EXPECT_EQ(service.pixelDimensions(turned), QSize(120, 80));
    // The stored size stays 120 × 80; only the displayed size is swapped by the orientation.
    EXPECT_EQ(service.displayedPixelDimensions(turned), QSize(80, 120));
    EXPECT_EQ(service.pixelDimensions(plain), QSize(120, 80));
    EXPECT_EQ(service.displayedPixelDimensions(plain), QSize(120, 80));

    // The comparison preview matches the displayed size: turned a quarter clockwise, the stored
    // bottom-left (blue) is now top-left and the stored top-left (red) top-right.
    const QString preview = file(QStringLiteral("compare/edited-preview.jpg"));
    service.renderComparisonPreview(turned, LearnFileType::edited, preview, 60);
    const QImage upright = service.loadPreviewImage(preview);
    // Displayed 80 × 120 with a longest side of 60 gives 40 × 60.
    ASSERT_EQ(upright.size(), QSize(40, 60));
    EXPECT_EQ(quarterAt(upright, 5, 5), 2);
    EXPECT_EQ(quarterAt(upright, 34, 5), 0);
    EXPECT_EQ(quarterAt(upright, 5, 54), 3);
    EXPECT_EQ(quarterAt(upright, 34, 54), 1);
}

// The original's comparison preview is decoded at the size it needs, straight from the RAW file:
// no scratch file, and the same picture as the full-size export scaled down.
TEST_F(LearnInterpretationImageFilesTest, RawComparisonPreviewMatchesTheScaledFullExportAndLeavesNoScratchFile) {
    const QString raw = file(QStringLiteral("IMG_0001.dng"));
    // A Bayer RGGB DNG of 192 × 128, so the RAW decoder, not the image decoders, reads it.
    ASSERT_TRUE(fx::writeDNG(raw, fx::makeSmoothTexture(192, 128), fx::DNGKind::bayerRGGB));
    const QString folder = file(QStringLiteral("pair/compare"));
    const QString preview = folder + QStringLiteral("/raw-preview.jpg");
    service.renderComparisonPreview(raw, LearnFileType::original, preview, 48);
    // Only the preview is in the folder: no intermediate file is written on the way.
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("raw-preview.jpg")});
    const QImage small = service.loadPreviewImage(preview).convertToFormat(QImage::Format_RGB888);
    // 192 × 128 scaled to a long side of 48 gives 48 × 32.
    ASSERT_EQ(small.size(), QSize(48, 32));

    // The displayed size of a RAW file is the size of its full-size export.
    const QString exported = file(QStringLiteral("full.jpg"));
    service.nativeExportService.exportRAWToJPEG(raw, exported);
    const ImageHeader full = readImageHeader(exported, ImageOrientation::asStored);
    EXPECT_EQ(service.displayedPixelDimensions(raw), QSize(full.width, full.height));
    EXPECT_EQ(service.pixelDimensions(raw), QSize(192, 128));

    // The full export is flattened to the same 48 × 32, so the two can be compared byte by byte.
    const QImage scaledExport = flattenImage(decodeImageFile(exported, ImageOrientation::asStored), 48, 32);
    // Within a few levels (a half-size decode samples each colour half a pixel apart), neither
    // brighter nor darker.
    double total = 0;
    double signedTotal = 0;
    for (int y = 0; y < 32; ++y) {
        // Each row of a Format_RGB888 image holds 48 × 3 bytes.
        for (int x = 0; x < 48 * 3; ++x) {
            const int d = int(small.constScanLine(y)[x]) - int(scaledExport.constScanLine(y)[x]);
            total += std::abs(d);
            signedTotal += d;
        }
    }
    // The mean absolute difference must stay under 4.5 levels, and the mean signed difference
    // under 1, so neither picture is brighter overall.
    EXPECT_LT(total / (48 * 32 * 3), 4.5);
    EXPECT_LT(std::abs(signedTotal / (48 * 32 * 3)), 1.0);

    // Without a readable file the decoder's error is the one reported.
    const QString missing = file(QStringLiteral("missing.dng"));
    // The missing file makes the decoder fail, and that failure surfaces as code 1 naming the
    // path.
    const std::optional<Error> error = errorOf([&] {
        service.renderComparisonPreview(missing, LearnFileType::original, folder + QStringLiteral("/other.jpg"), 256);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("TavrinApp.Interpretation"));
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->description(), QStringLiteral("Unable to decode image at %1.").arg(missing));
    // The failed render leaves no file for other.jpg and keeps the earlier preview.
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("raw-preview.jpg")});
}

// An original the RAW decoder refuses (a TIFF under a camera file's name) still gets its
// comparison preview and its pixel sizes when the image decoders read the file: the render's
// failure is dropped. The interpreted preview, which needs the RAW decoder, still fails with its
// own error. A JPEG or PNG under such a name is the picture it holds, on every road.
TEST_F(LearnInterpretationImageFilesTest, AnOriginalTheRawDecoderRefusesIsScaledThroughTheImageDecoders) {
    const QString folder = file(QStringLiteral("pair/compare"));
    const QString preview = folder + QStringLiteral("/raw-preview.jpg");
    for (const QString& name : {QStringLiteral("IMG_0002.CR2"), QStringLiteral("IMG_0003.dng"),
                                QStringLiteral("IMG_0005.cr2"), QStringLiteral("IMG_0006.NEF")}) {
        SCOPED_TRACE(name.toStdString());
        const QString original = file(name);
        const bool turned = name.contains(QStringLiteral("0002")) || name.contains(QStringLiteral("0005"));
        const bool tiff = name.contains(QStringLiteral("0002")) || name.contains(QStringLiteral("0003"));
        if (tiff) {
            ASSERT_TRUE(fx::writeTIFF(original, quarters(120, 80), turned ? 6 : 1));
        } else if (turned) {
            ASSERT_TRUE(fx::writeJPEG(original, quarters(120, 80), 6));
        } else {
            ASSERT_TRUE(fx::writePNG(original, quarters(120, 80)));
        }
        // isCameraRawFile is true for the TIFF contents and false for JPEG and PNG under the same
        // kind of name, so the contents decide, not the extension alone.
        EXPECT_EQ(isCameraRawFile(original), tiff);
        LibraryAsset asset;
        asset.filePath = original;
        if (tiff) {
            // The render service refuses these TIFFs, which is the failure the comparison preview
            // must get past.
            EXPECT_THROW(renderService.renderImage(asset, DevelopAdjustments::defaults(), true, false),
                         NativeExportServiceError);
        }

        service.renderComparisonPreview(original, LearnFileType::original, preview, 60);
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("raw-preview.jpg")});
        const QImage scaled = service.loadPreviewImage(preview);
        // The stored size is 120 × 80 for every file, whatever its orientation.
        EXPECT_EQ(service.pixelDimensions(original), QSize(120, 80));
        if (turned) {
            // Upright by the orientation 6: the stored bottom-left (blue) is top-left now.
            EXPECT_EQ(service.displayedPixelDimensions(original), QSize(80, 120));
            ASSERT_EQ(scaled.size(), QSize(40, 60));
            // As in the JPEG test above, orientation 6 puts the stored blue quarter at the top
            // left and white at the bottom right.
            EXPECT_EQ(quarterAt(scaled, 5, 5), 2);
            EXPECT_EQ(quarterAt(scaled, 34, 54), 1);
        } else {
            EXPECT_EQ(service.displayedPixelDimensions(original), QSize(120, 80));
            ASSERT_EQ(scaled.size(), QSize(60, 40));
            EXPECT_EQ(quarterAt(scaled, 5, 5), 0);
            EXPECT_EQ(quarterAt(scaled, 54, 34), 3);
        }

        const QString interpreted = file(QStringLiteral("pair/interpreted-preview.jpg"));
        const std::optional<Error> error = errorOf([&] {
            service.renderInterpretedPreview(test::learnFileRecord(original, LearnFileType::original),
                                             DevelopAdjustments{}, interpreted, DevelopCropRect::full());
        });
        // The TIFF contents need the RAW decoder for the interpreted preview, so it fails. JPEG
        // and PNG contents render.
        if (tiff) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->description(), QStringLiteral("Unable to create a RAW filter for %1.").arg(original));
        } else {
            // The streamed description is evaluated only when the expectation fails, so the empty
            // optional is never dereferenced on success.
            EXPECT_FALSE(error) << error->description().toStdString();
        }
    }

    // Neither decoder reads it: the image decoders' failure is the one reported, naming the file.
    const QString words = file(QStringLiteral("IMG_0004.nef"));
    // Text under a .nef name is read by neither decoder.
    writeText(words, "no picture in here");
    const std::optional<Error> error = errorOf(
        [&] { service.renderComparisonPreview(words, LearnFileType::original, folder + QStringLiteral("/other.jpg"), 60); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("TavrinApp.Interpretation"));
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->description(), QStringLiteral("Unable to decode image at %1.").arg(words));
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("raw-preview.jpg")});
}

TEST_F(LearnInterpretationImageFilesTest, FailedPreviewKeepsThePreviousFileAndLeavesNothingElse) {
    const QString source = file(QStringLiteral("edit.png"));
    ASSERT_TRUE(fx::writePNG(source, fx::makeTestPattern(64, 48)));
    const QString folder = file(QStringLiteral("new/folder"));
    const QString preview = folder + QStringLiteral("/edited-preview.jpg");
    // The first render creates the missing new/folder path and a valid preview.
    service.renderComparisonPreview(source, LearnFileType::edited, preview, 256);  // creates the folder
    const QByteArray before = contents(preview);
    ASSERT_FALSE(before.isEmpty());

    const QString broken = file(QStringLiteral("broken.png"));
    // A PNG signature followed by junk passes the first check of the name but cannot be decoded.
    writeText(broken, "\x89PNG not really");
    const std::optional<Error> error =
        errorOf([&] { service.renderComparisonPreview(broken, LearnFileType::edited, preview, 256); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->description(), QStringLiteral("Unable to decode image at %1.").arg(broken));
    // The failed render leaves the earlier preview byte for byte, and no partial or temporary
    // file.
    EXPECT_EQ(contents(preview), before);
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("edited-preview.jpg")});

    // A newer preview replaces the old one in place.
    ASSERT_TRUE(fx::writePNG(source, fx::makeTestPattern(32, 16)));
    service.renderComparisonPreview(source, LearnFileType::edited, preview, 256);
    // The replaced preview has the new 32 × 16 size, within 256 and so not enlarged, and is still
    // the only entry.
    EXPECT_EQ(service.loadPreviewImage(preview).size(), QSize(32, 16));
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("edited-preview.jpg")});
}

TEST_F(LearnInterpretationImageFilesTest, ReadFailuresCarryTheirCodesAndPaths) {
    const QString text = file(QStringLiteral("notes.jpg"));
    writeText(text, "text");
    const struct {
        std::function<void()> operation;
        int code;
        QString description;
    } cases[] = {
        {[&] { service.loadPreviewImage(text); }, 5, QStringLiteral("Unable to decode preview image at %1.").arg(text)},
        {[&] { service.pixelDimensions(text); }, 11, QStringLiteral("Unable to read pixel dimensions at %1.").arg(text)},
        {[&] { service.displayedPixelDimensions(text); }, 12,
         QStringLiteral("Unable to read displayed pixel dimensions at %1.").arg(text)},
        {[&] { service.writeInterpretedJPEG(QImage(), file(QStringLiteral("i.jpg"))); }, 8,
         QStringLiteral("Unable to render the interpreted preview.")},
    };
    for (const auto& c : cases) {
        const std::optional<Error> error = errorOf(c.operation);
        ASSERT_TRUE(error) << c.code;
        EXPECT_EQ(error->domain(), QStringLiteral("TavrinApp.Interpretation"));
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->description(), c.description);
    }

    const QString p = QStringLiteral("/x/y.jpg");
    const struct {
        LearnInterpretationError error;
        int code;
        QString description;
    } texts[] = {
        {LearnInterpretationError::resizeContextUnavailable(), 2, QStringLiteral("Unable to create a resize context.")},
        {LearnInterpretationError::jpegDestinationUnavailable(p), 3,
         QStringLiteral("Unable to create a JPEG destination at /x/y.jpg.")},
        {LearnInterpretationError::jpegFinalizationFailed(p), 4,
         QStringLiteral("Unable to finalize the JPEG output at /x/y.jpg.")},
        {LearnInterpretationError::analysisContextUnavailable(), 6, QStringLiteral("Unable to create an analysis context.")},
        {LearnInterpretationError::sampledPixelsUnavailable(), 7,
         QStringLiteral("Unable to access the sampled pixel buffer.")},
        {LearnInterpretationError::interpretedDestinationUnavailable(p), 9,
         QStringLiteral("Unable to create the interpreted JPEG at /x/y.jpg.")},
        {LearnInterpretationError::interpretedFinalizationFailed(p), 10,
         QStringLiteral("Unable to finalize the interpreted JPEG at /x/y.jpg.")},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(t.error.code(), t.code);
        EXPECT_EQ(t.error.description(), t.description);
    }
}

TEST_F(LearnInterpretationImageFilesTest, InterpretedPreviewReportsTheFullResolutionCropSize) {
    const QString raw = file(QStringLiteral("IMG_0003.dng"));
    ASSERT_TRUE(fx::writeDNG(raw, 96, 64, fx::DNGKind::bayerRGGB));
    const QString destination = file(QStringLiteral("pair/interpreted-preview.jpg"));
    DevelopAdjustments adjustments;
    adjustments.exposureEV = 0.5;
    adjustments.contrast = 20;

    // The limit of 32 applies only to the written JPEG.
    service.interpretedPreviewDimension = 32;
    const QSize crop = service.renderInterpretedPreview(test::learnFileRecord(raw, LearnFileType::original), adjustments, destination,
                                                        DevelopCropRect{0.25, 0, 0.5, 1});
    // The returned size is the crop at full resolution: 0.5 × 96 = 48 wide, all 64 high.
    EXPECT_EQ(crop, QSize(48, 64));
    const ImageHeader written = readImageHeader(destination, ImageOrientation::asStored);
    // 48 × 64 scaled to a long side of 32 gives 24 × 32.
    EXPECT_EQ(QSize(written.width, written.height), QSize(24, 32));

    // Already within the dimension: written at its own size.
    service.interpretedPreviewDimension = 1024;
    EXPECT_EQ(service.renderInterpretedPreview(test::learnFileRecord(raw, LearnFileType::original), adjustments, destination, DevelopCropRect::full()),
              QSize(96, 64));
    const ImageHeader full = readImageHeader(destination, ImageOrientation::asStored);
    EXPECT_EQ(QSize(full.width, full.height), QSize(96, 64));
    // Two writes to the same destination leave only that one file in the folder.
    EXPECT_EQ(entries(file(QStringLiteral("pair"))), QStringList{QStringLiteral("interpreted-preview.jpg")});
}

TEST_F(LearnInterpretationImageFilesTest, MissingRawFailsTheInterpretedPreviewAndKeepsTheOldOne) {
    const QString destination = file(QStringLiteral("pair/interpreted-preview.jpg"));
    // An earlier interpreted preview is written first so that its bytes can be checked after the
    // failure.
    service.writeInterpretedJPEG(fx::makeTestPattern(40, 30), destination);
    const QByteArray before = contents(destination);

    const QString missing = file(QStringLiteral("gone.CR3"));
    const std::optional<Error> error = errorOf([&] {
        service.renderInterpretedPreview(test::learnFileRecord(missing, LearnFileType::original), DevelopAdjustments{}, destination,
                                         DevelopCropRect::full());
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("Unable to create a RAW filter for %1.").arg(missing));
    // The failed render leaves the old preview unchanged and nothing else in the folder.
    EXPECT_EQ(contents(destination), before);
    EXPECT_EQ(entries(file(QStringLiteral("pair"))), QStringList{QStringLiteral("interpreted-preview.jpg")});
}

TEST_F(LearnInterpretationImageFilesTest, FileWriterNeverReplacesAFolderAndLeavesNoTemporaryFile) {
    const QString folder = file(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/keep")));
    writeText(folder + QStringLiteral("/keep/photo.jpg"), "precious");
    const std::optional<Error> error =
        errorOf([&] { LearnFileWriter::write(folder + QStringLiteral("/keep"), "new bytes"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(contents(folder + QStringLiteral("/keep/photo.jpg")), QByteArray("precious"));
    // Besides the kept folder, nothing is left in the parent, not even a temporary file from the
    // failed write.
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("keep")});

    LearnFileWriter::write(folder + QStringLiteral("/a.json"), "one");
    LearnFileWriter::write(folder + QStringLiteral("/a.json"), "two");
    // A second write to the same path replaces the content, and the folder holds only that one
    // file.
    EXPECT_EQ(contents(folder + QStringLiteral("/a.json")), QByteArray("two"));
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("a.json"), QStringLiteral("keep")}));
}

TEST_F(LearnInterpretationImageFilesTest, RemoveItemRemovesFoldersAndLinksButNeverWhatALinkPointsTo) {
    const QString outside = file(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeText(outside + QStringLiteral("/keep.jpg"), "keep");
    const QString scratch = file(QStringLiteral("pair/compare"));
    ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/.hidden")));
    writeText(scratch + QStringLiteral("/raw-preview.jpg"), "x");
    writeText(scratch + QStringLiteral("/.hidden/y"), "y");
    ASSERT_TRUE(QFile::link(outside, scratch + QStringLiteral("/link")));

    // The whole scratch tree goes, including the hidden folder, while the link inside it is
    // removed without touching the outside folder it points to.
    LearnInterpretationService::removeItemIfPresent(scratch);
    EXPECT_FALSE(QFileInfo::exists(scratch));
    EXPECT_EQ(contents(outside + QStringLiteral("/keep.jpg")), QByteArray("keep"));
    // Removing a path that is already gone is a no-op, with no error.
    LearnInterpretationService::removeItemIfPresent(scratch);  // gone already: nothing happens

    ASSERT_TRUE(QFile::link(outside, file(QStringLiteral("pair/alias"))));
    LearnInterpretationService::removeItemIfPresent(file(QStringLiteral("pair/alias")));
    // isSymLink is checked because exists follows a link, and the outside folder still exists.
    EXPECT_FALSE(QFileInfo(file(QStringLiteral("pair/alias"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.jpg")));
}
