// learn_bench [--runs N] [--originals N] [--edits N]
//
// Pairing of a generated library (default 5,000 originals against 2,000 edits: camera names in
// dated folders, edits in their own folders with suffixes, sequence numbers and capture times
// close to their originals, and a share of exports with unrelated names), and the embedding of
// a generated 24-megapixel JPEG: with the 16 × 16 grey-level fallback, and with the tiny test
// network when python3-onnx generated it (the network's one-time load is reported apart).
#include "LearnWorkflowBench.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnImportService.h"
#include "learn/engine/LearnPairingService.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tavrin;

namespace {

const QString kNetworks = QStringLiteral(TAVRIN_TEST_EMBEDDING_NETWORKS);

void metric(const QString& name, double value, const char* unit) {
    std::printf("metric %s %.2f %s\n", qPrintable(name), value, unit);
    std::fflush(stdout);
}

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

LearnFileRecord record(LearnFileType type, const QString& folder, const QString& name, const QDateTime& captured) {
    LearnFileRecord r;
    r.id = makeUuid();
    r.filePath = folder + QLatin1Char('/') + name;
    r.fileName = name;
    r.fileExtension = LearnImportService::pathExtension(name).toLower();
    r.folderPath = folder;
    r.fileSize = 25'000'000;
    r.modifiedAt = captured;
    r.capturedAt = captured;
    r.sequenceNumber = LearnImportService::sequenceNumber(LearnImportService::baseName(name));
    r.fileType = type;
    return r;
}

// With `oneFolder` every file lies in one folder, so every original is a candidate for every edit
// (the folder alone scores 8): the most sorting pairing can meet.
QList<LearnFileRecord> library(int originals, int edits, bool oneFolder) {
    QList<LearnFileRecord> files;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1690000000, Qt::UTC);
    for (int i = 0; i < originals; ++i) {
        const QString folder = oneFolder ? QStringLiteral("/photos/edits")
                                         : QStringLiteral("/photos/raw/2024-%1").arg(i / 250 + 1, 2, 10, QLatin1Char('0'));
        files.append(record(LearnFileType::original, folder, QStringLiteral("IMG_%1.CR3").arg(i % 10000, 4, 10, QLatin1Char('0')),
                            start.addSecs(qint64(i) * 7)));
    }
    const QStringList suffixes{QString(), QStringLiteral("-edit"), QStringLiteral("_final"), QStringLiteral("_export")};
    for (int j = 0; j < edits; ++j) {
        const int i = (j * 5 / 2) % std::max(originals, 1);
        const QString folder = oneFolder ? QStringLiteral("/photos/edits") : QStringLiteral("/photos/edits/set-%1").arg(j / 200 + 1);
        const QString name = j % 10 == 9 ? QStringLiteral("Holiday %1.jpg").arg(j)
                                         : QStringLiteral("IMG_%1%2.jpg")
                                               .arg(i % 10000, 4, 10, QLatin1Char('0'))
                                               .arg(suffixes[j % suffixes.size()]);
        files.append(record(LearnFileType::edited, folder, name, start.addSecs(qint64(i) * 7 + 3600)));
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 3;
    int originals = 5000;
    int edits = 2000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--originals")) {
            originals = std::max(0, args[++i].toInt());
        } else if (args[i] == QLatin1String("--edits")) {
            edits = std::max(0, args[++i].toInt());
        }
    }

    tavrin::bench::runLearnWorkflowFigures({runs});

    // Pairing.
    LearnPairingWorkspace workspace = LearnPairingWorkspace::empty(QDateTime::currentDateTimeUtc());
    workspace.sourceFolderPaths = {QStringLiteral("/photos/edits")};
    for (const bool oneFolder : {false, true}) {
        const QList<LearnFileRecord> files = library(originals, edits, oneFolder);
        LearnPairingResult result;
        const double pairing = medianMs(runs, [&] { result = LearnPairingService().pair(files, workspace, {}); });
        std::printf("pairing %d originals against %d edits%s: %lld accepted, %lld conflicts\n", originals, edits,
                    oneFolder ? " in one folder" : "", static_cast<long long>(result.acceptedPairCount),
                    static_cast<long long>(result.conflicts.size()));
        metric(QStringLiteral("pairing_%1x%2%3").arg(originals).arg(edits).arg(oneFolder ? "_one_folder" : ""), pairing,
               "ms");
    }

    // Embeddings of a 24-megapixel JPEG.
    QTemporaryDir dir;
    const QString jpeg = dir.path() + QStringLiteral("/photo-24mp.jpg");
    if (!fixtures::writeJPEG(jpeg, fixtures::makePhotoLikePattern(6000, 4000), 0, 92)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(jpeg));
        return 1;
    }
    const QString resources = dir.path() + QStringLiteral("/resources");
    QDir().mkpath(resources);
    setBundledResourceDirectoryOverride(resources);
    MobileNetV3ModelService service;
    Embedding embedding;
    metric(QStringLiteral("fallback_embedding_24mp_jpeg"), medianMs(runs, [&] { embedding = service.embedImageFile(jpeg); }),
           "ms");
    std::printf("fallback embedding: %zu values\n", embedding.size());

    if (kNetworks.isEmpty()) {
        std::printf("no test network (python3-onnx missing when the build was configured): network figures skipped\n");
        return 0;
    }
    QFile::copy(kNetworks + QStringLiteral("/embedding.onnx"), resources + QStringLiteral("/MobileNetV3Small.onnx"));
    MobileNetV3ModelService::unloadModelForTesting();
    QElapsedTimer load;
    load.start();
    MobileNetV3ModelService::loadModel();
    metric(QStringLiteral("tiny_network_load"), load.nsecsElapsed() / 1e6, "ms");
    metric(QStringLiteral("tiny_network_embedding_24mp_jpeg"),
           medianMs(runs, [&] { embedding = service.embedImageFile(jpeg); }), "ms");
    std::printf("network embedding: %zu values\n", embedding.size());
    setBundledResourceDirectoryOverride(std::nullopt);
    return 0;
}
