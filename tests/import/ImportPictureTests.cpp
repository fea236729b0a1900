// What the import makes of unusual pictures: long panoramas, damaged and cut-short files, a
// HEIC whose header lies, photos turned by their orientation, one asset rendered twice at once.

#include "ImportPipelineFixture.h"
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "TestSupport.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "catalog/UnreadableFileError.h"
#include "core/Identifiers.h"
#include "import/ImportService.h"
#include "rendering/ImageDecoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QThread>
#include <QTimeZone>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrin {
namespace {

using namespace test;
using Phase = ImportBatchPhase;

TEST_F(ImportPipelineTest, RendersOfOneAssetAtOnceAllSucceed) {
    // Two imports of overlapping folders render the same stored asset at the same time.
    const QString dir = folder(QStringLiteral("overlap"));
    const QStringList files = jpegs(dir, 1, 400, 300);
    const LibraryAsset asset = ImportService::makePlaceholderAsset(files[0]);
    std::vector<std::thread> renders;
    std::atomic<int> failures = 0;
    for (int i = 0; i < 6; ++i) {
        renders.emplace_back([&] {
            try {
                service.generatePreviews(asset);
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread& render : renders) {
        render.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(existingCacheFiles(asset).size(), 3); // and no temporary file
    EXPECT_EQ(imageSize(fullDefinitionFilePath(asset, false)), QSize(400, 300));
}

TEST_F(ImportPipelineTest, PicturesLongerThanAJPEGCanHoldAreImportedScaledToFit) {
    struct Case {
        const char* name;
        QSize size;
        QSize fullDefinition; // the longest side JPEG allows, the aspect ratio kept
        QSize preview;
    };
    const Case cases[] = {
        {"wide.png", {66000, 60}, {65500, 60}, {1024, 1}},
        {"tall.tif", {640, 65535}, {640, 65500}, {10, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folder(QStringLiteral("panorama-") + QLatin1String(c.name));
        jpegs(dir, 1);
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        // A plain grey picture: its size is what matters, and it keeps the fixture quick to make.
        QImage picture(c.size, QImage::Format_RGB888);
        std::memset(picture.bits(), 0x70, size_t(picture.sizeInBytes()));
        ASSERT_TRUE(path.endsWith(QStringLiteral(".png")) ? fixtures::writePNG(path, picture)
                                                          : fixtures::writeTIFF(path, picture, 1, true));
        picture = QImage();
        RecordingHandler recorder;
        const ImportFolderResult result = service.importFolder(dir, 2, recorder.handler());
        EXPECT_EQ(result.importedCount, 2);
        EXPECT_TRUE(result.unreadableFiles.isEmpty());
        ASSERT_EQ(recorder.phases(), (QList<Phase>{Phase::placeholder, Phase::metadata, Phase::previews}));
        bool found = false;
        for (const LibraryAsset& asset : recorder.calls[2].assets) {
            if (asset.filePath == path) {
                found = true;
                EXPECT_EQ(QSize(asset.width, asset.height), c.size);
                EXPECT_EQ(imageSize(fullDefinitionFilePath(asset, false)), c.fullDefinition);
                EXPECT_EQ(imageSize(*asset.previewPath), c.preview);
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(ImportPipelineTest, ADamagedPictureThatDecodesIsCataloguedAtItsDecodedSize) {
    // A PNG whose compressed comment is damaged: the metadata engine gives up on the file, the
    // picture itself decodes in full.
    const QString dir = folder(QStringLiteral("damaged"));
    const QString path = dir + QStringLiteral("/comment.png");
    ASSERT_TRUE(fixtures::writePNG(path, fixtures::makeTestPattern(48, 36)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const QByteArray text = QByteArrayLiteral("Comment") + '\0' + '\0' + QByteArrayLiteral("not deflated");
    QByteArray chunk;
    for (const int shift : {24, 16, 8, 0}) {
        chunk += char((text.size() >> shift) & 0xff);
    }
    const QByteArray typed = QByteArrayLiteral("zTXt") + text;
    quint32 crc = 0xffffffffu;
    for (const char byte : typed) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    crc = ~crc;
    chunk += typed;
    for (const int shift : {24, 16, 8, 0}) {
        chunk += char((crc >> shift) & 0xff);
    }
    bytes.insert(8 + 25, chunk); // after the signature and the header chunk
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ASSERT_THROW(bridge->extractMetadata(path), MetadataEngineBridgeError);

    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler recorder;
    recorder.catalog = &catalog;
    const ImportFolderResult result = service.importFolder(dir, 1, recorder.handler());
    EXPECT_EQ(result.importedCount, 1);
    const std::optional<LibraryAsset> stored = catalog.assetByFilePath(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(QSize(stored->width, stored->height), QSize(48, 36));
}

// A JPEG cut short, as a file copied off a card pulled too early, is imported with what decodes:
// at its size, with all three cache files, the missing rows grey. Its full-definition file is a
// whole JPEG of that picture, whichever road it takes (one decode for a small file, a decode of
// its own for a large one that a lossless copy or turn would otherwise serve). A file with no row
// of coded blocks is still named.
TEST_F(ImportPipelineTest, AJpegCutShortIsImportedWithWhatDecodes) {
    const QString dir = folder(QStringLiteral("card"));
    struct Case {
        QString name;
        QSize stored;
        int orientation;
        qsizetype cutBytes;  // -1: cut after the scan header
        QSize upright;
    };
    const Case cases[] = {
        {QStringLiteral("no-end.jpg"), {1280, 960}, 0, 2, {1280, 960}},
        {QStringLiteral("turned.jpg"), {1280, 960}, 6, 100, {960, 1280}},
        {QStringLiteral("small.jpg"), {200, 150}, 0, 100, {200, 150}},
        {QStringLiteral("headers.jpg"), {200, 150}, 0, -1, {}},
    };
    for (const Case& c : cases) {
        const QString whole = home.path() + QStringLiteral("/whole.jpg");
        fixtures::JPEGVariant variant;
        variant.orientation = c.orientation;
        ASSERT_TRUE(fixtures::writeJPEG(whole, fixtures::makePhotoLikePattern(c.stored.width(), c.stored.height()),
                                        variant));
        const QByteArray bytes = readImageFile(whole);
        const qint64 keep = c.cutBytes < 0 ? fixtures::jpegFirstScanDataOffset(bytes) : bytes.size() - c.cutBytes;
        ASSERT_TRUE(fixtures::writeTruncatedCopy(whole, dir + QLatin1Char('/') + c.name, keep));
    }

    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler recorder;
    recorder.catalog = &catalog;
    const ImportFolderResult result = service.importFolder(dir, 2, recorder.handler());
    EXPECT_EQ(result.importedCount, 3);
    EXPECT_EQ(result.unreadableFiles, QList<ImportProblem>{(ImportProblem{
                                          dir + QStringLiteral("/headers.jpg"), QStringLiteral("the picture cannot be read")})});
    for (const Case& c : cases) {
        if (c.upright.isEmpty()) {
            continue;
        }
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir + QLatin1Char('/') + c.name;
        const std::optional<LibraryAsset> stored = catalog.assetByFilePath(path);
        ASSERT_TRUE(stored);
        EXPECT_EQ(QSize(stored->width, stored->height), c.upright);
        EXPECT_EQ(existingCacheFiles(*stored).size(), 3);
        const QByteArray fullDefinition = readImageFile(fullDefinitionFilePath(*stored, false));
        EXPECT_TRUE(fullDefinition.endsWith("\xFF\xD9"));
        EXPECT_TRUE(jpegCodesEveryBlock(fullDefinition));
        const QImage picture = decodeImageData(fullDefinition, ImageOrientation::asStored);
        EXPECT_LT(fixtures::meanChannelDifference(picture, decodeImageFile(path, ImageOrientation::upright)), 2.0);
        EXPECT_EQ(imageSizeOf(*stored->previewPath), c.upright.scaled(1024, 1024, Qt::KeepAspectRatio).boundedTo(c.upright));
        EXPECT_TRUE(isJpegFile(*stored->thumbnailPath));
    }
}

// A HEIC whose 'ispe' box gives another size than its coded picture is catalogued at the size its
// picture decodes at, which its cache files have.
TEST_F(ImportPipelineTest, AHeicWhoseHeaderLiesIsCataloguedAtItsDecodedSize) {
    const QString dir = folder(QStringLiteral("phone"));
    const QSize lies[] = {{64, 48}, {1, 1}, {4000, 3000}};
    for (const QSize& lie : lies) {
        const QString path = dir + QStringLiteral("/%1x%2.heic").arg(lie.width()).arg(lie.height());
        QImage picture = fixtures::makePhotoLikePattern(120, 80);
        picture.setPixel(lie.width() % 120, 0, qRgb(255, 0, 0)); // content of its own
        if (!fixtures::writeHEIC(path, picture)) {
            GTEST_SKIP() << "no HEVC encoder";
        }
        QByteArray bytes = readImageFile(path);
        const qsizetype ispe = bytes.indexOf("ispe");
        ASSERT_GT(ispe, 0);
        ASSERT_EQ(bytes.indexOf("ispe", ispe + 4), -1);
        for (int i = 0; i < 4; ++i) {
            bytes[ispe + 8 + i] = char((quint32(lie.width()) >> (24 - 8 * i)) & 0xFF);
            bytes[ispe + 12 + i] = char((quint32(lie.height()) >> (24 - 8 * i)) & 0xFF);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // What the metadata says, which the catalog no longer takes.
        EXPECT_EQ(bridge->extractMetadata(path).width, lie.width());
    }

    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler recorder;
    recorder.catalog = &catalog;
    const ImportFolderResult result = service.importFolder(dir, 2, recorder.handler());
    EXPECT_EQ(result.importedCount, 3);
    EXPECT_TRUE(result.unreadableFiles.isEmpty());
    for (const QSize& lie : lies) {
        SCOPED_TRACE(lie.width());
        const auto stored = catalog.assetByFilePath(dir + QStringLiteral("/%1x%2.heic").arg(lie.width()).arg(lie.height()));
        ASSERT_TRUE(stored);
        EXPECT_EQ(QSize(stored->width, stored->height), QSize(120, 80));
        EXPECT_EQ(imageSizeOf(fullDefinitionFilePath(*stored, false)), QSize(120, 80));
        EXPECT_EQ(imageSizeOf(*stored->previewPath), QSize(120, 80));
    }
}

// An upright portrait with a red block at its top left and a blue one at its top right, and the
// pixels a camera stores for it under an orientation (made with Qt's transforms).
QImage markedPortrait() {
    QImage picture(300, 450, QImage::Format_RGB888);
    picture.fill(QColor(128, 128, 128));
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 100; ++x) {
            picture.setPixelColor(x, y, QColor(220, 30, 30));
            picture.setPixelColor(299 - x, y, QColor(30, 30, 220));
        }
    }
    return picture;
}

QImage storedFor(const QImage& upright, int orientation) {
    switch (orientation) {
    case 3: return upright.transformed(QTransform().rotate(180));
    case 6: return upright.transformed(QTransform().rotate(-90));  // shown turned clockwise
    case 8: return upright.transformed(QTransform().rotate(90));   // shown turned counter-clockwise
    default: return upright;
    }
}

void expectUprightPortrait(const QString& path, const QSize& size) {
    SCOPED_TRACE(path.toStdString());
    const QImage image = QImageReader(path).read();
    ASSERT_EQ(image.size(), size);
    const QColor topLeft = image.pixelColor(size.width() / 8, size.height() / 8);
    const QColor topRight = image.pixelColor(size.width() * 7 / 8, size.height() / 8);
    const QColor bottom = image.pixelColor(size.width() / 2, size.height() * 7 / 8);
    EXPECT_GT(topLeft.red(), topLeft.blue() + 60) << topLeft.name().toStdString();
    EXPECT_GT(topRight.blue(), topRight.red() + 60) << topRight.name().toStdString();
    EXPECT_LT(std::abs(bottom.red() - bottom.blue()), 40) << bottom.name().toStdString();
}

TEST_F(ImportPipelineTest, PortraitPhotosAreCataloguedAndCachedUpright) {
    const QString dir = folder(QStringLiteral("portraits"));
    const QImage upright = markedPortrait();
    bool heic = true;
    for (const int orientation : {3, 6, 8}) {
        const QImage stored = storedFor(upright, orientation);
        const QString base = dir + QStringLiteral("/o%1").arg(orientation);
        ASSERT_TRUE(fixtures::writeJPEG(base + QStringLiteral(".jpg"), stored, orientation));
        ASSERT_TRUE(fixtures::writeDNG(base + QStringLiteral(".dng"), stored, fixtures::DNGKind::bayerRGGB, orientation));
        heic = fixtures::writeHEIC(base + QStringLiteral(".heic"), stored, orientation) && heic;
    }
    CatalogStore catalog(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
    RecordingHandler recorder;
    recorder.catalog = &catalog;
    const ImportFolderResult result = service.importFolder(dir, 3, recorder.handler());
    EXPECT_EQ(result.fileCount, heic ? 9 : 6);
    EXPECT_TRUE(result.unreadableFiles.isEmpty());
    int checked = 0;
    for (const HandlerCall& call : recorder.calls) {
        if (call.phase != Phase::previews) {
            continue;
        }
        for (const LibraryAsset& reported : call.assets) {
            const LibraryAsset asset = *catalog.assetByID(reported.id);
            SCOPED_TRACE(asset.fileName.toStdString());
            ++checked;
            // The catalogued size is the upright one, and the full definition has it.
            ASSERT_EQ(QSize(int(asset.width), int(asset.height)), upright.size());
            expectUprightPortrait(fullDefinitionFilePath(asset, false), upright.size());
            // Preview and thumbnail keep its orientation and aspect.
            expectUprightPortrait(*asset.previewPath, upright.size());
            expectUprightPortrait(*asset.thumbnailPath, QSize(171, 256));
        }
    }
    EXPECT_EQ(checked, result.fileCount);
}

} // namespace
} // namespace tavrin
