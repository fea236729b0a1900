/*
 * Tests for NativeExportService, which writes JPEG files from RAW, JPEG, PNG, TIFF and HEIC
 * sources. The tests cover error texts and codes, the size and orientation of each export route,
 * and what happens when a source is missing, damaged, truncated or the same file as the
 * destination. They also check that a failed export leaves the old destination byte for byte and
 * no stray file beside it. The fixture gives each test one service and paths under its home
 * folder. failureOf turns a thrown Error into its description, so a test can compare the exact
 * message or an empty string.
 */
#include "core/Error.h"
#include "fixtures/ImageFixtures.h"
#include "rendering/ImageDecoding.h"
#include "rendering/NativeExportService.h"
#include "support/TestSupport.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace tavrin;
namespace fx = tavrin::fixtures;

namespace {

// Each test gets a fresh fixture object and so its own service; every file a test writes or reads
// lives under home.path().
class NativeExportServiceTest : public test::TempDataHomeTest {
protected:
    // The name may hold subfolders, such as "existing/out.jpg", which are joined as written and
    // not created here.
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // A failing ASSERT_TRUE in this void helper returns only from writeText, so the calling test
    // goes on after the failure is recorded.
    static void writeText(const QString& path, const QByteArray& content) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    // Runs the operation and returns the thrown error's description ("" when none).
    template <typename Fn>
    static QString failureOf(Fn&& operation) {
        // Only Error and its subclasses are caught; any other exception leaves the test, and a
        // normal return yields the empty string, which differs from every expected message.
        try {
            operation();
        } catch (const Error& error) {
            return error.description();
        }
        return QString();
    }

    // Shared by all steps of one test, so later exports also check that earlier ones, and
    // failures, left the service usable.
    NativeExportService service;
};

} // namespace

// The array order fixes the numeric codes: rawFilterUnavailable must be 1 and imageCreationFailed
// 6, so reordering cases or the enum changes what is tested.
TEST(NativeExportServiceErrorTest, CasesCarryTheirReadableMessages) {
    const QString source = QStringLiteral("/photos/IMG 1.CR2");
    const QString destination = QStringLiteral("/cache/out.jpg");
    using E = NativeExportServiceError;
    const std::pair<E, QString> cases[] = {
        {E::rawFilterUnavailable(source), "Unable to create a RAW filter for /photos/IMG 1.CR2."},
        {E::outputImageUnavailable(QStringLiteral("CIStraightenFilter")),
         "The RAW filter did not produce an output image for CIStraightenFilter."},
        {E::destinationCreationFailed(destination), "Unable to create a JPEG destination at /cache/out.jpg."},
        {E::destinationFinalizationFailed(destination), "Unable to finalize the JPEG export at /cache/out.jpg."},
        {E::invalidInputPath(), "The supplied input URL is invalid."},
        {E::imageCreationFailed(), "Unable to render the RAW image into a Core Graphics image."},
    };
    // Starts at 1 and counts up with each case, so the code and the array position always move
    // together.
    int code = 1;
    for (const auto& [error, message] : cases) {
        EXPECT_EQ(error.description(), message);
        EXPECT_EQ(error.code(), code++);
    }
}

// The first export overwrites a file that already exists; the second needs the three missing
// folders new/a/b to be created.
TEST_F(NativeExportServiceTest, RawExportReplacesTheDestinationAndCreatesItsFolders) {
    ASSERT_TRUE(fx::writeDNG(file("shot.dng"), 96, 64, fx::DNGKind::bayerRGGB));
    ASSERT_TRUE(QDir().mkpath(file("existing")));
    writeText(file("existing/out.jpg"), "old content");

    service.exportRAWToJPEG(file("shot.dng"), file("existing/out.jpg"));
    service.exportRAWToJPEG(file("shot.dng"), file("new/a/b/out.jpg"));

    for (const QString& out : {file("existing/out.jpg"), file("new/a/b/out.jpg")}) {
        // Read as stored, so a stored size of 96x64 shows that the DNG pixels were not turned or
        // scaled.
        const ImageHeader header = readImageHeader(out, ImageOrientation::asStored);
        EXPECT_EQ(header.format, ImageFileFormat::jpeg);
        EXPECT_EQ(QSize(header.width, header.height), QSize(96, 64));
    }
}

