// develop_canvas_bench [--side-megapixels MP] [--steps N] [--editing-only 1]
//
// The develop canvas on the offscreen platform, rendering through the render service:
//   canvas_<size>_cold_ms: the first image of the photo on the canvas (decode included).
//   canvas_<size>_step_p50_ms / _p95_ms: one exposure step to its image on the canvas, warm,
//     over N steps (8 by default), each waiting for the previous image.
//   canvas_<size>_burst_renders / _burst_renders_after_last / _burst_last_step_to_image_ms: 120
//     steps 16 ms apart; renders started, renders started after the last step, and the time from
//     the last step to its image.
//   canvas_<size>_drag_<field>_frames_per_second / _drag_<field>_release_to_full_ms: a slider
//     held down and moved every 16 ms for 2 s (exposure, then temperature): frames shown per
//     second during the drag (rendered at the canvas's displayed size), then the time from the
//     release to the full render of the last value on the canvas. The _unannounced_exposure
//     figures make the same moves without announcing the drag (full renders only).
//   canvas_<size>_paint_fit_ms / _paint_1to1_ms: one repaint of the canvas at fit and at 1:1.
//   canvas_<size>_every_adjustment_drag_<field>_frames_per_second / _release_to_final_ms /
//     _release_to_full_ms / _release_to_saved_ms / _frames_out_of_order: every adjustment set
//     and the edits saved as in the application (catalog row, the cache files regenerated): a
//     slider held down and moved every 16 ms for 2 s (exposure, then temperature); pictures
//     painted per second; from the release to the first picture of the last value painted on
//     the canvas (at any size), to its full render painted with no earlier picture fading over
//     it, and to "Develop adjustments saved"; and how many pictures showed an older value than
//     one painted before them (0 is right).
//   dcraw_emu_dng_full_decode_ms / canvas_dng_cold_vs_dcraw_emu: LibRaw's dcraw_emu decoding the
//     same DNG at full size into a TIFF, and the canvas's cold figure as a multiple of it; left out
//     when dcraw_emu (libraw-bin) is not installed.
// <size> is "1024px" (a 1024 × 683 JPEG) and "dng" (a generated DNG of MP megapixels, 24 by
// default). --editing-only 1 measures the every-adjustment drags alone. Works in a temporary data
// home.
#include "BenchAdjustments.h"
#include "BenchEventLoop.h"
#include "BenchMetrics.h"
#include "CanvasWindow.h"
#include "catalog/CatalogStore.h"
#include "core/Identifiers.h"
#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/DevelopCanvasView.h"
#include "fixtures/ImageFixtures.h"
#include "import/DerivedImageRegenerator.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/NativeExportService.h"
#include "viewer/FullDefinitionZoomView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace tavrin;

namespace {

void canvasSpinUntil(const std::function<bool()>& done) { bench::spinUntil(done, 1); }

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1);
    return values[index];
}

