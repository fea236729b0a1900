// A style learnt from edits applies at the edits' own strength: the white balance and exposure an
// interpretation reads from a pair edited in the program, and those a profile trained on such
// pairs sets on a new photo.
#include "learn/engine/AdjustmentEstimationService.h"
#include "learn/engine/LearnInterpretationService.h"
#include "learn/engine/LearnTrainingService.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "learn/engine/LearnStyleFixtures.h"
#include "rendering/DevelopRenderService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tavrin;
namespace fx = tavrin::fixtures;
using test::StyleScenes;

namespace {

class LearnStyleStrengthTest : public test::TempDataHomeTest {
protected:
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // Original n of a kind, written once.
    QString original(StyleScenes scenes, int n) const {
        const QString kind = scenes == StyleScenes::bright ? QStringLiteral("BRIGHT") : QStringLiteral("DARK");
        const QString path = file(QStringLiteral("originals/%1_%2.dng").arg(kind).arg(n));
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            EXPECT_TRUE(test::writeStyleOriginal(path, scenes, n, QSize(360, 240)));
        }
        return path;
    }

    // The original edited in the program, exported as a JPEG, interpreted with it.
    LearnInterpretationResult interpretEdit(const QString& raw, const DevelopAdjustments& adjustments) {
        const QString edited =
            file(QStringLiteral("edits/%1-%2.jpg").arg(QFileInfo(raw).completeBaseName()).arg(++edits_));
        QDir().mkpath(QFileInfo(edited).absolutePath());
        EXPECT_TRUE(test::writeProgramEdit(raw, adjustments, edited));
        return service.interpret({makeUuid(), test::learnFileRecord(raw, LearnFileType::original),
                                  test::learnFileRecord(edited, LearnFileType::edited)});
    }

    test::EmbeddingResources resources{home.path() + QStringLiteral("/resources")};
    DevelopRenderService renderService;
    LearnInterpretationService service{renderService, [this](bool create) {
                                           const QString root = file(QStringLiteral("interpretation"));
                                           if (create) {
                                               QDir().mkpath(root);
                                           }
                                           return root;
                                       }};

private:
    int edits_ = 0;
};

// The develop settings of an estimate that a style sets.
struct StyleSettings {
    double temperatureOffsetK = 0;
    double tint = 0;
    double exposureEV = 0;
};

StyleSettings settingsOf(const LearnInterpretationAdjustmentEstimate& estimate) {
    const DevelopAdjustments set = AdjustmentEstimationService::developAdjustments(estimate);
    return {set.temperatureOffsetK, set.tint, set.exposureEV};
}

} // namespace

// Three pairs of each edit, trained into a profile of their own and applied to a fourth photo:
// the edited setting within 20 % of the edit's, the others near nought.
TEST_F(LearnStyleStrengthTest, AProfileAppliesItsEditsAtTheirStrength) {
    struct Case {
        const char* name;
        StyleScenes scenes;
        StyleSettings edit;
    };
    const Case cases[] = {
        {"400 K warmer", StyleScenes::darker, {400, 0, 0}},   {"400 K cooler", StyleScenes::darker, {-400, 0, 0}},
        {"10 tint", StyleScenes::darker, {0, 10, 0}},         {"+0.5 EV, bright", StyleScenes::bright, {0, 0, 0.5}},
        {"+0.5 EV, darker", StyleScenes::darker, {0, 0, 0.5}}, {"no edit", StyleScenes::darker, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopAdjustments edit = DevelopAdjustments::defaults();
        edit.temperatureOffsetK = c.edit.temperatureOffsetK;
        edit.tint = c.edit.tint;
        edit.exposureEV = c.edit.exposureEV;
        QList<LearnInterpretationResult> results;
        for (int n = 0; n < 3; ++n) {
            results.append(interpretEdit(original(c.scenes, n), edit));
        }
        const LearnTrainingService training(
            [this, &c](const QUuid&) { return file(QStringLiteral("models/") + QLatin1String(c.name)); },
            &LearnTrainingService::defaultRawEmbeddingProvider);
        const LearnTrainingResult trained = training.train(results, std::nullopt, std::nullopt);
        ASSERT_TRUE(trained.trainedModelURL.has_value());
        const LearnTrainedModelArtifact artifact = LearnTrainedModelArtifact::readFile(*trained.trainedModelURL);
        const StyleSettings applied = settingsOf(
            artifact.estimateAdjustments(MobileNetV3ModelService().embedImageFile(original(c.scenes, 3))));
        EXPECT_NEAR(applied.temperatureOffsetK, c.edit.temperatureOffsetK,
                    std::max(0.2 * std::abs(c.edit.temperatureOffsetK), 50.0));
        EXPECT_NEAR(applied.tint, c.edit.tint, std::max(0.2 * std::abs(c.edit.tint), 2.0));
        EXPECT_NEAR(applied.exposureEV, c.edit.exposureEV, std::max(0.2 * std::abs(c.edit.exposureEV), 0.05));
    }
}

// Other edits read back as what they were, an original that is an ordinary picture included,
// and a white balance beyond the estimate's bounds as the bound.
TEST_F(LearnStyleStrengthTest, InterpretationsReadTheEditsWhiteBalanceAndExposure) {
    const QString picture = file(QStringLiteral("PICTURE.jpg"));
    ASSERT_TRUE(fx::writeJPEG(picture, fx::makeSkyScene(360, 240, 0.7), 0, 95));
    struct Case {
        QString original;
        StyleSettings edit;
        StyleSettings read;
    };
    const Case cases[] = {
        {original(StyleScenes::darker, 0), {0, 0, -0.7}, {0, 0, -0.7}},
        {original(StyleScenes::darker, 1), {-250, -6, 1.2}, {-250, -6, 1.2}},
        {original(StyleScenes::darker, 2), {1200, 0, 0}, {480, 0, 0}},
        {picture, {300, 5, 0.3}, {300, 5, 0.3}},
    };
    for (const Case& c : cases) {
        DevelopAdjustments edit = DevelopAdjustments::defaults();
        edit.temperatureOffsetK = c.edit.temperatureOffsetK;
        edit.tint = c.edit.tint;
        edit.exposureEV = c.edit.exposureEV;
        const StyleSettings read = settingsOf(interpretEdit(c.original, edit).adjustmentEstimate);
        SCOPED_TRACE(testing::Message() << QFileInfo(c.original).fileName().toStdString() << ": "
                                        << c.edit.temperatureOffsetK << " K, " << c.edit.tint << " tint, "
                                        << c.edit.exposureEV << " EV");
        EXPECT_NEAR(read.temperatureOffsetK, c.read.temperatureOffsetK, 40);
        EXPECT_NEAR(read.tint, c.read.tint, 1);
        EXPECT_NEAR(read.exposureEV, c.read.exposureEV, 0.1);
    }
}
