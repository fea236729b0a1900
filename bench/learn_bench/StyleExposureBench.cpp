// Style figures of learn_bench: how strongly a profile applies what its edits did. Generated
// originals (DNGs of --style-size, 6000 × 4000 = 24 MP by default, exposed as a camera exposes)
// are edited in the program itself (another render service than the interpretation's), each from
// the program's own render of its original so that only the edit differs, and exported as JPEG
// files; the pairs of one edit (--style-pairs, 10 by
// default) are interpreted, trained into a profile of their own, and the profile is applied to a
// new photo of the same kind, as Develop applies it. The edits:
//
//   warmer: +400 K;  cooler: −400 K;  magenta: +10 tint;  brighter_bright: +0.5 EV on bright
//   scenes (a sky recorded at 0.85 of the sensor's white);  brighter_dark: +0.5 EV on the darker
//   scenes (the test pattern, a sky at 0.7 of white, a smooth texture, exposed 1.3 EV under);
//   none: the render itself.
//
// For each edit, in develop units (K, tint, EV):
//   style_<edit>_stored_<temperature_k|tint|exposure_ev>: what the profile stores, its average
//     estimate as develop settings;
//   style_<edit>_applied_<temperature_k|tint|exposure_ev>: what it sets on the new photo;
//   style_<edit>_interpreted_<…>_min and _max: the range over the interpretations of its pairs.
#include "LearnBenchFigures.h"

#include "core/Identifiers.h"
#include "learn/engine/AdjustmentEstimationService.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "learn/engine/LearnInterpretationService.h"
#include "learn/engine/LearnStyleFixtures.h"
#include "learn/engine/LearnTrainingService.h"
#include "learn/engine/MobileNetV3ModelService.h"
#include "rendering/DevelopRenderService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

namespace tavrin::bench {

namespace {

struct StyleEdit {
    const char* name;
    test::StyleScenes scenes;
    double temperatureOffsetK = 0;
    double tint = 0;
    double exposureEV = 0;
};

// The three develop settings a profile's figures are read in.
struct StyleFigures {
    double temperatureK = 0;
    double tint = 0;
    double exposureEV = 0;

    static StyleFigures of(const LearnInterpretationAdjustmentEstimate& estimate) {
        const DevelopAdjustments set = AdjustmentEstimationService::developAdjustments(estimate);
        return {set.temperatureOffsetK, set.tint, set.exposureEV};
    }
};

void printFigures(const QString& prefix, const StyleFigures& figures) {
    metric(prefix + QStringLiteral("_temperature_k"), figures.temperatureK, "K", 0);
    metric(prefix + QStringLiteral("_tint"), figures.tint, "tint", 2);
    metric(prefix + QStringLiteral("_exposure_ev"), figures.exposureEV, "EV", 3);
}

QString styleSizeText(QSize size) {
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

} // namespace

void runStyleExposureFigures(const StyleBenchOptions& options) {
    QTemporaryDir dir;
    const test::EmbeddingResources resources(dir.filePath(QStringLiteral("resources")));
    const int pairs = std::max(1, options.pairs);
    const QSize size = options.size;

    // The originals of each kind, and one photo more of each that the profiles are applied to.
    const auto originalPath = [&dir](test::StyleScenes kind, int n) {
        const QString name = kind == test::StyleScenes::bright ? QStringLiteral("BRIGHT") : QStringLiteral("DARK");
        return dir.filePath(QStringLiteral("Originals/%1_%2.dng").arg(name).arg(n + 1, 2, 10, QLatin1Char('0')));
    };
    QDir().mkpath(dir.filePath(QStringLiteral("Originals")));
    for (const test::StyleScenes kind : {test::StyleScenes::darker, test::StyleScenes::bright}) {
        for (int n = 0; n <= pairs; ++n) {
            if (!test::writeStyleOriginal(originalPath(kind, n), kind, n, size)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(originalPath(kind, n)));
                return;
            }
        }
    }