// The cold figure.
double measure(const QString& name, const LibraryAsset& asset, DevelopStore& store, DevelopRenderService& service,
             int steps) {
    QElapsedTimer clock;
    clock.start();
    bench::CanvasWindow window(store, service, asset);
    DevelopRenderSession& session = window.session();
    DevelopCanvasView& view = window.view();
    auto shownCurrent = [&] {
        const auto& shown = session.shownRequest();
        return shown && shown->adjustments == store.developAdjustments() && !session.isPreviewRendering();
    };
    const std::string prefix = "canvas_" + name.toStdString() + "_";
    canvasSpinUntil(shownCurrent);
    const double cold = double(clock.elapsed());
    bench::metric(prefix + "cold_ms", cold, "ms", 1);

    std::vector<double> times;
    for (int i = 1; i <= steps; ++i) {
        clock.restart();
        store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 0.05 * i);
        canvasSpinUntil(shownCurrent);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    bench::metric(prefix + "step_p50_ms", percentile(times, 0.5), "ms", 1);
    bench::metric(prefix + "step_p95_ms", percentile(times, 0.95), "ms", 1);

    const int before = session.submittedRenderCount();
    int step = 0;
    QElapsedTimer burst;
    burst.start();
    while (step < 120) {
        if (burst.elapsed() >= 16 * step) {
            ++step;
            store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1 + 0.01 * step);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    const int atLastStep = session.submittedRenderCount();
    clock.restart();
    canvasSpinUntil(shownCurrent);
    bench::metric(prefix + "burst_last_step_to_image_ms", double(clock.elapsed()), "ms", 1);
    bench::metric(prefix + "burst_renders", double(session.submittedRenderCount() - before), "renders", 0);
    bench::metric(prefix + "burst_renders_after_last", double(session.submittedRenderCount() - atLastStep),
                  "renders", 0);

    const auto drag = [&](DevelopAdjustmentField field, double start, double step, const std::string& name,
                          bool held) {
        store.setAdjustmentValue(field, start);
        canvasSpinUntil(shownCurrent);
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&session, &DevelopRenderSession::renderedImageChanged, [&] { ++frames; });
        if (held) {
            store.beginAdjustmentDrag();
        }
        QElapsedTimer holding;
        holding.start();
        int moves = 0;
        while (holding.elapsed() < 2000) {
            if (holding.elapsed() >= 16 * moves) {
                ++moves;
                store.setAdjustmentValue(field, start + step * moves);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        const double seconds = double(holding.elapsed()) / 1000;
        QObject::disconnect(counting);
        bench::metric(prefix + "drag_" + name + "_frames_per_second", frames / seconds, "fps", 1);
        QElapsedTimer release;
        release.start();
        if (held) {
            store.endAdjustmentDrag();
        }
        canvasSpinUntil([&] { return shownCurrent() && session.shownRequest()->maximumSize.isEmpty(); });
        bench::metric(prefix + "drag_" + name + "_release_to_full_ms", double(release.elapsed()), "ms", 1);
    };
    // The same moves without the drag announced: every frame a full render, as before frames
    // were reduced.
    drag(DevelopAdjustmentField::exposureEV, 0, 0.01, "unannounced_exposure", false);
    drag(DevelopAdjustmentField::exposureEV, 0, 0.01, "exposure", true);
    drag(DevelopAdjustmentField::temperatureOffsetK, 0, 10, "temperature", true);
    store.resetAdjustmentValue(DevelopAdjustmentField::temperatureOffsetK, 0);
    canvasSpinUntil(shownCurrent);

    for (const double ratio : {0.0, 1.0}) {
        store.setDevelopZoomRatio(ratio);
        canvasSpinUntil([&] { return view.zoomView().isPyramidReady(); });
        QCoreApplication::processEvents();
        QElapsedTimer paint;
        paint.start();
        const int repeats = 10;
        for (int i = 0; i < repeats; ++i) {
            view.zoomView().viewport()->repaint();
        }
        bench::metric(prefix + (ratio == 0 ? "paint_fit_ms" : "paint_1to1_ms"),
                      double(paint.nsecsElapsed()) / 1e6 / repeats, "ms", 2);
    }
    store.setDevelopZoomRatio(0);
    return cold;
}

// Every adjustment set on the photo, with the edits saved and regenerated as Develop does: the
// drag of one slider, then its release (see the figures above). Runnable pinned to two cores
// (taskset -c 0,1) for the figures the photographer meets on a small machine.
void measureEditingDrags(const QString& name, const LibraryAsset& asset, const DevelopServices& services,
                         DevelopRenderService& service) {
    services.catalogStore->upsertAssets({asset});
    DevelopStore store(services);
    std::optional<QUuid> selection = asset.id;
    int saves = 0;
    store.setSelectedAssetIDProvider([&selection] { return selection; });
    store.setStatusMessageSink([&saves](const QString& text) {
        if (text == QStringLiteral("Develop adjustments saved")) {
            ++saves;
        } else {
            std::printf("status: %s\n", qPrintable(text));
        }
    });
    QFuture<void> loaded = store.loadAdjustments(asset.id);
    canvasSpinUntil([&] { return loaded.isFinished(); });

    bench::CanvasWindow window(store, service, asset);
    auto settled = [&](int savesBefore) { return window.showsFullPicture() && saves > savesBefore; };

    const DevelopAdjustments every = bench::everyAdjustment(0, 0);
    int savesBefore = saves;
    for (const DevelopAdjustmentField field : kAllDevelopAdjustmentFields) {
        store.setAdjustmentValue(field, every.value(field));
    }
    store.beginCropEditing(asset.id, 1.5);
    store.updateCropDraft(every.cropRect);
    store.commitCropEditing();
    canvasSpinUntil([&] { return settled(savesBefore); });

    const std::string prefix = "canvas_" + name.toStdString() + "_every_adjustment_drag_";
    const auto drag = [&](DevelopAdjustmentField field, double step, const std::string& fieldName) {
        savesBefore = saves;
        const bench::CanvasWindow::Drag result = window.drag(field, step, std::chrono::seconds(2));
        QElapsedTimer clock;
        clock.start();
        canvasSpinUntil([&] { return settled(savesBefore); });
        bench::metric(prefix + fieldName + "_frames_per_second", result.framesPerSecond, "fps", 1);
        bench::metric(prefix + fieldName + "_release_to_final_ms", result.releaseToFirstMs, "ms", 1);
        bench::metric(prefix + fieldName + "_release_to_full_ms", result.releaseToFullMs, "ms", 1);
        bench::metric(prefix + fieldName + "_release_to_saved_ms", result.releaseToFullMs + double(clock.elapsed()),
                      "ms", 1);
        bench::metric(prefix + fieldName + "_frames_out_of_order", double(result.framesOutOfOrder), "frames", 0);
    };
    drag(DevelopAdjustmentField::exposureEV, 0.01, "exposure");
    drag(DevelopAdjustmentField::temperatureOffsetK, 10, "temperature");
    // The files still being written go into the temporary data home, not after it.
    store.finishEditsWithin(std::chrono::seconds(30));
}

// dcraw_emu's full-size decode of `path` into a TIFF beside it, in ms; none when the tool is
// missing or fails.
std::optional<double> dcrawEmuFullDecode(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    if (tool.isEmpty()) {
        std::printf("dcraw_emu not found (package libraw-bin): no comparison for the cold figure\n");
        return std::nullopt;
    }
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    // Camera white balance, 8-bit TIFF, default (AHD) interpolation: a full decode as the canvas's.
    process.start(tool, {QStringLiteral("-w"), QStringLiteral("-T"), QStringLiteral("-Z"), path + QStringLiteral(".tiff"),
                         path});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("dcraw_emu failed: %s\n", process.readAllStandardError().constData());
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    double megapixels = 24;
    int steps = 8;
    bool editingOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--side-megapixels")) {
            megapixels = std::max(0.1, args[i + 1].toDouble());
        } else if (args[i] == QLatin1String("--steps")) {
            steps = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--editing-only")) {
            editingOnly = args[i + 1].toInt() != 0;
        }
    }

    BackgroundWorker& worker = BackgroundWorker::shared();
    DevelopServices services;
    services.catalogStore = std::make_shared<CatalogStore>(home.filePath(QStringLiteral("tavrin.sqlite3")));
    services.derivedImageRegenerator =
        std::make_shared<DerivedImageRegenerator>(std::make_shared<NativeExportService>(), nullptr, &worker);
    services.backgroundTaskPool = &worker;
    DevelopStore store(services);
    DevelopRenderService service(worker);

    const QString folder = home.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    LibraryAsset small;
    small.id = makeUuid();
    small.filePath = folder + QStringLiteral("/small.jpg");
    fixtures::writeJPEG(small.filePath, fixtures::makePhotoLikePattern(1024, 683));
    if (!editingOnly) {
        measure(QStringLiteral("1024px"), small, store, service, steps);
    }
    measureEditingDrags(QStringLiteral("1024px"), small, services, service);

    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 1.5)));
    const int height = int(std::lround(width / 1.5));
    std::printf("Generating a %d × %d DNG...\n", width, height);
    std::fflush(stdout);
    LibraryAsset large;
    large.id = makeUuid();
    large.filePath = folder + QStringLiteral("/large.dng");
    fixtures::writeDNG(large.filePath, fixtures::makePhotoLikePattern(width, height), fixtures::DNGKind::bayerRGGB);
    if (editingOnly) {
        measureEditingDrags(QStringLiteral("dng"), large, services, service);
        return 0;
    }
    const std::optional<double> dcraw = dcrawEmuFullDecode(large.filePath);
    store.resetAdjustmentValue(DevelopAdjustmentField::exposureEV, 0);
    const double cold = measure(QStringLiteral("dng"), large, store, service, steps);
    measureEditingDrags(QStringLiteral("dng"), large, services, service);
    if (dcraw) {
        bench::metric("dcraw_emu_dng_full_decode_ms", *dcraw, "ms", 1);
        bench::metric("canvas_dng_cold_vs_dcraw_emu", cold / *dcraw, "x", 2);
    }
    return 0;
}
