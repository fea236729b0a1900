// render_bench [file ...] [--runs N] [--cold-only [--no-peer]] | --look | --tone
//
// Develop renders of each file (default: a generated 24-megapixel DNG and the Canon sample of
// rawtran-doc when installed): the cold render with its decode, warm renders after an exposure
// change, with the default adjustments and with every adjustment set, the render after a
// temperature change (the kept decode takes the new white balance), and the histogram of the result. When dcraw_emu is
// installed it decodes the same file in the same run (`dcraw_emu -w -Z - <file>`), and the
// ratio of our cold render's time to its time is printed (lower is better). The warm figures
// also come as <name>.cpu: the CPU time of all threads, which a loaded machine disturbs less. --cold-only times
// only cold renders, each with a new service, alternated with dcraw_emu (--no-peer: ours only,
// for profiling). --look prints what the default look and the exposure do to highlights and
// mid-tones instead, --tone what Highlights does to the tones as the exposure rises (LookFigures.cpp).
#include "BenchAdjustments.h"
#include "BenchMetrics.h"
#include "catalog/LibraryAsset.h"
#include "fixtures/ImageFixtures.h"
#include "rendering/DevelopRenderService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tavrin;

namespace tavrin::bench {
void runLookFigures();
void runToneFigures();
} // namespace tavrin::bench

namespace {

const QString kCanonSample = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");


double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The median CPU time of the last medianMs call's runs, all threads together: on a loaded
// machine it says more than the wall time (divided by the cores, it bounds an idle machine's).
double lastMedianCpuMs = 0;

// The median of `runs` timings of `step`, in milliseconds.
double medianMs(int runs, const std::function<void()>& step) {
    std::vector<double> times;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = processCpuMs();
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(processCpuMs() - cpuStart);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    lastMedianCpuMs = cpu[cpu.size() / 2];
    return times[times.size() / 2];
}

// No temperature change: the decode stays warm.
DevelopAdjustments everyAdjustment() { return bench::everyAdjustment(0, 0); }

// Cold renders (a fresh service, so the file is decoded) and dcraw_emu runs, alternated so that
// a busy machine slows both alike; medians of each.
void benchColdOnly(const QString& label, const QString& path, int runs, bool withPeer) {
    const QString dcraw = withPeer ? QStandardPaths::findExecutable(QStringLiteral("dcraw_emu")) : QString();
    std::vector<double> ours, theirs;
    LibraryAsset asset;
    asset.filePath = path;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(medianMs(1, [&] {
            DevelopRenderService service;
            service.renderImage(asset, DevelopAdjustments::defaults(), false, false);
        }));
        if (!dcraw.isEmpty()) {
            theirs.push_back(medianMs(1, [&] {
                QProcess process;
                process.setStandardOutputFile(QProcess::nullDevice());
                process.start(dcraw, {QStringLiteral("-w"), QStringLiteral("-Z"), QStringLiteral("-"), path});
                process.waitForFinished(-1);
            }));
        }
    }
    std::printf("  cold renders:");
    for (const double ms : ours) {
        std::printf(" %.0f", ms);
    }
    std::printf(" ms\n");
    std::sort(ours.begin(), ours.end());
    const double coldMs = ours[ours.size() / 2];
    bench::metric(label + QStringLiteral(".cold_render"), coldMs, "ms");
    if (!theirs.empty()) {
        std::sort(theirs.begin(), theirs.end());
        const double peerMs = theirs[theirs.size() / 2];
        bench::metric(label + QStringLiteral(".dcraw_emu"), peerMs, "ms");
        bench::metric(label + QStringLiteral(".cold_render_time_ratio_vs_dcraw_emu"), coldMs / peerMs, "x");
    }
}

