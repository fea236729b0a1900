/*
 * Tests how LearnTrainedModelArtifact is written to and read from JSON, and how it estimates
 * adjustments from the examples nearest to a query embedding. The helpers build estimates whose
 * contrast is half their exposure and examples with fresh identifiers. artifactWith fills an
 * artifact whose sourceInterpretationIDs follow its examples in order, with a fixed average of
 * exposure 0.3 and confidence 0.7. The tests check sorted keys, whole-second dates, that every key
 * is required, that non-finite values are refused, and when the estimate falls back to the average
 * or weighs up to eight similar examples.
 */
#include "learn/engine/LearnTrainedModelArtifact.h"

#include "core/Error.h"
#include "core/Identifiers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <limits>

using namespace tavrin;

namespace {

// Contrast follows exposure, so estimates built with different exposures differ in two fields when
// compared with ==.
LearnInterpretationAdjustmentEstimate estimateWithExposure(double exposure, double confidence = 0.5) {
    LearnInterpretationAdjustmentEstimate e;
    e.exposure = exposure;
    e.contrast = exposure / 2;
    e.confidence = confidence;
    return e;
}

LearnTrainingArtifactExample example(Embedding embedding, const LearnInterpretationAdjustmentEstimate& estimate) {
    return LearnTrainingArtifactExample{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("/raw/IMG_1.CR3"),
                                        std::move(embedding), estimate};
}

// trainedExampleCount follows the examples, while skippedExampleCount is always 2. The profile
// name contains quotes, so encoding has to escape them to round-trip.
LearnTrainedModelArtifact artifactWith(QList<LearnTrainingArtifactExample> examples) {
    LearnTrainedModelArtifact artifact;
    artifact.profileID = QUuid::createUuid();
    artifact.profileName = QStringLiteral("Warm \"evening\" look");
    artifact.trainedAt = QDateTime::fromSecsSinceEpoch(1714567890, Qt::UTC);
    artifact.trainedExampleCount = examples.size();
    artifact.skippedExampleCount = 2;
    for (const LearnTrainingArtifactExample& e : examples) {
        artifact.sourceInterpretationIDs.append(e.sourceInterpretationID);
    }
    artifact.trainingExamples = std::move(examples);
    artifact.averageAdjustmentEstimate = estimateWithExposure(0.3, 0.7);
    return artifact;
}

} // namespace

TEST(LearnTrainedModelArtifactTest, FileRoundTripsWithSortedKeysAndWholeSecondDates) {
    LearnTrainedModelArtifact artifact = artifactWith(
        {example({0.1f, -2.5f, 1e-7f, 3.4028235e38f}, estimateWithExposure(0.25)), example({}, estimateWithExposure(-0.1))});
    const QByteArray text = artifact.encoded();

    EXPECT_EQ(LearnTrainedModelArtifact::decode(text), artifact);
    EXPECT_TRUE(text.contains("\"trainedAt\" : \"2024-05-01T12:51:30Z\"")) << text.constData();
    EXPECT_TRUE(text.contains(uuidText(artifact.profileID).toUtf8()));
    // The output is indented by two spaces per level, and inside the nested average estimate
    // "confidence" comes first, as sorted keys would put it.
    EXPECT_TRUE(text.contains("\n  \"averageAdjustmentEstimate\" : {\n    \"confidence\""));
    // Keys appear in ascending order at the top level.
    QStringList topKeys;
    // The pattern only matches lines indented by exactly two spaces, which are the top-level keys;
    // nested keys are indented deeper and do not match.
    const QRegularExpression topKey(QStringLiteral("^  \"([A-Za-z]+)\" :"), QRegularExpression::MultilineOption);
    for (auto it = topKey.globalMatch(QString::fromUtf8(text)); it.hasNext();) {
        topKeys << it.next().captured(1);
    }
    QStringList sorted = topKeys;
    sorted.sort();
    EXPECT_EQ(topKeys.size(), 8);
    EXPECT_EQ(topKeys, sorted);

    // A date with fractions of a second is written in whole seconds.
    artifact.trainedAt = artifact.trainedAt.addMSecs(750);
    EXPECT_EQ(LearnTrainedModelArtifact::decode(artifact.encoded()).trainedAt,
              QDateTime::fromSecsSinceEpoch(1714567890, Qt::UTC));
}

TEST(LearnTrainedModelArtifactTest, EveryKeyIsRequiredAndUnknownKeysAreIgnored) {
    const LearnTrainedModelArtifact artifact = artifactWith({example({1, 2}, estimateWithExposure(0.25))});
    const QJsonObject object = QJsonDocument::fromJson(artifact.encoded()).object();
    // Removing any one top-level key, each in turn, must make decoding throw DecodingError.
    for (const QString& key : object.keys()) {
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_THROW(LearnTrainedModelArtifact::decode(QJsonDocument(missing).toJson()), DecodingError) << key.toStdString();
    }
    QJsonObject extra = object;
    // An unknown extra key is ignored, so the decoded artifact equals the original.
    extra.insert(QStringLiteral("version"), 3);
    EXPECT_EQ(LearnTrainedModelArtifact::decode(QJsonDocument(extra).toJson()), artifact);

    QJsonObject wrongType = object;
    // A count given as the string "1" is refused, and so is JSON cut off in the middle.
    wrongType.insert(QStringLiteral("trainedExampleCount"), QStringLiteral("1"));
    EXPECT_THROW(LearnTrainedModelArtifact::decode(QJsonDocument(wrongType).toJson()), DecodingError);
    EXPECT_THROW(LearnTrainedModelArtifact::decode("{\"profileID\":"), DecodingError);
}

