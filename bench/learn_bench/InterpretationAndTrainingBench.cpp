// Crop search, nearest-example estimate and training figures of learn_bench.
//
//   crop_search_*: the search on a 256 × 171 original preview with windows of 8 × 5 (2,709
//     coarse windows, the most there can be with every window sampled and scored), 100 × 67
//     (1,080 windows sampled from just above the analysis size) and 128 × 85 (759 windows);
//     crop_search_worst_ms is the slowest of them.
//   estimate_adjustments_5000x1024_ms: the nearest-example estimate over 5,000 examples of
//     1,024 values.
//   train_<n>_examples_<d>_values_ms: one photo trained into an artifact that already holds n
//     examples with d-value embeddings (the embedding itself is injected, so only the artifact's
//     work is timed), and artifact_read_<n>_<d>_ms the read-back that follows each photo.
#include "LearnBenchFigures.h"

#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnImageAnalysis.h"
#include "learn/engine/LearnTrainedModelArtifact.h"
#include "learn/engine/LearnTrainingService.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>

namespace tavrin::bench {

namespace {

Embedding randomEmbedding(std::mt19937& random, int length) {
    std::uniform_real_distribution<float> value(-1, 1);
    Embedding e(static_cast<std::size_t>(length));
    for (float& v : e) {
        v = value(random);
    }
    return e;
}

LearnInterpretationAdjustmentEstimate randomEstimate(std::mt19937& random) {
    std::uniform_real_distribution<double> value(-0.3, 0.3);
    return LearnInterpretationAdjustmentEstimate{value(random), value(random), value(random), value(random),
                                                 value(random), value(random), value(random), 0, 0.8};
}

LearnTrainedModelArtifact artifactOf(std::mt19937& random, int examples, int length) {
    LearnTrainedModelArtifact artifact;
    artifact.profileID = QUuid::createUuid();
    artifact.profileName = QStringLiteral("Bench");
    artifact.trainedAt = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < examples; ++i) {
        LearnTrainingArtifactExample example{QUuid::createUuid(), QUuid::createUuid(),
                                             QStringLiteral("/photos/raw/IMG_%1.CR3").arg(i), randomEmbedding(random, length),
                                             randomEstimate(random)};
        artifact.sourceInterpretationIDs.append(example.sourceInterpretationID);
        artifact.trainingExamples.append(std::move(example));
    }
    artifact.trainedExampleCount = examples;
    return artifact;
}

void cropSearchFigures(int repeat) {
    const LearnImageAnalysis analysis;
    const QImage preview = fixtures::makeSmoothTexture(256, 171);
    struct Case {
        const char* name;
        QSize edited;
    };
    double worst = 0;
    for (const Case& c : {Case{"crop_search_8x5_windows_ms", {8, 5}}, Case{"crop_search_100x67_windows_ms", {100, 67}},
                          Case{"crop_search_128x85_windows_ms", {128, 85}}}) {
        const QImage edited = preview.copy(QRect(QPoint(61, 37), c.edited));
        const double ms = medianMs(repeat, [&] {
            analysis.searchCrop(preview, edited, preview.size(), c.edited);
        });
        metric(c.name, ms, "ms");
        worst = std::max(worst, ms);
    }
    metric("crop_search_worst_ms", worst, "ms");
}

void estimateFigures(int repeat) {
    std::mt19937 random(7);
    const LearnTrainedModelArtifact artifact = artifactOf(random, 5000, 1024);
    const Embedding query = randomEmbedding(random, 1024);
    double sink = 0;
    const double ms = medianMs(repeat, [&] { sink += artifact.estimateAdjustments(query).exposure; });
    metric("estimate_adjustments_5000x1024_ms", ms, "ms");
    if (std::isnan(sink)) {
        std::printf("(nan)\n");
    }
}

void trainingFigures(int repeat) {
    QTemporaryDir folder;
    std::mt19937 random(11);
    for (const int length : {256, 1024}) {
        for (const int examples : {0, 100, 1000}) {
            const LearnTrainedModelArtifact existing = artifactOf(random, examples, length);
            const Embedding embedding = randomEmbedding(random, length);
            const LearnTrainingService service([&](const QUuid& id) { return folder.filePath(id.toString(QUuid::WithoutBraces)); },
                                               [&](const QString&) { return embedding; });
            LearnProfile profile;
            profile.id = existing.profileID;
            profile.name = existing.profileName;
            LearnInterpretationResult result;
            result.id = QUuid::createUuid();
            result.rawFileID = QUuid::createUuid();
            result.rawFilePath = QStringLiteral("/photos/raw/new.CR3");
            result.editedFilePath = QStringLiteral("/photos/edits/new.jpg");
            result.adjustmentEstimate = randomEstimate(random);
            QString written;
            const double train = medianMs(repeat, [&] {
                // Each round starts from the same artifact on disk, as the store's next photo would.
                QFile::remove(QDir(service.modelDirectoryProvider()(profile.id)).filePath(LearnTrainingService::kTrainedModelFileName));
                written = *service.train({result}, profile, existing).trainedModelURL;
            });
            const double read = medianMs(repeat, [&] { LearnTrainedModelArtifact::readFile(written); });
            const QByteArray name = QStringLiteral("train_%1_examples_%2_values_ms").arg(examples).arg(length).toUtf8();
            metric(name.constData(), train, "ms");
            const QByteArray readName = QStringLiteral("artifact_read_%1_%2_ms").arg(examples + 1).arg(length).toUtf8();
            metric(readName.constData(), read, "ms");
            const QByteArray sizeName = QStringLiteral("artifact_size_%1_%2_mb").arg(examples + 1).arg(length).toUtf8();
            metric(sizeName.constData(), QFileInfo(written).size() / 1e6, "MB");
        }
    }
}

} // namespace

void runInterpretationAndTrainingFigures(const LearnBenchOptions& options) {
    const int repeat = options.runs;
    cropSearchFigures(repeat);
    estimateFigures(repeat);
    trainingFigures(repeat);
}

} // namespace tavrin::bench