    using test::StyleScenes;
    const StyleEdit edits[] = {
        {"warmer", StyleScenes::darker, 400, 0, 0},          {"cooler", StyleScenes::darker, -400, 0, 0},
        {"magenta", StyleScenes::darker, 0, 10, 0},          {"brighter_bright", StyleScenes::bright, 0, 0, 0.5},
        {"brighter_dark", StyleScenes::darker, 0, 0, 0.5},   {"none", StyleScenes::darker, 0, 0, 0},
    };
    std::printf("style figures: %d pairs of %s originals per edit\n", pairs, qPrintable(styleSizeText(size)));
    for (const StyleEdit& style : edits) {
        QElapsedTimer timer;
        timer.start();
        const QString editsFolder = dir.filePath(QStringLiteral("Edits_%1").arg(QLatin1String(style.name)));
        const QString root = dir.filePath(QStringLiteral("Interpretation_%1").arg(QLatin1String(style.name)));
        QDir().mkpath(editsFolder);
        DevelopRenderService renderService;
        LearnInterpretationService interpretation(renderService, [&root](bool create) {
            if (create) {
                QDir().mkpath(root);
            }
            return root;
        });
        DevelopAdjustments edit = DevelopAdjustments::defaults();
        edit.temperatureOffsetK = style.temperatureOffsetK;
        edit.tint = style.tint;
        edit.exposureEV = style.exposureEV;

        QList<LearnInterpretationResult> results;
        StyleFigures lowest{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::max()};
        StyleFigures highest{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::lowest()};
        for (int n = 0; n < pairs; ++n) {
            const QString raw = originalPath(style.scenes, n);
            const QString edited =
                QDir(editsFolder).filePath(QFileInfo(raw).completeBaseName() + QStringLiteral(".jpg"));
            if (!test::writeProgramEdit(raw, edit, edited)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(edited));
                return;
            }
            results.append(interpretation.interpret({makeUuid(), test::learnFileRecord(raw, LearnFileType::original),
                                                     test::learnFileRecord(edited, LearnFileType::edited)}));
            QFile::remove(edited);
            const StyleFigures read = StyleFigures::of(results.last().adjustmentEstimate);
            std::printf("  %s pair %d: %+.0f K, %+.2f tint, %+.3f EV (%s)\n", style.name, n + 1, read.temperatureK,
                        read.tint, read.exposureEV, qPrintable(results.last().adjustmentSummary));
            lowest = {std::min(lowest.temperatureK, read.temperatureK), std::min(lowest.tint, read.tint),
                      std::min(lowest.exposureEV, read.exposureEV)};
            highest = {std::max(highest.temperatureK, read.temperatureK), std::max(highest.tint, read.tint),
                       std::max(highest.exposureEV, read.exposureEV)};
        }

        const QString models = dir.filePath(QStringLiteral("Models_%1").arg(QLatin1String(style.name)));
        const LearnTrainingService training([&models](const QUuid&) { return models; },
                                            &LearnTrainingService::defaultRawEmbeddingProvider);
        const LearnTrainingResult trained = training.train(results, std::nullopt, std::nullopt);
        if (!trained.trainedModelURL) {
            std::fprintf(stderr, "nothing was trained\n");
            return;
        }
        const LearnTrainedModelArtifact artifact = LearnTrainedModelArtifact::readFile(*trained.trainedModelURL);
        const StyleFigures stored = StyleFigures::of(artifact.averageAdjustmentEstimate);
        const StyleFigures applied = StyleFigures::of(
            artifact.estimateAdjustments(MobileNetV3ModelService().embedImageFile(originalPath(style.scenes, pairs))));
        std::printf("%s (%+.0f K, %+.0f tint, %+.1f EV): stored %+.0f K, %+.2f tint, %+.3f EV; applied %+.0f K, "
                    "%+.2f tint, %+.3f EV (%.1f s)\n",
                    style.name, style.temperatureOffsetK, style.tint, style.exposureEV, stored.temperatureK,
                    stored.tint, stored.exposureEV, applied.temperatureK, applied.tint, applied.exposureEV,
                    timer.elapsed() / 1000.0);
        const QString prefix = QStringLiteral("style_%1_").arg(QLatin1String(style.name));
        printFigures(prefix + QStringLiteral("stored"), stored);
        printFigures(prefix + QStringLiteral("applied"), applied);
        printFigures(prefix + QStringLiteral("interpreted_min"), lowest);
        printFigures(prefix + QStringLiteral("interpreted_max"), highest);
    }
}

} // namespace tavrin::bench
