// A style learnt from edits applies at the edits' own strength: the exposure an interpretation
// reads from a pair, and the one a profile trained on such pairs sets on a new photo.
#include "learn/engine/AdjustmentEstimationService.h"
#include "learn/engine/LearnInterpretationService.h"
#include "learn/engine/LearnTrainingService.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include "catalog/LibraryAsset.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "rendering/DefaultLook.h"
#include "rendering/DevelopRenderService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tavrin;
namespace fx = tavrin::fixtures;

namespace {

// Each test gets its own temporary data home from TempDataHomeTest, and every path the fixture
// builds goes through file() under home.path(), so the originals, edits, interpretation folder and
// model of one test are never seen by another.
class LearnStyleExposureTest : public test::TempDataHomeTest {
protected:
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // A generated original, exposed as a camera exposes (the default look brings its mid-tones
    // back to the scene's).
    QString original(int index) const {
        // The scene is picked by index % 3, so original(3) gets the photo-like pattern again, like
        // original(0), but is written to its own file, IMG_3.dng. Every call writes the file
        // again; nothing checks whether it already exists.
        const QString path = file(QStringLiteral("originals/IMG_%1.dng").arg(index));
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QImage scenes[] = {fx::makePhotoLikePattern(360, 240), fx::makeSkyScene(360, 240, 0.7),
                                 fx::makeSmoothTexture(360, 240)};
        EXPECT_TRUE(fx::writeDNG(path, scenes[index % 3], fx::DNGKind::bayerRGGB,
                                 fx::DNGExposure{-DefaultLook::kDefaultBaselineExposure, std::nullopt}));
        return path;
    }

    // The original edited in the program and exported as a JPEG.
    QString editOf(const QString& raw, const DevelopAdjustments& adjustments) {
        LibraryAsset asset;
        asset.filePath = raw;
        // The edit is named after the original's base name, so IMG_0.dng gives edits/IMG_0.jpg.
        // The second test edits the same original twice, so its second edit overwrites the first
        // JPEG after the first has been interpreted.
        const QString path = file(QStringLiteral("edits/%1.jpg").arg(QFileInfo(raw).completeBaseName()));
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The edit is rendered by the fixture's own renderService, which is also the one the
        // interpretation service holds. It is saved as a JPEG at quality 92.
        EXPECT_TRUE(fx::writeJPEG(path, renderService.renderImage(asset, adjustments, false, false).image, 0, 92));
        return path;
    }

    // Members are built in declaration order, so resources is set up under home/resources before
    // the render and interpretation services.
    test::EmbeddingResources resources{home.path() + QStringLiteral("/resources")};
    DevelopRenderService renderService;
    // The interpretation service gets its working folder from this callback. The callback always
    // returns home/interpretation and creates that folder only when called with true.
    LearnInterpretationService service{renderService, [this](bool create) {
                                           const QString root = file(QStringLiteral("interpretation"));
                                           if (create) {
                                               QDir().mkpath(root);
                                           }
                                           return root;
                                       }};
};

} // namespace

// Three different originals are each edited by +0.5 EV and 400 K warmer. Every interpretation must
// read back about 0.5 EV and a positive temperature offset. A profile trained on the three pairs
// must then set about 0.5 EV on a fourth original it was not trained on.
TEST_F(LearnStyleExposureTest, AProfileOfHalfAnEVBrighterEditsAppliesHalfAnEV) {
    DevelopAdjustments edit = DevelopAdjustments::defaults();
    edit.exposureEV = 0.5;
    edit.temperatureOffsetK = 400;
    QList<LearnInterpretationResult> results;
    for (int i = 0; i < 3; ++i) {
        const QString raw = original(i);
        results.append(service.interpret({makeUuid(), test::learnFileRecord(raw, LearnFileType::original),
                                          test::learnFileRecord(editOf(raw, edit), LearnFileType::edited)}));
        // The estimate is turned into DevelopAdjustments so it can be compared in the same units
        // as the edit.
        const DevelopAdjustments read = AdjustmentEstimationService::developAdjustments(results.last().adjustmentEstimate);
        EXPECT_NEAR(read.exposureEV, 0.5, 0.1) << "pair " << i;
        EXPECT_GT(read.temperatureOffsetK, 0) << "pair " << i;
    }

    // The model-folder callback ignores the identifier and always returns home/model. The default
    // embedding provider embeds the original files.
    const LearnTrainingService training([this](const QUuid&) { return file(QStringLiteral("model")); },
                                        &LearnTrainingService::defaultRawEmbeddingProvider);
    // Training runs with no profile and no earlier artifact, so the model holds only these three
    // results.
    const LearnTrainingResult trained = training.train(results, std::nullopt, std::nullopt);
    ASSERT_TRUE(trained.trainedModelURL.has_value());
    const LearnTrainedModelArtifact artifact = LearnTrainedModelArtifact::readFile(*trained.trainedModelURL);
    const DevelopAdjustments applied = AdjustmentEstimationService::developAdjustments(
        artifact.estimateAdjustments(MobileNetV3ModelService().embedImageFile(original(3))));
    EXPECT_NEAR(applied.exposureEV, 0.5, 0.1);
}

// Edits darker and brighter by other amounts read back as what they were.
TEST_F(LearnStyleExposureTest, InterpretationsReadTheEditsExposure) {
    const QString raw = original(0);
    // One edit is darker and one brighter, both larger than 0.5 EV. The tolerance is 0.15 here,
    // against 0.1 for the half-EV edits.
    for (const double ev : {-0.7, 1.2}) {
        DevelopAdjustments edit = DevelopAdjustments::defaults();
        edit.exposureEV = ev;
        const LearnInterpretationResult result = service.interpret(
            {makeUuid(), test::learnFileRecord(raw, LearnFileType::original),
             test::learnFileRecord(editOf(raw, edit), LearnFileType::edited)});
        EXPECT_NEAR(AdjustmentEstimationService::developAdjustments(result.adjustmentEstimate).exposureEV, ev, 0.15)
            << ev;
    }
}