// The JPEG carries orientation 6, and the expected 80x120 shows that full-size export turns it
// upright. The PNG has no tag and keeps 120x80. The DNG is also expected with its sides swapped.
TEST_F(NativeExportServiceTest, FullSizeExportIsUprightAndResizedExportKeepsThePixelsAsStored) {
    ASSERT_TRUE(fx::writeJPEG(file("photo.jpg"), fx::makeTestPattern(120, 80), 6));
    ASSERT_TRUE(fx::writePNG(file("photo.png"), fx::makeTestPattern(120, 80)));
    ASSERT_TRUE(fx::writeDNG(file("photo.dng"), 120, 80, fx::DNGKind::bayerRGGB, 8));
    const std::pair<const char*, QSize> cases[] = {
        {"photo.jpg", {80, 120}}, {"photo.png", {120, 80}}, {"photo.dng", {80, 120}}};
    for (const auto& [name, size] : cases) {
        service.exportRAWToJPEG(file(name), file("out.jpg"));
        EXPECT_EQ(decodeImageFile(file("out.jpg"), ImageOrientation::asStored).size(), size) << name;
    }
    // The preview and thumbnail road reads cache files: no orientation tag is applied.
    service.exportResizedJPEG(file("photo.jpg"), file("small.jpg"), 60, 0.9);
    // The tag is ignored: 120x80 with a 60-pixel limit halves both sides to 60x40 instead of
    // giving an upright 40x60.
    EXPECT_EQ(decodeImageFile(file("small.jpg"), ImageOrientation::asStored).size(), QSize(60, 40));
}

// Three kinds of bad input: a DNG without image data, a TIFF under a .nef name, and a tiled DNG
// cut to three quarters. Each must fail with one of the two RAW cases, name the source path, and
// create no out.jpg.
TEST_F(NativeExportServiceTest, DamagedRawFilesFailWithTheRawErrorsAndWriteNothing) {
    using Case = NativeExportServiceError::Case;
    ASSERT_TRUE(fx::writeDNG(file("empty.dng"), 96, 64, fx::DNGKind::bayerWithoutData));
    ASSERT_TRUE(fx::writeTIFF(file("shot.nef"), fx::makeTestPattern(96, 64)));
    ASSERT_TRUE(fx::writeTiledLosslessDNG(file("tiled.dng"), fx::makeTestPattern(96, 64), 32));
    ASSERT_TRUE(fx::writeTruncatedCopy(file("tiled.dng"), file("cut.dng"), QFileInfo(file("tiled.dng")).size() * 3 / 4));
    for (const char* name : {"empty.dng", "shot.nef", "cut.dng"}) {
        try {
            service.exportRAWToJPEG(file(name), file("out.jpg"));
            ADD_FAILURE() << name << " was exported";
        } catch (const NativeExportServiceError& error) {
            EXPECT_TRUE(error.errorCase() == Case::rawFilterUnavailable || error.errorCase() == Case::outputImageUnavailable)
                << name;
            EXPECT_EQ(error.path(), file(name));
        }
        EXPECT_FALSE(QFileInfo::exists(file("out.jpg"))) << name;
    }
}

