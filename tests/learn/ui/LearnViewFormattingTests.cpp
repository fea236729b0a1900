/*
 * Checks the pure formatting helpers behind the Learn views, and the pill counts
 * CreativePairingStats builds from a pairing workspace. Each test feeds fixed inputs and compares
 * the resulting strings, numbers or ids, so the expectations fix the rules the views depend on.
 * These cover how rounding and clamping apply, how duplicate file names are told apart, and how
 * selection moves through a list of interpretation results.
 */
#include "learn/ui/CreativePairingStats.h"
#include "learn/ui/LearnViewFormatting.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace learnview;

TEST(LearnViewFormattingTest, FilesOfTheSameNameAreToldApartByTheirFolders) {
    // Builds records whose fileName is the last path segment, so that equal names in different
    // folders collide.
    const auto files = [](const QStringList& paths) {
        QList<LearnFileRecord> made;
        for (const QString& path : paths) {
            LearnFileRecord record;
            record.filePath = path;
            record.fileName = path.section(QLatin1Char('/'), -1);
            made.append(record);
        }
        return made;
    };
    // Unique names show bare. A clashing name gains parent folders until the paths differ, so
    // /x/IMG_1.dng and /y/x/IMG_1.dng become x/IMG_1.dng and y/x/IMG_1.dng. Identical paths each
    // show one parent folder.
    const struct {
        QStringList paths;
        QStringList shown;
    } cases[] = {
        {{"/a/IMG_1.dng", "/b/IMG_2.dng"}, {"IMG_1.dng", "IMG_2.dng"}},
        {{"/shoot/A/IMG_3001.dng", "/shoot/B/IMG_3001.dng", "/shoot/A/IMG_3002.dng"},
         {"A/IMG_3001.dng", "B/IMG_3001.dng", "IMG_3002.dng"}},
        {{"/2023/day/IMG_3001.dng", "/2024/day/IMG_3001.dng"}, {"2023/day/IMG_3001.dng", "2024/day/IMG_3001.dng"}},
        {{"/x/IMG_1.dng", "/y/x/IMG_1.dng"}, {"x/IMG_1.dng", "y/x/IMG_1.dng"}},
        {{"/same/IMG_1.dng", "/same/IMG_1.dng"}, {"same/IMG_1.dng", "same/IMG_1.dng"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(distinguishingFileNames(files(c.paths)), c.shown) << c.paths.join(", ").toStdString();
    }
}

TEST(LearnViewFormattingTest, ImportPercentTruncatesAndCountsRowRounds) {
    // Import percent truncates, so 2 of 3 (66.7%) shows 66%. Row progress rounds, so 3 of 8
    // (37.5%) shows 38%. A zero total gives 0% rather than dividing by zero.
    EXPECT_EQ(truncatedPercentText(1, 3), "33%");
    EXPECT_EQ(truncatedPercentText(2, 3), "66%");
    EXPECT_EQ(truncatedPercentText(0, 0), "0%");
    EXPECT_EQ(progressCountsText(3, 8), "3 / 8");
    EXPECT_EQ(progressPercentText(3, 8), "38%");
    // With nothing to do, the counts read 0 / 1.
    EXPECT_EQ(progressCountsText(0, 0), "0 / 1");
    EXPECT_EQ(progressPercentText(0, 0), "0%");
    EXPECT_EQ(remainingText(3, 10), "7 / 10 remaining");
    // Remaining is clamped at zero when done exceeds the total, so 5 of 3 leaves 0 / 3.
    EXPECT_EQ(remainingText(5, 3), "0 / 3 remaining");
    EXPECT_EQ(remainingText(0, 0), "0 / 0 remaining");
}

TEST(LearnViewFormattingTest, CountsTakeThePluralExceptForOne) {
    EXPECT_EQ(countText(0, " trained photo"), "0 trained photos");
    EXPECT_EQ(countText(1, " trained photo"), "1 trained photo");
    EXPECT_EQ(countText(2, " trainable photo"), "2 trainable photos");
    EXPECT_EQ(countText(1, " edited folder") + " attached", "1 edited folder attached");
}

TEST(LearnViewFormattingTest, PairConfidenceBadges) {
    struct Case { double confidence; int percent; int color; };
    // The percent is rounded, so 0.125 gives 13%. Values outside 0 to 1 are clamped: 1.2 shows
    // 100% and -0.05 shows 0%. 0.91 keeps colour 0 while 0.9 already gets colour 1.
    for (const Case& c : {Case{1.0, 100, 0}, Case{0.91, 91, 0}, Case{0.9, 90, 1}, Case{0.125, 13, 8}, Case{0.1, 10, 9},
                          Case{0.0, 0, 9}, Case{1.2, 100, 0}, Case{-0.05, 0, 9}}) {
        const PairConfidenceBadge badge = pairConfidenceBadge(c.confidence);
        EXPECT_EQ(badge.percent, c.percent) << c.confidence;
        EXPECT_EQ(badge.colorIndex, c.color) << c.confidence;
    }
    EXPECT_EQ(pairConfidencePalette()[0], QColor::fromRgbF(0.16f, 0.72f, 0.28f));
}

TEST(LearnViewFormattingTest, ScoresAndAdjustments) {
    // Buckets are tenths of the score: 9.99 is bucket 0, 10 is bucket 1 and 89.9 is bucket 8.
    // Negative scores fall in bucket 0, and 100 alone reaches bucket 10.
    const std::vector<std::pair<double, int>> buckets{{0, 0},  {9.99, 0},  {10, 1},    {55, 5},  {89.9, 8},
                                                      {90, 9}, {99.99, 9}, {100, 10}, {-3, 0}};
    for (const auto& [score, bucket] : buckets) {
        EXPECT_EQ(interpretationScoreBucket(score), bucket) << score;
    }
    // Bucket 10 shares its colour with a score of 90.
    EXPECT_EQ(interpretationScoreColor(100), interpretationScoreColor(90));
    EXPECT_EQ(roundedPercentText(87.5), "88%");
    EXPECT_EQ(roundedPercentText(0.345 * 100), "35%");
    EXPECT_EQ(adjustmentValueText(0.12), "+12%");
    EXPECT_EQ(adjustmentValueText(-0.05), "-5%");
    EXPECT_EQ(adjustmentValueText(0), "+0%");
    // The sign follows the input even when the value rounds to zero, so -0.004 shows -0%. Half a
    // percent rounds up, so 0.005 shows +1%.
    EXPECT_EQ(adjustmentValueText(-0.004), "-0%");
    EXPECT_EQ(adjustmentValueText(0.005), "+1%");
    // These pin the preview height at a small, a middle and a large height.
    EXPECT_EQ(previewHeight(600), 540);
    EXPECT_EQ(previewHeight(1000), 740);
    EXPECT_EQ(previewHeight(2000), 1080);
}

LearnInterpretationResult result() {
    LearnInterpretationResult r;
    r.id = QUuid::createUuid();
    return r;
}

TEST(LearnViewFormattingTest, BrowserSelectionAndArrowKeys) {
    const QList<LearnInterpretationResult> results{result(), result(), result()};
    // An empty list gives no selection. A missing or unknown selection falls back to the last
    // result, and a known one is kept.
    EXPECT_EQ(syncedSelection({}, results[0].id), std::nullopt);
    EXPECT_EQ(syncedSelection(results, std::nullopt), results[2].id);
    EXPECT_EQ(syncedSelection(results, QUuid::createUuid()), results[2].id);
    EXPECT_EQ(syncedSelection(results, results[0].id), results[0].id);
    EXPECT_EQ(displayedResult(results, std::nullopt)->id, results[2].id);

    // With nothing selected, moving works from the last result: +1 stays on it and -1 goes to the
    // second-to-last. Moves stop at either end.
    EXPECT_EQ(movedSelection(results, std::nullopt, +1), results[2].id);
    EXPECT_EQ(movedSelection(results, std::nullopt, -1), results[1].id);
    EXPECT_EQ(movedSelection(results, results[0].id, -1), results[0].id);
    EXPECT_EQ(movedSelection(results, results[2].id, +1), results[2].id);
    const QList<LearnInterpretationResult> one{results[0]};
    EXPECT_EQ(movedSelection(one, std::nullopt, -1), results[0].id);
    EXPECT_EQ(movedSelection(one, results[0].id, +1), results[0].id);
}

// Gives the candidate a raw file only when withOriginal is set, so a candidate built with false
// has no original and is not matched.
LearnPairCandidate candidate(double confidence, bool withOriginal = true) {
    LearnPairCandidate c;
    c.id = QUuid::createUuid();
    c.editedFileID = QUuid::createUuid();
    if (withOriginal) {
        c.rawFileID = QUuid::createUuid();
    }
    c.confidence = confidence;
    return c;
}

TEST(CreativePairingStatsTest, BucketsUseTheRoundedConfidence) {
    LearnPairingWorkspace workspace;
    // Only the six candidates with an original count as matched. The 0.9 one lacks an original and
    // is in no bucket.
    workspace.pairCandidates = {candidate(0.0), candidate(0.004), candidate(0.125), candidate(0.5),
                                candidate(0.749), candidate(0.75), candidate(0.9, false)};
    LearnConflict missing;
    missing.kind = LearnConflictKind::missingRaw;
    LearnConflict review;
    review.kind = LearnConflictKind::lowConfidence;
    review.resolution = LearnPairStatus::ignored;
    workspace.conflicts = {missing, review};

    const CreativePairingStats stats(workspace);
    QStringList first;
    for (const auto& pill : stats.firstRowPills) {
        first << pill.title + "=" + QString::number(pill.value);
    }
    // 0.749 rounds to 75% and joins 0.75 in 75%+. 0.5 is the one 50-74%, and 0.125 is the one
    // below 25%. By these expectations, 0.0 and 0.004 land in no bucket and 25-49% shows no pill.
    EXPECT_EQ(first, QStringList({"Matched=6", "75%+=2", "50-74%=1", "<25%=1"}));
    ASSERT_EQ(stats.scorePills.size(), 2);
    EXPECT_EQ(stats.scorePills[0].title, "Conflicts");
    // Only one conflict counts: the low-confidence one resolved as ignored is left out.
    EXPECT_EQ(stats.scorePills[0].value, 1);
    EXPECT_EQ(stats.scorePills[1].title, "Unmatched");
    EXPECT_EQ(CreativePairingStats::matchedPairs(workspace).size(), 6);

    // An empty workspace produces no first-row pills at all.
    EXPECT_TRUE(CreativePairingStats(LearnPairingWorkspace{}).firstRowPills.isEmpty());
}

} // namespace
} // namespace tavrin
