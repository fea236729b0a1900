// develop_bench [--side-megapixels MP] [--photos N] [--runs N]
//
// On a generated DNG of MP megapixels (24 by default), through the one render service that the
// canvas and the regeneration share, as in the application:
//   render_warm_every_adjustment_ms: a full render with every adjustment set, the decode kept.
//   render_exposure_release_ms: the full render after an exposure change (a slider released),
//     the other adjustments at their defaults.
//   render_temperature_release_ms: the same after a temperature change; the kept decode takes
//     the new white balance, the file is not decoded again.
//   drag_frame_exposure_ms / drag_frame_temperature_ms: one frame at the canvas's displayed size
//     (1200 × 800) while the slider moves; drag_frames_per_second_*: 1000 / those.
//   regeneration_after_edit_ms: the three cache files of an edit of the photo the canvas shows.
// Medians of N runs (5 by default).
//
//   slider_last_step_to_saved_ms: on a generated DNG of MP megapixels (24 by default), 120 steps
//     of the exposure slider 16 ms apart; the time from the last step until "Develop adjustments
//     saved" is posted, which includes the 60 ms quiet time, the catalog write and the
//     regeneration of the full-definition, preview and thumbnail files.
//   regeneration_alone_ms: one regeneration of the same photo's three files called directly, for
//     comparison.
//
// As the window shows them, on a 1200 × 800 canvas (offscreen) over the develop store, the edits
// saved and their files regenerated as in the application; a picture counts once it is painted
// and no earlier one fades over it:
//   window_default_drag_<field>_frames_per_second / _release_to_full_ms: the adjustments at their
//     defaults, a slider held and moved every 16 ms for 2 s (exposure, then temperature); the
//     pictures painted per second during the drag, and the time from the release to the full
//     render of the last value.
//   window_every_adjustment_drag_<field>_frames_per_second / _release_to_first_ms /
//     _release_to_full_ms: the same with every adjustment away from its default and the picture
//     straightened by 1.5°; _release_to_first_ms until the first picture of the last value.
//   window_profile_apply_to_first_change_ms / window_profile_apply_to_canvas_ms: a style profile
//     applied to the photo on the canvas; from the call to the first other picture painted, and
//     to the full render of the profile's adjustments.
//   profile_seconds_per_photo: a style profile applied to N such photos (3 by default; 20 for the
//     full figure), from the call until the end text, divided by N.
//   cores: the cores the process may run on (run it pinned: taskset -c A,B).
// Works in a temporary data home.
#include "BenchAdjustments.h"
#include "BenchEventLoop.h"
#include "BenchMetrics.h"
#include "CanvasWindow.h"
#include "catalog/CatalogStore.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "develop/DevelopStore.h"
#include "fixtures/ImageFixtures.h"
#include "import/DerivedImageRegenerator.h"
#include "import/PreviewCacheService.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/NativeExportService.h"
#include "rendering/kernels/ParallelRows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tavrin;

namespace {

void spinUntil(const std::function<bool()>& done) { bench::spinUntil(done, 2); }

LibraryAsset makeDNGAsset(CatalogStore& catalog, const QString& folder, int index, const QImage& base) {
    LibraryAsset asset;
    asset.id = makeUuid();
    asset.filePath = QStringLiteral("%1/IMG_%2.dng").arg(folder).arg(index, 4, 10, QLatin1Char('0'));
    asset.fileName = QFileInfo(asset.filePath).fileName();
    asset.fileFormat = QStringLiteral("DNG");
    asset.capturedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(index);
    // Every file its own content, as the catalog knows files by content too.
    QImage picture = base;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            picture.setPixel(16 * index + x, y, qRgb((index * 37 + x) % 256, (index * 11 + y) % 256, 255 - index % 256));
        }
    }
    fixtures::writeDNG(asset.filePath, picture, fixtures::DNGKind::bayerRGGB);
    asset.width = picture.width();
    asset.height = picture.height();
    asset.thumbnailPath = thumbnailFilePath(asset);
    asset.previewPath = previewFilePath(asset);
    return catalog.upsertAssetsReturningStored({asset}).value(0, asset);
}

