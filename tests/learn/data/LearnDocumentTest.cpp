#include "learn/data/LearnDocument.h"

#include "core/Identifiers.h"

#include <QSet>
#include <gtest/gtest.h>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace tavrin;

namespace {

LearnPairCandidate candidate(LearnPairStatus status, std::optional<QUuid> raw, std::optional<QUuid> selected) {
    return LearnPairCandidate{makeUuid(), makeUuid(), raw, {}, 0.5, QStringLiteral("name"), status, selected};
}

LearnConflict conflict(LearnConflictKind kind, std::optional<LearnPairStatus> resolution) {
    return LearnConflict{makeUuid(), makeUuid(), kind, QStringLiteral("t"), QStringLiteral("m"), {}, std::nullopt,
                         resolution};
}

} // namespace

TEST(LearnDocumentTest, EnumerationsConvertExactlyAndCaseSensitively) {
    for (LearnFileType v : kAllLearnFileTypes) {
        EXPECT_EQ(learnFileTypeFromRaw(rawValue(v)), v);
    }
    for (LearnPairingWorkspaceState v : kAllLearnPairingWorkspaceStates) {
        EXPECT_EQ(learnPairingWorkspaceStateFromRaw(rawValue(v)), v);
    }
    for (LearnPairStatus v : kAllLearnPairStatuses) {
        EXPECT_EQ(learnPairStatusFromRaw(rawValue(v)), v);
    }
    for (LearnConflictKind v : kAllLearnConflictKinds) {
        EXPECT_EQ(learnConflictKindFromRaw(rawValue(v)), v);
    }
    EXPECT_EQ(rawValue(LearnPairingWorkspaceState::needsReview), QStringLiteral("needsReview"));
    EXPECT_EQ(rawValue(LearnConflictKind::manualSelectionRequired), QStringLiteral("manualSelectionRequired"));

    for (const char* text : {"Edited", "EDITED", " edited", "edited ", "", "edit"}) {
        EXPECT_FALSE(learnFileTypeFromRaw(QString::fromLatin1(text))) << text;
    }
    EXPECT_FALSE(learnPairingWorkspaceStateFromRaw(QStringLiteral("needsreview")));
    EXPECT_FALSE(learnPairStatusFromRaw(QStringLiteral(" manual")));
    EXPECT_FALSE(learnConflictKindFromRaw(QStringLiteral("MissingRaw")));
}

TEST(LearnDocumentTest, WorkspaceStateRule) {
    const QStringList folders{QStringLiteral("/photos/edits")};
    const QUuid raw = makeUuid();
    const auto paired = candidate(LearnPairStatus::suggested, raw, raw);
    const auto unpaired = candidate(LearnPairStatus::suggested, raw, std::nullopt);
    const auto ignoredSelected = candidate(LearnPairStatus::ignored, raw, raw);
    const auto open = conflict(LearnConflictKind::lowConfidence, std::nullopt);
    const auto missing = conflict(LearnConflictKind::missingRaw, std::nullopt);
    const auto resolved = conflict(LearnConflictKind::lowConfidence, LearnPairStatus::manual);

    struct Case {
        const char* name;
        QStringList folders;
        QList<LearnPairCandidate> candidates;
        QList<LearnConflict> conflicts;
        LearnPairingWorkspaceState expected;
    };
    const std::vector<Case> cases{
        {"no folders is draft whatever else", {}, {paired}, {open}, LearnPairingWorkspaceState::draft},
        {"unresolved conflict", folders, {paired}, {open}, LearnPairingWorkspaceState::needsReview},
        {"missingRaw only, paired", folders, {paired}, {missing}, LearnPairingWorkspaceState::ready},
        {"missingRaw only, unpaired", folders, {unpaired}, {missing}, LearnPairingWorkspaceState::pairing},
        {"resolved conflict", folders, {paired}, {resolved}, LearnPairingWorkspaceState::ready},
        {"raw id without selection is not paired", folders, {unpaired}, {}, LearnPairingWorkspaceState::pairing},
        {"ignored with selection is not paired", folders, {ignoredSelected}, {}, LearnPairingWorkspaceState::pairing},
        {"empty", folders, {}, {}, LearnPairingWorkspaceState::pairing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LearnPairingWorkspace::derivedState(c.folders, c.candidates, c.conflicts), c.expected) << c.name;
    }
}

TEST(LearnDocumentTest, CandidateOriginalFileAndInterpretability) {
    const QUuid raw = makeUuid();
    const QUuid selected = makeUuid();
    const auto unselected = candidate(LearnPairStatus::suggested, raw, std::nullopt);
    EXPECT_EQ(unselected.originalFileID(), raw);
    EXPECT_FALSE(unselected.isPaired());
    EXPECT_TRUE(unselected.isInterpretable());

    const auto chosen = candidate(LearnPairStatus::manual, raw, selected);
    EXPECT_EQ(chosen.originalFileID(), selected);
    EXPECT_TRUE(chosen.isPaired());

    const auto ignored = candidate(LearnPairStatus::ignored, raw, selected);
    EXPECT_FALSE(ignored.isPaired());
    EXPECT_FALSE(ignored.isInterpretable());

    EXPECT_FALSE(candidate(LearnPairStatus::accepted, std::nullopt, std::nullopt).isInterpretable());
}

TEST(LearnDocumentTest, SignedZeroIsEqualAndHashesAlike) {
    auto a = candidate(LearnPairStatus::suggested, makeUuid(), std::nullopt);
    a.confidence = 0.0;
    auto b = a;
    b.confidence = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));

    auto nan = a;
    nan.confidence = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan == nan);

    // Order of lists and presence of optionals matter.
    auto c = a;
    c.candidateRawFileIDs = {makeUuid(), makeUuid()};
    auto d = c;
    std::swap(d.candidateRawFileIDs[0], d.candidateRawFileIDs[1]);
    EXPECT_NE(c, d);
    EXPECT_NE(hashValue(c), hashValue(d));

    std::unordered_set<LearnPairCandidate> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

TEST(LearnDocumentTest, DefaultWorkspaceIdentifier) {
    const QUuid expected = *parseUuid(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    std::vector<const QUuid*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &LearnPairingWorkspace::defaultID(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const QUuid* id : seen) {
        EXPECT_EQ(id, &LearnPairingWorkspace::defaultID());
    }
    EXPECT_EQ(LearnPairingWorkspace::defaultID(), expected);
    EXPECT_EQ(uuidText(LearnPairingWorkspace::defaultID()), QStringLiteral("00000000-0000-0000-0000-000000000001"));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const LearnPairingWorkspace empty = LearnPairingWorkspace::empty(now);
    EXPECT_EQ(empty.id, expected);
    EXPECT_EQ(empty.name, QStringLiteral("Pairing Workspace"));
    EXPECT_EQ(empty.state, LearnPairingWorkspaceState::draft);
    EXPECT_EQ(empty.createdAt, now);
    EXPECT_EQ(empty.updatedAt, now);
}
