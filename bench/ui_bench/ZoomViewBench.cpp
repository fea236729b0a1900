// Case "zoom": the full-definition zoom view over 24, 45 and 61 megapixel images
// (--sizes 24,45,61; --view 1600x1000; --pan-steps 120).
//
// For each size: the decode of the full-definition cache file, the switch to full definition
// (decode plus the first painted frame at the fitted scale), the pyramid build in the
// background, the first 1:1 frame, pan frames at 1:1 and at half zoom, and memory.
#include "BenchMetrics.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "import/PreviewCacheService.h"
#include "UiBench.h"
#include "viewer/FullDefinitionZoomView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLinearGradient>
#include <QTimer>
#include <cstdio>

namespace tavrin::bench {
namespace {

struct Megapixels {
    int label;
    int width;
    int height;
};

constexpr Megapixels kSizes[] = {{24, 6000, 4000}, {45, 8256, 5504}, {61, 9504, 6336}};

double paintOnce(FullDefinitionZoomView& view) {
    QElapsedTimer timer;
    timer.start();
    view.viewport()->repaint();
    return msSince(timer);
}

struct Frames {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Frames of a pan across the image: each step moves diagonally, turning at the edges; pending
// events run between frames, as they do between the input events of a real pan.
Frames panFrames(FullDefinitionZoomView& view, int steps) {
    Frames frames;
    QPointF step(23, 13);
    for (int i = 0; i < steps; ++i) {
        const QPointF before = view.scrollOrigin();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMilliseconds();
        view.panBy(step);
        view.viewport()->repaint();
        frames.wall.push_back(msSince(timer));
        frames.cpu.push_back(threadCpuMilliseconds() - cpuStart);
        // The idle time between two input events of a real pan, where the view prepares tiles.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 4);
        const QPointF after = view.scrollOrigin();
        if (after.x() == before.x()) {
            step.setX(-step.x());
        }
        if (after.y() == before.y()) {
            step.setY(-step.y());
        }
    }
    return frames;
}

void runZoom(const QStringList& arguments) {
    const QStringList sizeList = optionValue(arguments, QStringLiteral("--sizes"), QStringLiteral("24,45,61")).split(',');
    const QStringList viewText = optionValue(arguments, QStringLiteral("--view"), QStringLiteral("1600x1000")).split('x');
    const QSize viewSize(viewText.value(0).toInt(), viewText.value(1).toInt());
    const int panSteps = std::max(10, optionValue(arguments, QStringLiteral("--pan-steps"), QStringLiteral("120")).toInt());

    PreviewCacheService& cache = PreviewCacheService::shared();
    for (const Megapixels& mp : kSizes) {
        if (!sizeList.contains(QString::number(mp.label))) {
            continue;
        }
        std::string suffix = std::to_string(mp.label);
        suffix.insert(0, 1, '_');
        suffix.append("mp");
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.fileName = QStringLiteral("bench.jpg");
        const QString path = fullDefinitionFilePath(asset);
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            std::printf("writing a %d × %d full-definition file…\n", mp.width, mp.height);
            std::fflush(stdout);
            fixtures::writeJPEG(path, fixtures::makePhotoLikePattern(mp.width, mp.height), 0, 90);
        }
        const double rssBefore = residentMegabytes();

        FullDefinitionZoomView view;
        QLinearGradient ground(0, 0, 1, 1);
        ground.setCoordinateMode(QGradient::ObjectBoundingMode);
        ground.setColorAt(0, QColor::fromRgbF(0.11f, 0.12f, 0.14f));
        ground.setColorAt(1, QColor::fromRgbF(0.05f, 0.06f, 0.08f));
        view.setBackgroundBrush(ground);
        view.resize(viewSize);
        view.show();
        QCoreApplication::processEvents();

        // The switch: decode on the worker, then the first frame at the fitted scale.
        std::optional<DecodedImage> decoded;
        double decodeMs = 0;
        QElapsedTimer switchTimer;
        switchTimer.start();
        cache.requestDecodedImage(asset, ImageKind::fullDefinition, [&](WorkResult<DecodedImage> result) {
            decodeMs = msSince(switchTimer);
            if (result.isSuccess()) {
                decoded = result.value();
            }
        });
        spinUntil([&] { return decoded.has_value() || decodeMs > 0; }, 30000, 5);
        if (!decoded) {
            std::printf("decode failed\n");
            continue;
        }
        const double fit = std::min(double(viewSize.width()) / mp.width, double(viewSize.height()) / mp.height);
        FullDefinitionZoomView::Inputs inputs;
        inputs.assetID = asset.id;
        inputs.image = decoded->image;
        inputs.imageSize = QSizeF(mp.width, mp.height);
        inputs.displayScale = fit;
        inputs.minimumZoomScale = fit;
        QElapsedTimer pyramidTimer;
        pyramidTimer.start();
        view.setInputs(inputs);
        view.viewport()->repaint();
        const double switchMs = msSince(switchTimer);
        spinUntil([&] { return view.isPyramidReady(); }, 30000, 5);
        const double pyramidMs = msSince(pyramidTimer);
        const double fitPaintMs = paintOnce(view);

        // 1:1 at the image's centre.
        inputs.displayScale = 1.0;
        inputs.requestedViewport = FullDefinitionViewport{asset.id, QRectF(0.45, 0.45, 0.1, 0.1)};
        QElapsedTimer firstTimer;
        firstTimer.start();
        view.setInputs(inputs);
        view.viewport()->repaint();
        const double firstOneToOneMs = msSince(firstTimer);
        const Frames pan = panFrames(view, panSteps);

        inputs.displayScale = fit + 0.5 * (1 - fit);
        view.setInputs(inputs);
        view.viewport()->repaint();
        const qint64 tilesBefore = view.tileCache().tilesRendered();
        const Frames halfPan = panFrames(view, panSteps);
        const qint64 halfPanTiles = view.tileCache().tilesRendered() - tilesBefore;

        metric("full_definition_decode" + suffix, decodeMs, "ms", 1);
        metric("switch_to_full_definition" + suffix, switchMs, "ms", 1);
        metric("pyramid_build" + suffix, pyramidMs, "ms", 1);
        metric("fit_paint" + suffix, fitPaintMs, "ms", 2);
        metric("first_one_to_one_paint" + suffix, firstOneToOneMs, "ms", 2);
        metric("pan_frame_one_to_one_p50" + suffix, percentile(pan.wall, 50), "ms", 2);
        metric("pan_frame_one_to_one_p95" + suffix, percentile(pan.wall, 95), "ms", 2);
        metric("pan_frame_one_to_one_max" + suffix, percentile(pan.wall, 100), "ms", 2);
        metric("pan_frame_one_to_one_cpu_p95" + suffix, percentile(pan.cpu, 95), "ms", 2);
        metric("pan_frame_half_zoom_p50" + suffix, percentile(halfPan.wall, 50), "ms", 2);
        metric("pan_frame_half_zoom_p95" + suffix, percentile(halfPan.wall, 95), "ms", 2);
        metric("pan_frame_half_zoom_cpu_p95" + suffix, percentile(halfPan.cpu, 95), "ms", 2);
        metric("pan_half_zoom_tiles_resampled" + suffix, double(halfPanTiles), "tiles", 0);
        metric("pyramid_memory" + suffix, double(view.pyramidBytes()) / (1024.0 * 1024.0), "MB", 1);
        metric("view_memory_growth" + suffix, residentMegabytes() - rssBefore, "MB", 1);
        cache.evictCachedImages(asset);
        QFile::remove(path);
    }
    metric("peak_resident_memory", peakResidentMegabytes(), "MB", 1);
}

const UiBenchCase zoomCase("zoom", "full-definition zoom view: switch, pyramid, 1:1 paint, pan frames (--sizes 24,45,61)",
                           runZoom);

} // namespace
} // namespace tavrin::bench