TEST_F(NativeExportServiceTest, EmptyPathsFailBeforeTouchingTheDisk) {
    ASSERT_TRUE(fx::writeJPEG(file("photo.jpg"), fx::makeTestPattern(40, 30)));
    writeText(file("out.jpg"), "keep");
    const QString none;
    const QString invalid = QStringLiteral("The supplied input URL is invalid.");

    EXPECT_EQ(failureOf([&] { service.exportRAWToJPEG(file("photo.jpg"), none); }), invalid);
    EXPECT_EQ(failureOf([&] { service.exportRAWToJPEG(none, file("out.jpg")); }), invalid);
    EXPECT_EQ(failureOf([&] { service.exportResizedJPEG(none, file("out.jpg"), 256, 0.9); }), invalid);
    QFile kept(file("out.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
}

// A missing RAW source reports rawFilterUnavailable with its path. A missing source on the resized
// route reports the image-creation text instead.
TEST_F(NativeExportServiceTest, AFailedExportLeavesTheOldDestinationAsItWas) {
    writeText(file("out.jpg"), "stale");
    EXPECT_EQ(failureOf([&] { service.exportRAWToJPEG(file("missing.CR2"), file("out.jpg")); }),
              QStringLiteral("Unable to create a RAW filter for %1.").arg(file("missing.CR2")));
    EXPECT_EQ(failureOf([&] { service.exportResizedJPEG(file("missing.jpg"), file("out.jpg"), 256, 0.9); }),
              QStringLiteral("Unable to render the RAW image into a Core Graphics image."));
    QFile out(file("out.jpg"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "stale");
    // Hidden files are listed too, so a leftover temporary file next to out.jpg would make this
    // fail.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.jpg"});
}

// The limit applies only inside the braces and is lifted before the checks below read the files
// back.
TEST_F(NativeExportServiceTest, AFullDiskKeepsTheOldFileAndSaysWhy) {
    ASSERT_TRUE(fx::writeJPEG(file("photo.jpg"), fx::makeTestPattern(400, 300)));
    writeText(file("out.jpg"), "previous");
    QString failure;
    {
        // No file may grow beyond 1 KiB, as on a disk that is full.
        test::FileSizeLimit full(1024);
        failure = failureOf([&] { service.exportRAWToJPEG(file("photo.jpg"), file("out.jpg")); });
    }
    // The system's reason, "File too large.", follows the finalisation message; a 400x300 export
    // cannot fit in 1 KiB.
    EXPECT_EQ(failure, QStringLiteral("Unable to finalize the JPEG export at %1. File too large.").arg(file("out.jpg")));
    QFile out(file("out.jpg"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "previous");
    // Only the two files that existed before remain; no partial output or temporary file is left
    // behind.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.jpg", "photo.jpg"}));
}

// The destination is spelt three ways: directly, through sub/.. (sub is created so the path
// resolves), and through a symbolic link. Both export routes must refuse all three.
TEST_F(NativeExportServiceTest, TheSourceItselfIsNeverADestination) {
    ASSERT_TRUE(fx::writeJPEG(file("photo.jpg"), fx::makeTestPattern(40, 30)));
    ASSERT_TRUE(QDir().mkpath(file("sub")));
    ASSERT_TRUE(QFile::link(file("photo.jpg"), file("link.jpg")));
    QFile original(file("photo.jpg"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    for (const QString& spelling : {file("photo.jpg"), file("sub/../photo.jpg"), file("link.jpg")}) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_THROW(service.exportRAWToJPEG(file("photo.jpg"), spelling), Error);
        EXPECT_THROW(service.exportResizedJPEG(file("photo.jpg"), spelling, 16, 0.9), Error);
    }
    QFile after(file("photo.jpg"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // The link itself must survive, not be replaced by a regular file.
    EXPECT_TRUE(QFileInfo(file("link.jpg")).isSymLink());
}

// A folder at the destination path must raise FileSystemError and keep its contents.
TEST_F(NativeExportServiceTest, FolderAtTheDestinationIsNeverDeleted) {
    ASSERT_TRUE(fx::writeJPEG(file("photo.jpg"), fx::makeTestPattern(40, 30)));
    ASSERT_TRUE(QDir().mkpath(file("out.jpg")));
    writeText(file("out.jpg/precious.txt"), "data");
    EXPECT_THROW(service.exportRAWToJPEG(file("photo.jpg"), file("out.jpg")), FileSystemError);
    EXPECT_TRUE(QFileInfo::exists(file("out.jpg/precious.txt")));
}

// The longer side is fitted to the limit, and sizes are never enlarged. 200x100 at 256 stays
// 200x100; at 100 it becomes 100x50. 2000x1 at 256 gives 256x1, keeping a side of at least 1.
// 1025x1024 at 1024 gives 1024x1023, since 1024*1024/1025 is about 1023.0.
TEST_F(NativeExportServiceTest, ResizedExportFollowsTheSizeRule) {
    struct Case {
        int w, h;
        double m;
        QSize expected;
    };
    const Case cases[] = {{200, 100, 256, {200, 100}}, {200, 100, 100, {100, 50}}, {2000, 1, 256, {256, 1}},
                          {1025, 1024, 1024, {1024, 1023}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(fx::writeJPEG(file("source.jpg"), fx::makeTestPattern(c.w, c.h)));
        service.exportResizedJPEG(file("source.jpg"), file("thumb.jpg"), c.m, 0.9);
        const ImageHeader header = readImageHeader(file("thumb.jpg"), ImageOrientation::asStored);
        EXPECT_EQ(QSize(header.width, header.height), c.expected) << c.w << "x" << c.h << " at " << c.m;
    }
}

// The transparent half of the PNG comes out near black after flattening, while the opaque half
// keeps its red; the JPEG has no alpha channel.
TEST_F(NativeExportServiceTest, ResizedExportOfEveryFormatIsOpaqueAndKeepsThePicture) {
    ASSERT_TRUE(fx::writePNG(file("alpha.png"), fx::makeTestPattern(64, 32, true)));
    service.exportResizedJPEG(file("alpha.png"), file("alpha.jpg"), 256, 0.9);
    const QImage flat = decodeImageFile(file("alpha.jpg"), ImageOrientation::asStored);
    EXPECT_FALSE(flat.hasAlphaChannel());
    EXPECT_LT(qRed(flat.pixel(1, 16)) + qGreen(flat.pixel(1, 16)), 20);  // transparent side: black
    EXPECT_GT(qRed(flat.pixel(62, 16)), 200);                            // opaque side keeps its colour

    ASSERT_TRUE(fx::writeDNG(file("shot.dng"), 96, 64, fx::DNGKind::linearRGB));
    ASSERT_TRUE(fx::writeTIFF(file("shot.tif"), fx::makeTestPattern(96, 64)));
    // A linear DNG and a TIFF of 96x64 at a limit of 48 both come out as 48x32.
    for (const char* name : {"shot.dng", "shot.tif"}) {
        service.exportResizedJPEG(file(name), file("small.jpg"), 48, 0.9);
        const ImageHeader header = readImageHeader(file("small.jpg"), ImageOrientation::asStored);
        EXPECT_EQ(QSize(header.width, header.height), QSize(48, 32)) << name;
    }
}

// The same 256x256 picture at quality 0.2 must take less than half the bytes it takes at 0.95.
TEST_F(NativeExportServiceTest, QualityReachesTheEncoder) {
    ASSERT_TRUE(fx::writePNG(file("photo.png"), fx::makeTestPattern(256, 256)));
    service.exportResizedJPEG(file("photo.png"), file("low.jpg"), 256, 0.2);
    service.exportResizedJPEG(file("photo.png"), file("high.jpg"), 256, 0.95);
    EXPECT_LT(QFileInfo(file("low.jpg")).size() * 2, QFileInfo(file("high.jpg")).size());
}

// The folder "deep" does not exist beforehand, so writeJPEG must create it; a tolerance of 3
// allows for rounding in the conversion and in the encoding.
TEST_F(NativeExportServiceTest, WriteJPEGConvertsLinearFloatImagesToSRGB) {
    QImage linear(8, 8, QImage::Format_RGBX32FPx4);
    linear.fill(QColor::fromRgbF(0.2140f, 0.2140f, 0.2140f));  // sRGB 128 in linear light
    linear.setColorSpace(QColorSpace::SRgbLinear);
    service.writeJPEG(linear, file("deep/rendered.jpg"));
    const QImage decoded = decodeImageFile(file("deep/rendered.jpg"), ImageOrientation::asStored);
    EXPECT_NEAR(qGreen(decoded.pixel(4, 4)), 128, 3);

    // An empty QImage is refused with the image-creation text.
    EXPECT_EQ(failureOf([&] { service.writeJPEG(QImage(), file("empty.jpg")); }),
              QStringLiteral("Unable to render the RAW image into a Core Graphics image."));
}

// Each format is cut and then passed to both routes. Both must throw NativeExportServiceError, and
// neither may leave an output file. HEIC is included only when the fixture can write it.
TEST_F(NativeExportServiceTest, TruncatedSourcesFailCleanlyWithoutWritingAPicture) {
    const QImage pattern = fx::makeTestPattern(96, 64);
    ASSERT_TRUE(fx::writeJPEG(file("f.jpg"), pattern));
    ASSERT_TRUE(fx::writePNG(file("f.png"), pattern));
    ASSERT_TRUE(fx::writeTIFF(file("f.tif"), pattern));
    ASSERT_TRUE(fx::writeDNG(file("f.dng"), 96, 64, fx::DNGKind::bayerRGGB));
    QStringList names{"f.jpg", "f.png", "f.tif", "f.dng"};
    if (fx::writeHEIC(file("f.heic"), pattern)) {
        names << "f.heic";
    }
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A JPEG cut within its picture decodes what it holds: cut before its first coded row.
        const qint64 keep = name.endsWith(QStringLiteral(".jpg")) ? fx::jpegFirstScanDataOffset(readImageFile(file(name)))
                                                                  : QFileInfo(file(name)).size() / 2;
        // Non-JPEG files keep their first half; JPEGs keep everything before their first scan
        // data, so nothing is decodable.
        ASSERT_TRUE(fx::writeTruncatedCopy(file(name), file("cut-" + name), keep));
        try {
            service.exportRAWToJPEG(file("cut-" + name), file("out.jpg"));
            ADD_FAILURE() << "a truncated file was exported";
        } catch (const NativeExportServiceError& error) {
            EXPECT_TRUE(error.errorCase() == NativeExportServiceError::Case::rawFilterUnavailable ||
                        error.errorCase() == NativeExportServiceError::Case::outputImageUnavailable);
            EXPECT_EQ(error.path(), file("cut-" + name));
        }
        EXPECT_FALSE(QFileInfo::exists(file("out.jpg")));
        EXPECT_THROW(service.exportResizedJPEG(file("cut-" + name), file("thumb.jpg"), 32, 0.9), NativeExportServiceError);
        EXPECT_FALSE(QFileInfo::exists(file("thumb.jpg")));
    }
}

namespace {

// Returns an empty array when the file cannot be opened, so a missing output simply compares
// unequal to real bytes.
QByteArray fileBytes(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

// exportFullDefinitionJPEG is checked against exportRAWToJPEG, the decoding road, on the same
// source. The direct output must be the source's own bytes (copy), the decoded road's bytes
// (reencode), or neither (transform, with no EXIF left).
TEST_F(NativeExportServiceTest, FullDefinitionsWithoutADecodeShowTheReencodedPicture) {
    enum class Route { copy, transform, reencode };
    struct Case {
        const char* name;
        QSize size;
        fx::JPEGVariant variant;
        Route route;
    };
    // Builds a fixture variant whose defaults are baseline, YCbCr and without a profile; only the
    // orientation must always be given.
    const auto variant = [](int orientation, bool progressive = false, bool cmyk = false, QByteArray icc = {}) {
        fx::JPEGVariant v;
        v.orientation = orientation;
        v.progressive = progressive;
        v.cmyk = cmyk;
        v.iccProfile = std::move(icc);
        return v;
    };
    const QByteArray adobeRgb = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QByteArray sRgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    std::vector<Case> cases = {
        {"no-exif", {64, 48}, variant(0), Route::copy},
        {"srgb-profile", {64, 48}, variant(1, false, false, sRgb), Route::copy},
        // Sides that are not whole 16-pixel blocks cannot be turned exactly.
        {"uneven-turned", {70, 50}, variant(6), Route::reencode},
        {"progressive", {64, 48}, variant(0, true), Route::reencode},
        {"cmyk", {64, 48}, variant(0, false, true), Route::reencode},
        {"adobe-rgb", {64, 48}, variant(0, false, false, adobeRgb), Route::reencode},
    };
    // Orientation 1 needs no turn and is copied; orientations 2 to 8 on whole 16-pixel blocks are
    // turned without re-encoding.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        cases.push_back({"orientation", {64, 48}, variant(orientation),
                         orientation == 1 ? Route::copy : Route::transform});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.variant.orientation);
        const QString source = file(QStringLiteral("source.jpg"));
        ASSERT_TRUE(fx::writeJPEG(source, fx::makePhotoLikePattern(c.size.width(), c.size.height()), c.variant));
        service.exportRAWToJPEG(source, file(QStringLiteral("decoded.jpg")));
        service.exportFullDefinitionJPEG(source, file(QStringLiteral("direct.jpg")));
        const QByteArray original = fileBytes(source);
        const QByteArray reencoded = fileBytes(file(QStringLiteral("decoded.jpg")));
        const QByteArray direct = fileBytes(file(QStringLiteral("direct.jpg")));
        // On a reencode route the direct output must match the decoded road's output byte for
        // byte.
        switch (c.route) {
        case Route::copy: EXPECT_EQ(direct, original); break;
        case Route::reencode: EXPECT_EQ(direct, reencoded); break;
        case Route::transform:
            EXPECT_NE(direct, original);
            EXPECT_NE(direct, reencoded);
            // Nothing in the file turns it a second time.
            EXPECT_FALSE(direct.contains("Exif"));
            break;
        }
        // Read as cache files are: the pixels as stored, upright like the decoded road's.
        const QImage expected = decodeImageFile(file(QStringLiteral("decoded.jpg")), ImageOrientation::asStored);
        // Both outputs are read as stored, so equal sizes mean the direct file is already upright
        // and does not rely on a tag.
        const QImage actual = decodeImageFile(file(QStringLiteral("direct.jpg")), ImageOrientation::asStored);
        ASSERT_EQ(actual.size(), expected.size());
        // Read upright, the width is unchanged, which shows that no leftover orientation tag would
        // turn the file again.
        EXPECT_EQ(readImageHeader(file(QStringLiteral("direct.jpg")), ImageOrientation::upright).width, expected.width());
        // No further from the original's upright picture than a decode and an encode take it.
        const QImage upright = decodeImageFile(source, ImageOrientation::upright);
        // The direct file may differ from the upright source by at most 0.25 more mean channel
        // difference than the decoded road's output does.
        EXPECT_LE(fixtures::meanChannelDifference(actual, upright), fixtures::meanChannelDifference(expected, upright) + 0.25);
    }

    // A truncated upright JPEG is never copied: it is decoded with its missing rows grey and
    // encoded whole, as on the decoding road.
    ASSERT_TRUE(fx::writeJPEG(file(QStringLiteral("whole.jpg")), fx::makePhotoLikePattern(64, 48), fx::JPEGVariant{}));
    // Keeps two thirds of the bytes, which cuts the file inside its coded picture.
    ASSERT_TRUE(fx::writeTruncatedCopy(file(QStringLiteral("whole.jpg")), file(QStringLiteral("cut.jpg")),
                                       QFileInfo(file(QStringLiteral("whole.jpg"))).size() * 2 / 3));
    service.exportRAWToJPEG(file(QStringLiteral("cut.jpg")), file(QStringLiteral("decoded.jpg")));
    service.exportFullDefinitionJPEG(file(QStringLiteral("cut.jpg")), file(QStringLiteral("direct.jpg")));
    EXPECT_EQ(fileBytes(file(QStringLiteral("direct.jpg"))), fileBytes(file(QStringLiteral("decoded.jpg"))));
    // The copy route would keep the cut picture; this checks that the output is a whole picture
    // with every block coded.
    EXPECT_TRUE(jpegCodesEveryBlock(fileBytes(file(QStringLiteral("direct.jpg")))));
}