TEST(LearnTrainedModelArtifactTest, NonFiniteValuesAreNeverWritten) {
    // A NaN in an embedding makes encoding throw. After that is replaced, an infinite tint in the
    // average throws too.
    LearnTrainedModelArtifact artifact = artifactWith({example({1, std::numeric_limits<float>::quiet_NaN()}, {})});
    EXPECT_THROW(artifact.encoded(), Error);
    artifact.trainingExamples[0].rawEmbedding = {1, 2};
    artifact.averageAdjustmentEstimate.tint = std::numeric_limits<double>::infinity();
    EXPECT_THROW(artifact.encoded(), Error);
}

TEST(LearnTrainedModelArtifactTest, EstimateFallsBackToTheAverage) {
    // With no examples at all, any query gets the average.
    const LearnTrainedModelArtifact empty = artifactWith({});
    EXPECT_EQ(empty.estimateAdjustments({1, 0}), empty.averageAdjustmentEstimate);

    const LearnTrainedModelArtifact artifact =
        artifactWith({example({1, 0, 0}, estimateWithExposure(0.9)), example({0, 0, 0}, estimateWithExposure(0.8))});
    // The examples have length 3, and the second is all zeros, so it can never be similar to
    // anything. An empty query, a query of length 2, a zero query, an opposite query (cosine -1)
    // and an orthogonal one (cosine 0) all fall back to the average.
    EXPECT_EQ(artifact.estimateAdjustments({}), artifact.averageAdjustmentEstimate);
    // Another length, a zero query, and only opposite or orthogonal examples.
    EXPECT_EQ(artifact.estimateAdjustments({1, 0}), artifact.averageAdjustmentEstimate);
    EXPECT_EQ(artifact.estimateAdjustments({0, 0, 0}), artifact.averageAdjustmentEstimate);
    EXPECT_EQ(artifact.estimateAdjustments({-1, 0, 0}), artifact.averageAdjustmentEstimate);
    EXPECT_EQ(artifact.estimateAdjustments({0, 1, 0}), artifact.averageAdjustmentEstimate);
    // One positive example gives its estimate, whatever the similarity.
    EXPECT_EQ(artifact.estimateAdjustments({1, 5, 0}), estimateWithExposure(0.9));
}

TEST(LearnTrainedModelArtifactTest, EstimateWeighsTheMostSimilarExamples) {
    // Cosines 0.9 and 0.3 against the query (1, 0).
    const double s9 = std::sqrt(1 - 0.81);
    const double s3 = std::sqrt(1 - 0.09);
    LearnInterpretationAdjustmentEstimate one;
    one.exposure = 1;
    one.sharpening = 1;
    one.confidence = 1;
    const LearnTrainedModelArtifact pair = artifactWith(
        {example({0.9f, static_cast<float>(s9)}, one), example({0.3f, static_cast<float>(s3)}, {})});
    const LearnInterpretationAdjustmentEstimate e = pair.estimateAdjustments({1, 0});
    // The result is weighted by cosine: (0.9 × 1 + 0.3 × 0) / (0.9 + 0.3) = 0.75. The same
    // weighting applies to sharpening and confidence.
    EXPECT_NEAR(e.exposure, 0.75, 1e-6);
    EXPECT_NEAR(e.sharpening, 0.75, 1e-6);
    EXPECT_NEAR(e.confidence, 0.75, 1e-6);

    // Eight identical examples and a ninth, less similar one: the ninth changes nothing.
    QList<LearnTrainingArtifactExample> examples;
    // The eight examples at cosine 1 fill the eight places, so the ninth at cosine about 0.707 is
    // left out and the result is exactly 0.2.
    for (int i = 0; i < 8; ++i) {
        examples.append(example({1, 0}, estimateWithExposure(0.2)));
    }
    examples.append(example({1, 1}, estimateWithExposure(-0.5)));
    const LearnTrainedModelArtifact nine = artifactWith(examples);
    EXPECT_NEAR(nine.estimateAdjustments({1, 0}).exposure, 0.2, 1e-12);

    // Nine equally similar examples: the first eight in file order count, not the last.
    examples[8] = example({2, 0}, estimateWithExposure(-0.5));
    EXPECT_NEAR(artifactWith(examples).estimateAdjustments({1, 0}).exposure, 0.2, 1e-12);
    // After prepending (3, 0) with exposure 1.0, the eight kept are that one and seven of the 0.2
    // examples, all with the same weight: (1.0 + 1.4) / 8 = 0.3.
    examples.prepend(example({3, 0}, estimateWithExposure(1.0)));
    EXPECT_NEAR(artifactWith(examples).estimateAdjustments({1, 0}).exposure, (1.0 + 7 * 0.2) / 8, 1e-12);
}
