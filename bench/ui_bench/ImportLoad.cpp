/*
 * Generates camera-like JPEG folders and runs a background import over them. writeCameraLikeJPEGs
 * encodes one photo-like pattern. Unmarked, it encodes it once and copies it; marked, it repaints
 * a square for each index and encodes each file again. It then stamps EXIF fields on every file.
 * ImportLoad imports its own folder on a worker thread, which shares previewsWritten_, running_
 * and phaseSeconds_ with the caller through atomics; waitForFullSizePhase polls them, and the
 * destructor joins the thread before the temporary folder is removed.
 */
#include "ImportLoad.h"

#include "UiBench.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "import/ImportService.h"
#include "import/PreviewCacheService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrin::bench {

namespace {

// A camera's 3:2 frame of about `megapixels`, its height even.
QSize cameraFrameSize(int megapixels) {
    // For 24 MP: 24e6 / 1.5 = 16e6, whose root is 4000; halving, rounding and doubling keeps it
    // even, giving 6000 × 4000.
    const int height = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 / 1.5) / 2) * 2);
    return {height * 3 / 2, height};
}

} // namespace

// Red follows the low four bits of the index and blue the next four, so marks repeat every 256
// photos: index 17 gives 38 and 38, and index 255 gives 234 and 234.
PhotoMark photoMarkColour(int index) { return {24 + 14 * (index % 16), 24 + 14 * ((index / 16) % 16)}; }

namespace {

void paintMark(QImage& picture, int index) {
    // Bytes are written three to a pixel, so the picture must be RGB888, which the caller converts
    // to. A 4000-pixel height gives a 666-pixel square with 20-pixel blocks.
    const int side = picture.height() / 6;
    const int block = std::max(1, picture.height() / 192);
    const int left = (picture.width() - side) / 2;
    const int top = (picture.height() - side) / 2;
    const PhotoMark mark = photoMarkColour(index);
    // Each call repaints the whole square, so the previous photo's mark on the reused image is
    // fully overwritten.
    for (int y = top; y < top + side; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = left; x < left + side; ++x) {
            const bool bright = ((x - left) / block + (y - top) / block) % 2 == 0;
            line[3 * x + 0] = uchar(mark.red);
            line[3 * x + 1] = uchar(bright ? 235 : 20);
            line[3 * x + 2] = uchar(mark.blue);
        }
    }
}

} // namespace

void writeCameraLikeJPEGs(const QString& folder, int count, int megapixels, int turnedPercent, bool marked) {
    const QSize frame = cameraFrameSize(megapixels);
    std::printf("writing %d %d × %d JPEGs, %d %% turned%s…\n", count, frame.width(), frame.height(), turnedPercent,
                marked ? ", each marked" : "");
    std::fflush(stdout);
    const QString picture = folder + QStringLiteral("/.picture.jpg");
    QImage pattern = fixtures::makePhotoLikePattern(frame.width(), frame.height()).convertToFormat(QImage::Format_RGB888);
    // Unmarked files are copies of one encode, so only the EXIF written below sets them apart.
    if (!marked) {
        fixtures::writeJPEG(picture, pattern, 0, 92);
    }
    const QDateTime start(QDate(2024, 6, 1), QTime(9, 0));
    int turnedSoFar = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (marked) {
            paintMark(pattern, i);
            fixtures::writeJPEG(path, pattern, 0, 92);
        } else {
            QFile::copy(picture, path);
        }
        // Spreads turned files evenly. At 80 percent, i = 0 gives 0 > 0, so it is not turned; i =
        // 1 to 4 give 1 to 4 and are turned; i = 5 gives 4 again. Four of every five turn.
        const bool turned = (i + 1) * turnedPercent / 100 > turnedSoFar;
        turnedSoFar += turned ? 1 : 0;
        fixtures::ExifFields fields;
        fields.make = QStringLiteral("Canon");
        fields.model = QStringLiteral("EOS R6");
        fields.dateTimeOriginal = start.addSecs(7LL * i).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        fields.orientation = turned ? 6 : 1;
        fixtures::writeExif(path, fields);
    }
    QFile::remove(picture);
}

ImportLoad::ImportLoad(int count, int megapixels) : count_(count) {
    // With no photos no thread starts, so running_ stays false, waitForFullSizePhase gives false
    // and there is nothing to join.
    if (count <= 0) {
        return;
    }
    const QSize frame = cameraFrameSize(megapixels);
    std::printf("writing %d turned %d × %d JPEGs to import…\n", count, frame.width(), frame.height());
    std::fflush(stdout);
    const QString first = folder_.filePath(QStringLiteral("IMG_0000.jpg"));
    fixtures::writeJPEG(first, fixtures::makePhotoLikePattern(frame.width(), frame.height()), 6, 92);
    for (int i = 1; i < count; ++i) {
        const QString path = folder_.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        QFile::copy(first, path);
        // Every file differs in content, as a camera's do: the catalog recognises files by content.
        QFile file(path);
        if (file.open(QIODevice::Append)) {
            file.write(QByteArray::number(i));
        }
    }
    running_ = true;
    import_ = std::thread([this] {
        // The thread opens its own CatalogStore on the bench database and its own ImportService.
        // The hook reports whether the shared preview cache has visible decodes pending.
        auto catalog = std::make_shared<CatalogStore>(applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName);
        ImportService service(QStringLiteral("engine metadata, native JPEG"), std::make_shared<MetadataEngineBridge>(),
                              std::make_shared<NativeExportService>());
        PreviewCacheService& cache = PreviewCacheService::shared();
        service.setScreenWorkPending([&cache] { return cache.pendingVisibleDecodes() > 0; });
        QElapsedTimer phase;
        service.importFolder(folder_.path(), 1, 10, [&](const QList<LibraryAsset>& assets, ImportBatchPhase reported) {
            // Placeholder batches hand back what the catalog stored; other phases are upserted and
            // returned unchanged.
            if (reported == ImportBatchPhase::placeholder) {
                return std::optional<QList<LibraryAsset>>(catalog->upsertAssetsReturningStored(assets));
            }
            catalog->upsertAssets(assets);
            // Preview counts add up across batches; reaching count_ starts the phase timer.
            if (reported == ImportBatchPhase::previews && (previewsWritten_ += int(assets.size())) >= count_) {
                phase.start();
            }
            return std::optional<QList<LibraryAsset>>(assets);
        });
        // Stored before running_ clears, so a caller that sees the import ended reads the final
        // figure; it stays 0 if the previews never all arrived.
        phaseSeconds_ = phase.isValid() ? double(phase.nsecsElapsed()) / 1e9 : 0.0;
        running_ = false;
    });
}

ImportLoad::~ImportLoad() {
    // The thread's lambda captures this, so it must finish before folder_ and the atomics are
    // destroyed.
    if (import_.joinable()) {
        import_.join();
    }
}

bool ImportLoad::waitForFullSizePhase(int limitMs) {
    // running_ is read again after the wait, so an import that wrote every preview but ended
    // before this check also gives false.
    spinUntil([this] { return previewsWritten_.load() >= count_ || !running_.load(); }, limitMs, 20);
    return previewsWritten_.load() >= count_ && running_.load();
}

} // namespace tavrin::bench
