#include "learn/data/LearnInterpretationResult.h"

#include "core/Error.h"
#include "core/Identifiers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>

using namespace tavrin;

namespace {

LearnInterpretationAdjustmentEstimate sampleEstimate() {
    return LearnInterpretationAdjustmentEstimate{0.25, -0.1, 0.2, 0.05, -0.15, 0.01, 0.12, 0.3, 0.8};
}

} // namespace

TEST(LearnInterpretationResultTest, PhaseConvertsExactly) {
    for (LearnInterpretationPhase v : kAllLearnInterpretationPhases) {
        EXPECT_EQ(learnInterpretationPhaseFromRaw(rawValue(v)), v);
    }
    EXPECT_FALSE(learnInterpretationPhaseFromRaw(QStringLiteral("Ready")));
    EXPECT_FALSE(learnInterpretationPhaseFromRaw(QStringLiteral("ready ")));
}

TEST(LearnInterpretationResultTest, EstimateJsonRoundTripsAndRequiresEveryKey) {
    const auto estimate = sampleEstimate();
    const QJsonObject object = estimate.toJson();
    EXPECT_EQ(object.size(), 9);
    EXPECT_EQ(LearnInterpretationAdjustmentEstimate::fromJson(object), estimate);

    QJsonObject withoutSharpening = object;
    withoutSharpening.remove(QStringLiteral("sharpening"));
    EXPECT_THROW(LearnInterpretationAdjustmentEstimate::fromJson(withoutSharpening), DecodingError);

    QJsonObject textValue = object;
    textValue.insert(QStringLiteral("tint"), QStringLiteral("0.1"));
    EXPECT_THROW(LearnInterpretationAdjustmentEstimate::fromJson(textValue), DecodingError);

    QJsonObject extra = object;
    extra.insert(QStringLiteral("vibrance"), 0.4);
    EXPECT_EQ(LearnInterpretationAdjustmentEstimate::fromJson(extra), estimate);
}

TEST(LearnInterpretationResultTest, NonFiniteEstimateCannotBeWritten) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        auto estimate = sampleEstimate();
        estimate.confidence = bad;
        EXPECT_THROW(estimate.toJson(), Error);
    }
}

TEST(LearnInterpretationResultTest, EqualityAndHashing) {
    auto a = sampleEstimate();
    a.exposure = 0.0;
    auto b = a;
    b.exposure = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    auto nan = a;
    nan.tint = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan == nan);

    LearnInterpretationResult result;
    result.id = makeUuid();
    result.pairCandidateID = makeUuid();
    result.startedAt = QDateTime::currentDateTimeUtc();
    result.trainedProfileIDs = {makeUuid(), makeUuid()};
    auto reordered = result;
    std::swap(reordered.trainedProfileIDs[0], reordered.trainedProfileIDs[1]);
    EXPECT_NE(result, reordered);
    EXPECT_TRUE(result.isTrained(result.trainedProfileIDs[1]));
    EXPECT_FALSE(result.isTrained(makeUuid()));

    // A work item's identity is its candidate; equality covers the files too.
    LearnFileRecord raw{makeUuid(), "/r/a.dng", "a.dng", "dng", "/r", 1, {}, {}, 1, LearnFileType::original};
    LearnFileRecord edited{makeUuid(), "/e/a.jpg", "a.jpg", "jpg", "/e", 1, {}, {}, 1, LearnFileType::edited};
    const LearnInterpretationWorkItem first{result.pairCandidateID, raw, edited};
    auto second = first;
    second.edited.fileSize = 2;
    EXPECT_EQ(first.identity(), second.identity());
    EXPECT_NE(first, second);
}