// The median of `runs` timings of `step`, in milliseconds.
double medianMs(int runs, const std::function<void()>& step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

DevelopAdjustments everyAdjustment() { return bench::everyAdjustment(300, 5); }

// Sets the store's adjustments to `target` field by field, as the panel would, the crop through
// the crop editor.
void showAdjustments(DevelopStore& store, const DevelopAdjustments& target, const QUuid& assetID) {
    for (const DevelopAdjustmentField field : kAllDevelopAdjustmentFields) {
        store.resetAdjustmentValue(field, target.value(field));
    }
    if (!(store.developAdjustments().cropRect == target.cropRect)) {
        store.beginCropEditing(assetID, 1.5);
        store.updateCropDraft(target.cropRect);
        store.commitCropEditing();
    }
}

// The drags of the window on the photo on screen: exposure, then temperature.
void measureWindowDrags(bench::CanvasWindow& window, const std::string& prefix, bool firstPicture) {
    struct Slider {
        DevelopAdjustmentField field;
        double step;
        const char* name;
    };
    for (const Slider& slider : {Slider{DevelopAdjustmentField::exposureEV, 0.01, "exposure"},
                                 Slider{DevelopAdjustmentField::temperatureOffsetK, 10, "temperature"}}) {
        const bench::CanvasWindow::Drag drag = window.drag(slider.field, slider.step, std::chrono::seconds(2));
        const std::string name = prefix + slider.name;
        bench::metric(name + "_frames_per_second", drag.framesPerSecond, "fps", 1);
        if (firstPicture) {
            bench::metric(name + "_release_to_first_ms", drag.releaseToFirstMs, "ms", 1);
        }
        bench::metric(name + "_release_to_full_ms", drag.releaseToFullMs, "ms", 1);
        if (drag.framesOutOfOrder > 0) {
            bench::metric(name + "_frames_out_of_order", double(drag.framesOutOfOrder), "frames", 0);
        }
    }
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
    int photos = 3;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--side-megapixels")) {
            megapixels = std::max(0.1, args[i + 1].toDouble());
        } else if (args[i] == QLatin1String("--photos")) {
            photos = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        }
    }
    const int width = int(std::lround(std::sqrt(megapixels * 1e6 * 1.5)));
    const int height = int(std::lround(width / 1.5));
    bench::metric("cores", double(resolvePassThreads(kAllPassThreads)), "cores", 0);

    BackgroundWorker& worker = BackgroundWorker::shared();
    PreviewCacheService& previewCache = PreviewCacheService::shared();
    DevelopServices services;
    services.catalogStore = std::make_shared<CatalogStore>(home.filePath(QStringLiteral("tavrin.sqlite3")));
    auto renderService = std::make_shared<DevelopRenderService>(worker);
    services.derivedImageRegenerator =
        std::make_shared<DerivedImageRegenerator>(std::make_shared<NativeExportService>(), renderService, &worker);
    services.previewCache = &previewCache;
    services.backgroundTaskPool = &worker;

    const QString folder = home.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    std::printf("Generating %d × %d DNG files...\n", width, height);
    std::fflush(stdout);
    const QImage base = fixtures::makePhotoLikePattern(width, height);
    const LibraryAsset edited = makeDNGAsset(*services.catalogStore, folder, 0, base);

    // The regeneration alone, for comparison with the figure below: cold, nothing decoded yet.
    QElapsedTimer direct;
    direct.start();
    services.derivedImageRegenerator->rerenderDevelopedAssetNow(edited, DevelopAdjustments());
    bench::metric("regeneration_alone_ms", double(direct.elapsed()), "ms", 1);

    // The renders of the canvas, on the decode the regeneration left.
    // Each render a little brighter than the one before: the same render asked for again is the
    // kept one.
    DevelopAdjustments every = everyAdjustment();
    renderService->renderImage(edited, every, false, false);
    bench::metric("render_warm_every_adjustment_ms", medianMs(runs, [&] {
                      every.exposureEV += 0.01;
                      renderService->renderImage(edited, every, false, false);
                  }), "ms", 1);
    // A photo edited with its exposure and sharpening, as most are.
    DevelopAdjustments exposure = DevelopAdjustments::defaults();
    bench::metric("render_exposure_release_ms", medianMs(runs, [&] {
                      exposure.exposureEV += 0.05;
                      renderService->renderImage(edited, exposure, false, false);
                  }), "ms", 1);
    DevelopAdjustments temperature = DevelopAdjustments::defaults();
    bench::metric("render_temperature_release_ms", medianMs(runs, [&] {
                      temperature.temperatureOffsetK += 50;
                      renderService->renderImage(edited, temperature, false, false);
                  }), "ms", 1);
    const QSize canvas(1200, 800);
    DevelopAdjustments dragged = every;
    const double exposureFrame = medianMs(runs * 2, [&] {
        dragged.exposureEV += 0.01;
        renderService->renderImage(edited, dragged, false, false, canvas);
    });
    bench::metric("drag_frame_exposure_ms", exposureFrame, "ms", 1);
    bench::metric("drag_frames_per_second_exposure", 1000.0 / exposureFrame, "fps", 1);
    const double temperatureFrame = medianMs(runs * 2, [&] {
        dragged.temperatureOffsetK += 10;
        renderService->renderImage(edited, dragged, false, false, canvas);
    });
    bench::metric("drag_frame_temperature_ms", temperatureFrame, "ms", 1);
    bench::metric("drag_frames_per_second_temperature", 1000.0 / temperatureFrame, "fps", 1);
    std::vector<double> regenerations;
    for (int i = 0; i < runs; ++i) {
        exposure.exposureEV += 0.05;
        renderService->renderImage(edited, exposure, false, false); // the canvas shows the edit
        regenerations.push_back(medianMs(1, [&] { services.derivedImageRegenerator->rerenderDevelopedAssetNow(edited, exposure); }));
    }
    std::sort(regenerations.begin(), regenerations.end());
    bench::metric("regeneration_after_edit_ms", regenerations[regenerations.size() / 2], "ms", 1);

    DevelopStore store(services);
    std::optional<QUuid> selection = edited.id;
    QElapsedTimer clock;
    qint64 savedAt = -1;
    QString lastText;
    store.setSelectedAssetIDProvider([&] { return selection; });
    store.setStatusMessageSink([&](const QString& text) {
        lastText = text;
        if (text == QLatin1String("Develop adjustments saved")) {
            savedAt = clock.elapsed();
        }
    });
    const QFuture<void> load = store.selectedAssetDidChange(edited.id);
    spinUntil([&] { return load.isFinished(); });

    // 120 slider steps, 16 ms apart.
    int step = 0;
    qint64 lastStepAt = 0;
    QTimer slider;
    slider.setInterval(16);
    clock.start();
    QObject::connect(&slider, &QTimer::timeout, &slider, [&] {
        ++step;
        store.setAdjustmentValue(DevelopAdjustmentField::exposureEV, 0.01 * step);
        if (step == 120) {
            lastStepAt = clock.elapsed();
            slider.stop();
        }
    });
    slider.start();
    spinUntil([&] { return savedAt >= 0 || (step >= 120 && lastText != QLatin1String("Develop adjustments saved") &&
                                            !lastText.isEmpty()); });
    if (savedAt < 0) {
        std::printf("The save failed: %s\n", qPrintable(lastText));
        return 1;
    }
    bench::metric("slider_last_step_to_saved_ms", double(savedAt - lastStepAt), "ms", 1);

    LearnProfile profile;
    profile.id = makeUuid();
    profile.name = QStringLiteral("Bench");
    LearnTrainedModelArtifact artifact;
    artifact.profileID = profile.id;
    artifact.profileName = profile.name;
    artifact.trainedExampleCount = 1;
    artifact.averageAdjustmentEstimate.exposure = 0.2;
    artifact.averageAdjustmentEstimate.contrast = 0.1;
    store.setTrainedModelArtifactProvider([&](const QUuid&) { return std::optional(artifact); });

    {
        // The photo on a canvas, as Develop shows it.
        bench::CanvasWindow window(store, *renderService, edited);
        // Each figure starts from a canvas at rest: its picture shown, the edit saved.
        const auto settled = [&] {
            bench::spinUntil([&] { return window.showsFullPicture() && !store.hasUnfinishedEdits(); }, 2);
        };
        showAdjustments(store, DevelopAdjustments::defaults(), edited.id);
        settled();
        measureWindowDrags(window, "window_default_drag_", false);
        settled();

        DevelopAdjustments every = bench::everyAdjustment(0, 0);
        every.angleDegrees = 1.5;
        every.cropRect = DevelopCropRect{};
        showAdjustments(store, every, edited.id);
        settled();
        measureWindowDrags(window, "window_every_adjustment_drag_", true);
        settled();

        // A style profile applied to the photo on screen: the new picture, not an intermediate
        // one without the edit, is what the photographer waits for.
        const DevelopAdjustments before = store.developAdjustments();
        QElapsedTimer applied;
        applied.start();
        std::optional<double> firstChange;
        const QMetaObject::Connection changes =
            QObject::connect(&window.session(), &DevelopRenderSession::renderedImageChanged, [&] {
                if (!firstChange) {
                    firstChange = double(applied.nsecsElapsed()) / 1e6;
                }
            });
        const QFuture<void> run = store.applyAIProfile(profile, {edited.id});
        bench::spinUntil([&] {
            return !(store.developAdjustments() == before) && !store.isShowingOriginalDevelopRender() &&
                   !store.isLoadingDevelopAdjustments() && window.showsFullPicture();
        }, 1);
        const double toCanvas = double(applied.nsecsElapsed()) / 1e6;
        QObject::disconnect(changes);
        bench::metric("window_profile_apply_to_first_change_ms", firstChange.value_or(toCanvas), "ms", 1);
        bench::metric("window_profile_apply_to_canvas_ms", toCanvas, "ms", 1);
        bench::spinUntil([&] { return run.isFinished() && !store.hasUnfinishedEdits(); }, 2);
    }

    // A style profile over `photos` photos.
    QList<QUuid> ids;
    for (int i = 1; i <= photos; ++i) {
        ids.append(makeDNGAsset(*services.catalogStore, folder, i, base).id);
    }
    clock.restart();
    const QFuture<void> run = store.applyAIProfile(profile, ids);
    spinUntil([&] { return run.isFinished(); });
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("%s\n", qPrintable(lastText));
    bench::metric("profile_seconds_per_photo", seconds / photos, "s", 2);
    // The files still being written go into the temporary data home, not after it.
    store.finishEditsWithin(std::chrono::seconds(30));
    return 0;
}
