// Style figures of learn_bench: how strongly a profile applies what its edits did. Three
// generated originals (1200 × 800 DNGs exposed as a camera exposes) are edited in the program
// itself, +0.5 EV and 400 K warmer, and exported as JPEG files; each pair is interpreted, the
// three results are trained into a profile, and the profile is applied to a fourth photo, as
// Develop applies it:
//
//   style_interpreted_exposure_ev_<n>: the exposure the interpretation of pair n sets (EV);
//   style_applied_exposure_ev: the exposure the profile sets on the fourth photo (EV; the edits'
//     own was +0.5);
//   style_applied_temperature_k: the temperature offset it sets (K; the edits' own was +400).
#include "LearnBenchFigures.h"

#include "catalog/LibraryAsset.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/AdjustmentEstimationService.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "learn/engine/LearnInterpretationService.h"
#include "learn/engine/LearnTrainingService.h"
#include "learn/engine/MobileNetV3ModelService.h"
#include "rendering/DevelopRenderService.h"

#include <QDir>
#include <QTemporaryDir>

namespace tavrin::bench {

namespace {

// A scene of the kind the fixtures draw: the test pattern's gradients and blocks, or a sky.
QImage scene(int index, int width, int height) {
    switch (index % 3) {
    case 0: return fixtures::makePhotoLikePattern(width, height);
    case 1: return fixtures::makeSkyScene(width, height, 0.7);
    default: return fixtures::makeSmoothTexture(width, height);
    }
}

} // namespace

void runStyleExposureFigures() {
    QTemporaryDir dir;
    const test::EmbeddingResources resources(dir.filePath(QStringLiteral("resources")));
    const QString originals = dir.filePath(QStringLiteral("Originals"));
    const QString edits = dir.filePath(QStringLiteral("Edits"));
    QDir().mkpath(originals);
    QDir().mkpath(edits);
    DevelopRenderService renderService;
    DevelopAdjustments edit = DevelopAdjustments::defaults();
    edit.exposureEV = 0.5;
    edit.temperatureOffsetK = 400;

    const QString root = dir.filePath(QStringLiteral("Interpretation"));
    LearnInterpretationService interpretation(renderService, [&root](bool create) {
        if (create) {
            QDir().mkpath(root);
        }
        return root;
    });
    QList<LearnInterpretationResult> results;
    QString photo;
    for (int i = 0; i < 4; ++i) {
        const QString raw = QDir(originals).filePath(QStringLiteral("IMG_%1.dng").arg(i + 1));
        // Exposed as a camera exposes: the default look brings the mid-tones back to the scene's.
        if (!fixtures::writeDNG(raw, scene(i, 1200, 800), fixtures::DNGKind::bayerRGGB,
                                fixtures::DNGExposure{-1.3, std::nullopt})) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(raw));
            return;
        }
        if (i == 3) {
            photo = raw; // the photo the profile is applied to
            break;
        }
        LibraryAsset asset;
        asset.filePath = raw;
        const QString edited = QDir(edits).filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1));
        if (!fixtures::writeJPEG(edited, renderService.renderImage(asset, edit, false, false).image, 0, 92)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(edited));
            return;
        }
        const LearnInterpretationWorkItem item{makeUuid(), test::learnFileRecord(raw, LearnFileType::original),
                                               test::learnFileRecord(edited, LearnFileType::edited)};
        results.append(interpretation.interpret(item));
        const DevelopAdjustments set = AdjustmentEstimationService::developAdjustments(results.last().adjustmentEstimate);
        std::printf("pair %d: %s\n", i + 1, qPrintable(results.last().adjustmentSummary));
        metric(QStringLiteral("style_interpreted_exposure_ev_%1").arg(i + 1), set.exposureEV, "EV", 2);
    }

    const QString models = dir.filePath(QStringLiteral("Models"));
    const LearnTrainingService training([&models](const QUuid&) { return models; },
                                        &LearnTrainingService::defaultRawEmbeddingProvider);
    const LearnTrainingResult trained = training.train(results, std::nullopt, std::nullopt);
    if (!trained.trainedModelURL) {
        std::fprintf(stderr, "nothing was trained\n");
        return;
    }
    const LearnTrainedModelArtifact artifact = LearnTrainedModelArtifact::readFile(*trained.trainedModelURL);
    const DevelopAdjustments applied = AdjustmentEstimationService::developAdjustments(
        artifact.estimateAdjustments(MobileNetV3ModelService().embedImageFile(photo)));
    std::printf("profile of %lld edits made +0.5 EV and +400 K: %+.2f EV, %+.0f K\n",
                static_cast<long long>(trained.trainedExampleCount), applied.exposureEV, applied.temperatureOffsetK);
    metric("style_applied_exposure_ev", applied.exposureEV, "EV", 2);
    metric("style_applied_temperature_k", applied.temperatureOffsetK, "K", 0);
}

} // namespace tavrin::bench
