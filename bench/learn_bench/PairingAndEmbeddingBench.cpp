// Pairing and embedding figures of learn_bench.
//
//   pairing_<o>x<e>: pairing a generated library (default 5,000 originals against 2,000 edits:
//     camera names in dated folders, edits in their own folders with suffixes, sequence numbers
//     and capture times close to their originals, and a share of exports with unrelated names);
//     _one_folder with every file in one folder, so every original is a candidate for every edit.
//   fallback_embedding_24mp_jpeg: the embedding of a generated 24-megapixel JPEG with the
//     16 × 16 grey-level fallback; tiny_network_* with the tiny test network when python3-onnx
//     generated it (its one-time load is reported apart).
#include "LearnBenchFigures.h"

#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnImportService.h"
#include "learn/engine/LearnPairingService.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace tavrin::bench {

namespace {

const QString kNetworks = QStringLiteral(TAVRIN_TEST_EMBEDDING_NETWORKS);

void namedMetric(const QString& name, double value, const char* unit) {
    metric(name.toUtf8().constData(), value, unit);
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

void runPairingAndEmbeddingFigures(const LearnBenchOptions& options) {
    const int runs = options.runs;
    const int originals = options.originals;
    const int edits = options.edits;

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
        namedMetric(QStringLiteral("pairing_%1x%2%3").arg(originals).arg(edits).arg(oneFolder ? "_one_folder" : ""), pairing,
               "ms");
    }

    // Embeddings of a 24-megapixel JPEG.
    QTemporaryDir dir;
    const QString jpeg = dir.path() + QStringLiteral("/photo-24mp.jpg");
    if (!fixtures::writeJPEG(jpeg, fixtures::makePhotoLikePattern(6000, 4000), 0, 92)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(jpeg));
        return;
    }
    const QString resources = dir.path() + QStringLiteral("/resources");
    QDir().mkpath(resources);
    setBundledResourceDirectoryOverride(resources);
    MobileNetV3ModelService service;
    Embedding embedding;
    namedMetric(QStringLiteral("fallback_embedding_24mp_jpeg"), medianMs(runs, [&] { embedding = service.embedImageFile(jpeg); }),
           "ms");
    std::printf("fallback embedding: %zu values\n", embedding.size());

    if (kNetworks.isEmpty()) {
        std::printf("no test network (python3-onnx missing when the build was configured): network figures skipped\n");
        return;
    }
    QFile::copy(kNetworks + QStringLiteral("/embedding.onnx"), resources + QStringLiteral("/MobileNetV3Small.onnx"));
    MobileNetV3ModelService::unloadModelForTesting();
    QElapsedTimer load;
    load.start();
    MobileNetV3ModelService::loadModel();
    namedMetric(QStringLiteral("tiny_network_load"), load.nsecsElapsed() / 1e6, "ms");
    namedMetric(QStringLiteral("tiny_network_embedding_24mp_jpeg"),
           medianMs(runs, [&] { embedding = service.embedImageFile(jpeg); }), "ms");
    std::printf("network embedding: %zu values\n", embedding.size());
    MobileNetV3ModelService::unloadModelForTesting();
    setBundledResourceDirectoryOverride(std::nullopt);
}

} // namespace tavrin::bench
