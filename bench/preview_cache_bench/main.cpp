// preview_cache_bench [--steps N]
//
// Decode time of a 1024-pixel preview and of a 256-pixel thumbnail from their cache files
// (p50 and p95), and a simulated arrow-key run over 500 assets at 10 steps per second with
// warm-up, counting the preview requests answered from memory. Works in a temporary data home.
#include "BenchMetrics.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "import/PreviewCacheService.h"
#include "rendering/NativeExportService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavrin;

namespace {

void decodeTimes(const char* name, const QString& path) {
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        PreviewCacheService::decodeImageFile(path);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    bench::metric((std::string(name) + "_decode_p50").c_str(), times[times.size() / 2], "ms");
    bench::metric((std::string(name) + "_decode_p95").c_str(), times[times.size() * 95 / 100], "ms");
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    int steps = 500;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--steps")) {
            steps = std::max(1, args[i + 1].toInt());
        }
    }

    // Cache files made the way the import makes them.
    const QString source = home.filePath(QStringLiteral("source.jpg"));
    fixtures::writeJPEG(source, fixtures::makePhotoLikePattern(3000, 2000), 0, 92);
    const NativeExportService exporter;
    const QString preview = home.filePath(QStringLiteral("preview.jpg"));
    const QString thumbnail = home.filePath(QStringLiteral("thumbnail.jpg"));
    exporter.exportResizedJPEG(source, preview, 1024, 0.9);
    exporter.exportResizedJPEG(source, thumbnail, 256, 0.9);
    decodeTimes("preview", preview);
    decodeTimes("thumbnail", thumbnail);

    // 500 assets, each with its own preview and full-definition file.
    PreviewCacheService& service = PreviewCacheService::shared();
    QList<LibraryAsset> assets;
    const int assetCount = 500;
    for (int i = 0; i < assetCount; ++i) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.capturedAt = QDateTime(QDate(2026, 1, 1 + i % 28), QTime(10, 0));
        asset.previewPath = previewFilePath(asset);
        QFile::copy(preview, *asset.previewPath);
        QFile::copy(source, fullDefinitionFilePath(asset));
        assets << asset;
    }
    int hits = 0;
    const int run = std::min(steps, assetCount);
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; step < run; ++step) {
        if (service.requestDecodedImage(assets[step], ImageKind::preview, {})) {
            ++hits;
        }
        const qint64 revision = step + 1;
        const QUuid id = assets[step].id;
        BackgroundWorker::shared().submit([&service, &assets, id, revision] {
            service.warmUpPreviews(assets, id, PreviewSelectionIntent::forward, revision);
        });
        // 10 steps per second, with the main loop running meanwhile.
        while (clock.elapsed() < (step + 1) * 100) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
    }
    std::printf("%d arrow-key steps, %d preview requests answered from memory\n", run, hits);
    bench::metric("arrow_key_memory_hit_rate", 100.0 * hits / run, "%");
    BackgroundWorker::shared().queue().waitForDone();
    return 0;
}