void benchFile(const QString& label, const QString& path, int runs) {
    LibraryAsset asset;
    asset.filePath = path;
    std::printf("%s: %s\n", qPrintable(label), qPrintable(path));

    DevelopRenderService service;
    DevelopRenderResult result;
    const double coldMs = medianMs(1, [&] { result = service.renderImage(asset, DevelopAdjustments::defaults(), false, false); });
    std::printf("  %d x %d\n", result.width, result.height);
    bench::metric(label + QStringLiteral(".cold_render"), coldMs, "ms");

    // The service keeps its latest full render: each run's adjustments differ from the one
    // before by a step too small to see, so that each run renders.
    int nudges = 0;
    const auto nudged = [&nudges](DevelopAdjustments a) {
        a.sharpening += (nudges++ % 2) * 1e-3;
        return a;
    };
    bench::metric(label + QStringLiteral(".warm_default"), medianMs(runs, [&] {
               service.renderImage(asset, nudged(DevelopAdjustments::defaults()), false, false);
           }), "ms");
    bench::metric(label + QStringLiteral(".warm_default.cpu"), lastMedianCpuMs, "ms");
    DevelopAdjustments exposure;
    bench::metric(label + QStringLiteral(".warm_exposure"), medianMs(runs, [&] {
               exposure.exposureEV += 0.05;
               service.renderImage(asset, exposure, false, false);
           }), "ms");
    bench::metric(label + QStringLiteral(".warm_exposure.cpu"), lastMedianCpuMs, "ms");
    const DevelopAdjustments every = everyAdjustment();
    bench::metric(label + QStringLiteral(".warm_every_adjustment"), medianMs(runs, [&] {
               service.renderImage(asset, nudged(every), false, false);
           }), "ms");
    bench::metric(label + QStringLiteral(".warm_every_adjustment.cpu"), lastMedianCpuMs, "ms");
    DevelopAdjustments temperature;
    bench::metric(label + QStringLiteral(".render_after_temperature"), medianMs(runs, [&] {
               temperature.temperatureOffsetK += 50;
               service.renderImage(asset, temperature, false, false);
           }), "ms");
    bench::metric(label + QStringLiteral(".render_after_temperature.cpu"), lastMedianCpuMs, "ms");
    bench::metric(label + QStringLiteral(".histogram"), medianMs(runs, [&] {
               DevelopRenderService::histogram(result.image);
           }), "ms");

    const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    if (dcraw.isEmpty()) {
        std::printf("  dcraw_emu is not installed: no comparison\n");
        return;
    }
    const double peerMs = medianMs(1, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(dcraw, {QStringLiteral("-w"), QStringLiteral("-Z"), QStringLiteral("-"), path});
        process.waitForFinished(-1);
    });
    bench::metric(label + QStringLiteral(".dcraw_emu"), peerMs, "ms");
    bench::metric(label + QStringLiteral(".cold_render_time_ratio_vs_dcraw_emu"), coldMs / peerMs, "x");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    bool coldOnly = false;
    bool withPeer = true;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--cold-only")) {
            coldOnly = true;
        } else if (args[i] == QLatin1String("--no-peer")) {
            withPeer = false;
        } else if (args[i] == QLatin1String("--look")) {
            bench::runLookFigures();
            return 0;
        } else if (args[i] == QLatin1String("--tone")) {
            bench::runToneFigures();
            return 0;
        } else {
            files << args[i];
        }
    }

    QTemporaryDir dir;
    if (files.isEmpty()) {
        const QString dng = dir.filePath(QStringLiteral("generated-24mp.dng"));
        std::printf("writing a 6000 x 4000 DNG...\n");
        if (!fixtures::writeDNG(dng, 6000, 4000, fixtures::DNGKind::bayerRGGB)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dng));
            return 1;
        }
        files << dng;
        if (QFileInfo::exists(kCanonSample)) {
            files << kCanonSample;
        }
    }
    for (const QString& file : files) {
        const QString label = QFileInfo(file).completeBaseName().replace(QLatin1Char(' '), QLatin1Char('_'));
        try {
            if (coldOnly) {
                benchColdOnly(label, file, runs, withPeer);
            } else {
                benchFile(label, file, runs);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), e.what());
            return 1;
        }
    }
    return 0;
}
