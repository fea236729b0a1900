// export_bench [folder] [--count N]
//
// For every file of the folder (or of N generated 24-megapixel JPEGs and DNGs), runs the
// import's previews work on the background worker: the full-definition JPEG, then the
// 1024-pixel preview and the 256-pixel thumbnail made from it. Prints files per second, and
// compares with vipsthumbnail -s 1024 and with dcraw_emu -w -Z - | cjpeg -quality 90 when
// those tools are installed.
#include "BenchMetrics.h"
#include "fixtures/ImageFixtures.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/NativeExportService.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>

using namespace tavrin;

namespace {

// Runs `step` for every file on the shared worker and returns the elapsed seconds.
double runOnWorker(const QStringList& files, const std::function<void(int, const QString&)>& step) {
    std::latch done(files.size());
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < files.size(); ++i) {
        BackgroundWorker::shared().submit([&, i] {
            try {
                step(i, files[i]);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(files[i]), e.what());
                ++failures;
            }
            done.count_down();
        });
    }
    done.wait();
    if (failures > 0) {
        std::fprintf(stderr, "%d files failed\n", failures.load());
    }
    return timer.nsecsElapsed() / 1e9;
}

QStringList filesOf(const QString& folder, const QStringList& patterns) {
    QStringList files;
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

double runTool(const QString& program, const QStringList& arguments) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString folder;
    int count = 6;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--count") && i + 1 < args.size()) {
            count = std::max(1, args[++i].toInt());
        } else {
            folder = args[i];
        }
    }

    QTemporaryDir work;
    if (folder.isEmpty()) {
        folder = work.filePath(QStringLiteral("input"));
        QDir().mkpath(folder);
        std::printf("generating %d 24 MP JPEGs and %d 24 MP DNGs...\n", count, count);
        const QImage pattern = fixtures::makePhotoLikePattern(6000, 4000);
        for (int i = 0; i < count; ++i) {
            fixtures::writeJPEG(QStringLiteral("%1/photo-%2.jpg").arg(folder).arg(i), pattern, 0, 92);
            fixtures::writeDNG(QStringLiteral("%1/raw-%2.dng").arg(folder).arg(i), 6000, 4000,
                               fixtures::DNGKind::bayerRGGB);
        }
    }
    const QStringList jpegs = filesOf(folder, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                               QStringLiteral("*.JPG"), QStringLiteral("*.JPEG")});
    const QStringList raws = filesOf(folder, {QStringLiteral("*.dng"), QStringLiteral("*.cr2"), QStringLiteral("*.nef"),
                                              QStringLiteral("*.arw"), QStringLiteral("*.DNG"), QStringLiteral("*.CR2"),
                                              QStringLiteral("*.NEF"), QStringLiteral("*.ARW")});
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const NativeExportService service;

    const auto threeFiles = [&](int i, const QString& file) {
        const QString fd = QStringLiteral("%1/%2-fd.jpg").arg(out).arg(i);
        service.exportRAWToJPEG(file, fd);
        service.exportResizedJPEG(fd, QStringLiteral("%1/%2-preview.jpg").arg(out).arg(i), 1024, 0.9);
        service.exportResizedJPEG(fd, QStringLiteral("%1/%2-thumbnail.jpg").arg(out).arg(i), 256, 0.9);
    };
    const auto previewOnly = [&](int i, const QString& file) {
        service.exportResizedJPEG(file, QStringLiteral("%1/%2-p.jpg").arg(out).arg(i), 1024, 0.9);
    };

    if (!jpegs.isEmpty()) {
        const double previewSeconds = runOnWorker(jpegs, previewOnly);
        const double allSeconds = runOnWorker(jpegs, threeFiles);
        std::printf("%lld JPEG files\n", static_cast<long long>(jpegs.size()));
        bench::metric("jpeg_preview_files_per_s", jpegs.size() / previewSeconds, "files/s");
        bench::metric("jpeg_three_files_per_s", jpegs.size() / allSeconds, "files/s");
        const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
        if (!vips.isEmpty()) {
            QStringList arguments{QStringLiteral("-s"), QStringLiteral("1024"), QStringLiteral("-o"),
                                  out + QStringLiteral("/%s_vips.jpg[Q=90]")};
            arguments << jpegs;
            const double vipsRate = jpegs.size() / runTool(vips, arguments);
            bench::metric("vipsthumbnail_files_per_s", vipsRate, "files/s");
            // Time ratios, ours over the tool's for the same files: lower is better.
            const double vipsSeconds = jpegs.size() / vipsRate;
            bench::metric("jpeg_preview_time_ratio_vs_vips", previewSeconds / vipsSeconds, "x");
            bench::metric("jpeg_three_files_time_ratio_vs_vips", allSeconds / vipsSeconds, "x");
        } else {
            std::printf("vipsthumbnail not installed: no comparison\n");
        }
    }

    if (!raws.isEmpty()) {
        const double allSeconds = runOnWorker(raws, threeFiles);
        std::printf("%lld RAW files\n", static_cast<long long>(raws.size()));
        bench::metric("raw_three_files_per_s", raws.size() / allSeconds, "files/s");
        // One file at a time, as the import store runs it, against the command-line pipeline.
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < raws.size(); ++i) {
            service.exportRAWToJPEG(raws[i], QStringLiteral("%1/%2-seq-fd.jpg").arg(out).arg(i));
        }
        const double ours = timer.nsecsElapsed() / 1e9;
        bench::metric("raw_full_definition_s_per_file", ours / raws.size(), "s");
        const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
        const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
        if (!dcraw.isEmpty() && !cjpeg.isEmpty()) {
            timer.restart();
            for (int i = 0; i < raws.size(); ++i) {
                QProcess decoder, encoder;
                decoder.setStandardOutputProcess(&encoder);
                encoder.setStandardOutputFile(QStringLiteral("%1/%2-dcraw.jpg").arg(out).arg(i));
                decoder.start(dcraw, {QStringLiteral("-w"), QStringLiteral("-Z"), QStringLiteral("-"), raws[i]});
                encoder.start(cjpeg, {QStringLiteral("-quality"), QStringLiteral("90")});
                decoder.waitForFinished(-1);
                encoder.waitForFinished(-1);
            }
            const double theirs = timer.nsecsElapsed() / 1e9;
            bench::metric("dcraw_cjpeg_s_per_file", theirs / raws.size(), "s");
            bench::metric("raw_full_definition_time_ratio_vs_dcraw_cjpeg", ours / theirs, "x");
        } else {
            std::printf("dcraw_emu or cjpeg not installed: no comparison\n");
        }
    }
    return 0;
}
