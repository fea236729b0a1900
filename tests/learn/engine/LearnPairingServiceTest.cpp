/*
 * Exercises the pairing of edited files with their originals. Fixture records are built with the
 * import service's own name helpers, handed to LearnPairingService::pair with a workspace and any
 * earlier candidates, and the returned candidates, conflicts and accepted count are checked. The
 * static helpers score, normalizedBaseName, conflictKind and matchReason are tested alone first,
 * so the pairing tests can state their expected scores as sums of name, sequence, time and folder
 * parts. Each record gets a fresh identifier, so tests tell files apart only by the records they
 * keep. keepIdentities is checked last, as a step that runs on a finished result with the previous
 * run's candidates and conflicts.
 */
#include "learn/engine/LearnPairingService.h"

#include "core/Identifiers.h"
#include "learn/engine/LearnImportService.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Fixed reference instant. Capture times are given as second offsets from it, so only their
// differences matter to the time part of the score.
const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// Builds a record the way an import would: the extension is lowered and the sequence number is
// read from the base name with the import service's helpers, so pairing sees the values a real
// library holds. Without an offset both times stay unset, and the time part of the score is then
// 0.
LearnFileRecord record(LearnFileType type, const QString& folder, const QString& name,
                       std::optional<qint64> capturedOffsetSeconds = std::nullopt) {
    LearnFileRecord r;
    r.id = makeUuid();
    r.filePath = folder + QLatin1Char('/') + name;
    r.fileName = name;
    r.fileExtension = LearnImportService::pathExtension(name).toLower();
    r.folderPath = folder;
    if (capturedOffsetSeconds) {
        r.capturedAt = kT0.addSecs(*capturedOffsetSeconds);
        r.modifiedAt = r.capturedAt;
    }
    r.sequenceNumber = LearnImportService::sequenceNumber(LearnImportService::baseName(name));
    r.fileType = type;
    return r;
}

LearnFileRecord original(const QString& folder, const QString& name, std::optional<qint64> t = std::nullopt) {
    return record(LearnFileType::original, folder, name, t);
}
LearnFileRecord edited(const QString& folder, const QString& name, std::optional<qint64> t = std::nullopt) {
    return record(LearnFileType::edited, folder, name, t);
}

// The default source folder is the one the edit fixtures live in, so edits are paired unless a
// test passes other folders.
LearnPairingWorkspace workspace(const QStringList& folders = {QStringLiteral("/edits")}) {
    LearnPairingWorkspace w = LearnPairingWorkspace::empty(kT0);
    w.sourceFolderPaths = folders;
    return w;
}

// Linear scan by edited-file identifier. The pointer points into result, so it is valid only while
// that result lives and its list is not changed.
const LearnPairCandidate* candidateFor(const LearnPairingResult& result, const LearnFileRecord& edit) {
    for (const LearnPairCandidate& c : result.pairCandidates) {
        if (c.editedFileID == edit.id) {
            return &c;
        }
    }
    return nullptr;
}

// Two separate folders, so an original and an edit get the folder bonus only when a test puts both
// in kEdits.
const QString kRaw = QStringLiteral("/raw");
const QString kEdits = QStringLiteral("/edits");

} // namespace

// Only one suffix is stripped ("img_0042_final_edit" keeps "_final"), the match is case sensitive
// ("-Export" stays), and a name that is only a suffix becomes empty.
TEST(LearnPairingServiceTest, NormalisedBaseNameRemovesOneSuffix) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"img_0042_final_edit", "img_0042_final"}, {"img_0042_edited", "img_0042"}, {"img_0042-export", "img_0042"},
        {"IMG_0042-Export", "IMG_0042-Export"},     {"photo", "photo"},              {"_edit", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LearnPairingService::normalizedBaseName(QString::fromLatin1(c.name)), QString::fromLatin1(c.expected))
            << c.name;
    }
}

// Scores are sums of parts read off these rows. An equal name after lowering gives 100, a
// normalised match 88 and containment 70. An equal sequence number adds 30 ("DSC_42" against
// "IMG_0042"). Capture times within 5 seconds add 25, within 30 add 12 and within 120 add 4, and a
// shared folder adds 8. The first row traces as 100 + 30 + 25 + 8 = 163.
TEST(LearnPairingServiceTest, ScoreAddsNameSequenceTimeAndFolderAndIsSymmetric) {
    const struct {
        LearnFileRecord original;
        LearnFileRecord edited;
        int expected;
    } cases[] = {
        {original(kEdits, QStringLiteral("IMG_0042.CR3"), 0), edited(kEdits, QStringLiteral("IMG_0042.jpg"), 0), 163},
        {original(kRaw, QStringLiteral("IMG_0042.CR3")), edited(kEdits, QStringLiteral("img_0042.JPG")), 130},
        {original(kRaw, QStringLiteral("IMG_0042.CR3")), edited(kEdits, QStringLiteral("IMG_0042_Edited.jpg")), 88},
        {original(kRaw, QStringLiteral("shot_a.CR3")), edited(kEdits, QStringLiteral("shot_a copy.jpg")), 70},
        {original(kRaw, QStringLiteral("shot_a v2.CR3")), edited(kEdits, QStringLiteral("shot_a_final.jpg")), 70},
        {original(kRaw, QStringLiteral("IMG_0042.CR3")), edited(kEdits, QStringLiteral("DSC_42.jpg")), 30},
        {original(kRaw, QStringLiteral("a.CR3"), 0), edited(kEdits, QStringLiteral("b.jpg"), -5), 25},
        {original(kRaw, QStringLiteral("a.CR3"), 0), edited(kEdits, QStringLiteral("b.jpg"), 6), 12},
        {original(kRaw, QStringLiteral("a.CR3"), 0), edited(kEdits, QStringLiteral("b.jpg"), 30), 12},
        {original(kRaw, QStringLiteral("a.CR3"), 0), edited(kEdits, QStringLiteral("b.jpg"), 31), 4},
        {original(kRaw, QStringLiteral("a.CR3"), 0), edited(kEdits, QStringLiteral("b.jpg"), 120), 4},
        {original(kRaw, QStringLiteral("a.CR3"), 0), edited(kEdits, QStringLiteral("b.jpg"), 121), 0},
        {original(kRaw, QStringLiteral("a.CR3"), 0), edited(kEdits, QStringLiteral("b.jpg")), 0},
        {original(kEdits, QStringLiteral("a.CR3")), edited(kEdits, QStringLiteral("b.jpg")), 8},
        // A name that is nothing but a suffix is not contained in every other name.
        {original(kRaw, QStringLiteral("holiday.CR3")), edited(kEdits, QStringLiteral("_edit.jpg")), 0},
    };
    // Each case is scored both ways round, to check that the score does not depend on which record
    // is passed as the original.
    for (const auto& c : cases) {
        EXPECT_EQ(LearnPairingService::score(c.original, c.edited), c.expected) << c.edited.fileName.toStdString();
        EXPECT_EQ(LearnPairingService::score(c.edited, c.original), c.expected) << c.edited.fileName.toStdString();
    }
}

// The name score as the rule states it, one comparison at a time, to check the precomputed form.
int literalNameScore(const QString& originalBase, const QString& editedBase) {
    // Both names are lowered before comparing, so case never separates two names here, and
    // normalisation runs on the lowered text.
    const QString a = originalBase.toLower();
    const QString b = editedBase.toLower();
    const QString na = LearnPairingService::normalizedBaseName(a);
    const QString nb = LearnPairingService::normalizedBaseName(b);
    // Checks run from strongest to weakest and return at the first hit, so an exact name never
    // also counts as normalised or contained.
    if (a == b) {
        return 100;
    }
    if (na == nb) {
        return 88;
    }
    // An empty normalised name is excluded because every string contains the empty string; without
    // the guard "_edit" would score 70 against any name.
    return (!nb.isEmpty() && a.contains(nb)) || (!na.isEmpty() && b.contains(na)) ? 70 : 0;
}

// Sequence numbers are cleared below so the score holds only the name part. The originals and
// edits lie in different folders and carry no times, which removes the folder and time parts too.
TEST(LearnPairingServiceTest, NameScoreMatchesTheRuleOnManyNames) {
    const QStringList stems{QStringLiteral("IMG_0042"), QStringLiteral("img_0042"), QStringLiteral("IMG_0043"),
                            QStringLiteral("img_004"),  QStringLiteral("0042"),     QStringLiteral("Shot A"),
                            QStringLiteral("shot"),     QStringLiteral("Été"), QStringLiteral("éTÉ 2"),
                            QString::fromUcs4(U"𝐀x"), QStringLiteral("_EDIT"), QString()};
    // Stems mix case, accented letters, a character outside the basic plane, a bare suffix and the
    // empty string. Each suffix is one the normaliser may or may not strip, so the product covers
    // exact, normalised, contained and unrelated pairs.
    const QStringList suffixes{QString(), QStringLiteral("_edit"), QStringLiteral("-Edited"), QStringLiteral("_final"),
                               QStringLiteral(" copy"), QStringLiteral("_export_final")};
    QStringList names;
    for (const QString& stem : stems) {
        for (const QString& suffix : suffixes) {
            // The empty stem with the empty suffix is skipped, since a file needs a name. The
            // empty stem with a suffix stays and gives names that normalise to empty.
            if (!(stem + suffix).isEmpty()) {
                names.append(stem + suffix);
            }
        }
    }
    for (const QString& a : names) {
        for (const QString& b : names) {
            LearnFileRecord o = original(kRaw, a + QStringLiteral(".CR3"));
            LearnFileRecord e = edited(kEdits, b + QStringLiteral(".jpg"));
            o.sequenceNumber.reset();
            e.sequenceNumber.reset();
            ASSERT_EQ(LearnPairingService::score(o, e), literalNameScore(a, b))
                << a.toStdString() << " / " << b.toStdString();
        }
    }
}

// The rows fix the order of the rules. A claimed original gives multipleEditsPerRaw whatever the
// scores. A runner-up 5 behind makes the match manual even at 100, while one 12 behind leaves the
// decision to the best score alone (86 against 74 is still low confidence). Then a best of 88 or
// more is clear, 80 to 87 is low confidence, and below 80 needs manual selection.
TEST(LearnPairingServiceTest, ConflictRulesInOrder) {
    using K = LearnConflictKind;
    const struct {
        int best;
        std::optional<int> runnerUp;
        bool claimed;
        std::optional<K> expected;
    } cases[] = {
        {163, std::nullopt, false, std::nullopt},  {88, std::nullopt, false, std::nullopt},
        {87, std::nullopt, false, K::lowConfidence}, {80, std::nullopt, false, K::lowConfidence},
        {79, std::nullopt, false, K::manualSelectionRequired}, {8, std::nullopt, false, K::manualSelectionRequired},
        {100, 95, false, K::manualSelectionRequired},           {100, 88, false, std::nullopt},
        {95, 83, false, std::nullopt},                          {86, 74, false, K::lowConfidence},
        {163, std::nullopt, true, K::multipleEditsPerRaw},      {8, 7, true, K::multipleEditsPerRaw},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LearnPairingService::conflictKind(c.best, c.runnerUp, c.claimed), c.expected)
            << c.best << " " << c.runnerUp.value_or(-1) << " " << c.claimed;
    }
}

// Shared folder, equal times, equal names and sequence numbers give 163.
TEST(LearnPairingServiceTest, ClearMatchIsSuggestedWithItsReason) {
    const LearnFileRecord raw = original(kEdits, QStringLiteral("IMG_0042.CR3"), 0);
    const LearnFileRecord edit = edited(kEdits, QStringLiteral("IMG_0042.jpg"), 0);
    const LearnPairingResult result = LearnPairingService().pair({raw, edit}, workspace(), {});

    ASSERT_EQ(result.pairCandidates.size(), 1);
    EXPECT_TRUE(result.conflicts.isEmpty());
    EXPECT_EQ(result.acceptedPairCount, 1);
    const LearnPairCandidate& c = result.pairCandidates[0];
    EXPECT_EQ(c.editedFileID, edit.id);
    EXPECT_EQ(c.rawFileID, raw.id);
    EXPECT_EQ(c.selectedRawFileID, raw.id);
    EXPECT_EQ(c.candidateRawFileIDs, QList<QUuid>{raw.id});
    // Score 163 gives confidence 1.0 while the lower scores below give score / 100, so confidence
    // stops at 1, as the reason's percentage stops at 100.
    EXPECT_EQ(c.confidence, 1.0);
    EXPECT_EQ(c.reason, QStringLiteral("Exact filename match (100%)"));
    EXPECT_EQ(c.status, LearnPairStatus::suggested);
}

// matchReason picks its wording from the base names as written. "IMG_0042" against "img_0042" is
// not reported as an exact filename match, though the score counts it as one; the sequence number
// reason is used instead.
TEST(LearnPairingServiceTest, ReasonComparesBaseNamesWithTheirCase) {
    const LearnFileRecord raw = original(kRaw, QStringLiteral("IMG_0042.CR3"));
    const LearnFileRecord lower = edited(kEdits, QStringLiteral("img_0042.jpg"));
    EXPECT_EQ(LearnPairingService::matchReason(raw, lower, 130), QStringLiteral("Sequence number match (100%)"));
    const LearnFileRecord rawA = original(kRaw, QStringLiteral("Shot_A.CR3"));
    const LearnFileRecord editA = edited(kEdits, QStringLiteral("shot_a.jpg"));
    EXPECT_EQ(LearnPairingService::matchReason(rawA, editA, 70),
              QStringLiteral("Heuristic match between Shot_A and shot_a (70%)"));
    // The percentage is clamped at 0 for a negative score, and the names keep their own case.
    EXPECT_EQ(LearnPairingService::matchReason(rawA, editA, -3),
              QStringLiteral("Heuristic match between Shot_A and shot_a (0%)"));
}

// Each row picks a score on one side of a threshold. 88 (normalised name) is suggested. 82
// (containment plus 12 for being 20 seconds apart) is low confidence. 78 (containment plus the
// shared folder) needs manual selection.
TEST(LearnPairingServiceTest, ScoreThresholdsDecideStatusAndConflict) {
    const struct {
        LearnFileRecord raw;
        LearnFileRecord edit;
        int score;
        std::optional<LearnConflictKind> conflict;
    } cases[] = {
        {original(kRaw, QStringLiteral("IMG_A.CR3")), edited(kEdits, QStringLiteral("IMG_A_edit.jpg")), 88,
         std::nullopt},
        {original(kRaw, QStringLiteral("IMG_A.CR3"), 0), edited(kEdits, QStringLiteral("IMG_A copy.jpg"), 20), 82,
         LearnConflictKind::lowConfidence},
        {original(kEdits, QStringLiteral("IMG_A.CR3")), edited(kEdits, QStringLiteral("IMG_A copy.jpg")), 78,
         LearnConflictKind::manualSelectionRequired},
        // Sharing the folder alone is enough to be a candidate, and ambiguous as the best.
        {original(kEdits, QStringLiteral("x.CR3")), edited(kEdits, QStringLiteral("y.jpg")), 8,
         LearnConflictKind::manualSelectionRequired},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(LearnPairingService::score(c.raw, c.edit), c.score);
        // The edit is in /edits, inside the default source folder, so it is paired against the
        // single original.
        const LearnPairingResult result = LearnPairingService().pair({c.raw, c.edit}, workspace(), {});
        ASSERT_EQ(result.pairCandidates.size(), 1);
        const LearnPairCandidate& candidate = result.pairCandidates[0];
        // Confidence is the score divided by 100 for every row here, since none passes 100.
        EXPECT_EQ(candidate.confidence, c.score / 100.0);
        EXPECT_EQ(candidate.rawFileID, c.raw.id);
        EXPECT_EQ(candidate.selectedRawFileID, c.raw.id);
        if (!c.conflict) {
            EXPECT_TRUE(result.conflicts.isEmpty());
            EXPECT_EQ(candidate.status, LearnPairStatus::suggested);
            EXPECT_EQ(result.acceptedPairCount, 1);
            continue;
        }
        ASSERT_EQ(result.conflicts.size(), 1) << c.score;
        EXPECT_EQ(result.conflicts[0].kind, *c.conflict);
        EXPECT_EQ(result.conflicts[0].selectedRawFileID, c.raw.id);
        EXPECT_EQ(result.conflicts[0].candidateRawFileIDs, QList<QUuid>{c.raw.id});
        EXPECT_FALSE(result.conflicts[0].resolution);
        // A conflicted candidate becomes manual and is not counted as accepted, yet it still names
        // the original it chose.
        EXPECT_EQ(candidate.status, LearnPairStatus::manual);
        EXPECT_EQ(result.acceptedPairCount, 0);
    }
    // Rows 1 and 2 are paired again to check the title and message of each conflict kind.
    const LearnPairingResult low = LearnPairingService().pair({cases[1].raw, cases[1].edit}, workspace(), {});
    EXPECT_EQ(low.conflicts[0].title, QStringLiteral("Low confidence match"));
    EXPECT_EQ(low.conflicts[0].message, QStringLiteral("The best match is plausible, but Tavrin wants you to confirm "
                                                       "it before training."));
    const LearnPairingResult manual = LearnPairingService().pair({cases[2].raw, cases[2].edit}, workspace(), {});
    EXPECT_EQ(manual.conflicts[0].title, QStringLiteral("Manual pairing needed"));
    EXPECT_EQ(manual.conflicts[0].message,
              QStringLiteral("Several original candidates look plausible. Please choose the correct one."));
}

// The comments on the originals give their scores against the edit. The edit has a time while
// exact and normalised do not, so only near gets a time bonus (25 for 2 seconds apart).
TEST(LearnPairingServiceTest, LeadOfTwelveIsNotAmbiguousButFiveIs) {
    const LearnFileRecord edit = edited(kEdits, QStringLiteral("shot_a.jpg"), 0);
    const LearnFileRecord exact = original(kRaw, QStringLiteral("shot_a.CR3"));           // 100
    const LearnFileRecord near = original(kRaw, QStringLiteral("shot_a v2.CR3"), 2);      // 70 + 25
    const LearnFileRecord normalised = original(kRaw, QStringLiteral("shot_a_edit.CR3"));  // 88

    // 100 against 95 is a lead of 5. The exact original is still selected and listed first, but
    // the conflict asks for a manual choice between both.
    const LearnPairingResult ambiguous = LearnPairingService().pair({near, exact, edit}, workspace(), {});
    ASSERT_EQ(ambiguous.conflicts.size(), 1);
    EXPECT_EQ(ambiguous.conflicts[0].kind, LearnConflictKind::manualSelectionRequired);
    EXPECT_EQ(ambiguous.conflicts[0].selectedRawFileID, exact.id);
    EXPECT_EQ(ambiguous.conflicts[0].candidateRawFileIDs, (QList<QUuid>{exact.id, near.id}));
    EXPECT_EQ(ambiguous.pairCandidates[0].rawFileID, exact.id);

    // 100 against 88 is a lead of 12. The exact original is suggested with no conflict, and the
    // runner-up stays in the candidate list.
    const LearnPairingResult clear = LearnPairingService().pair({normalised, exact, edit}, workspace(), {});
    EXPECT_TRUE(clear.conflicts.isEmpty());
    EXPECT_EQ(clear.pairCandidates[0].status, LearnPairStatus::suggested);
    EXPECT_EQ(clear.pairCandidates[0].candidateRawFileIDs, (QList<QUuid>{exact.id, normalised.id}));
}

// Both edits score 130 against the one original.
TEST(LearnPairingServiceTest, SecondEditClaimingAnOriginalRaisesMultipleEditsWithoutSelection) {
    const LearnFileRecord raw = original(kRaw, QStringLiteral("IMG_0042.CR3"));
    const LearnFileRecord first = edited(kEdits, QStringLiteral("IMG_0042.jpg"));
    const LearnFileRecord second = edited(kEdits, QStringLiteral("IMG_0042.png"));
    // Edits are paired in the order given, so the first edit claims the original and the second
    // finds it taken.
    const LearnPairingResult result = LearnPairingService().pair({raw, first, second}, workspace(), {});

    ASSERT_EQ(result.pairCandidates.size(), 2);
    EXPECT_EQ(result.pairCandidates[0].status, LearnPairStatus::suggested);
    const LearnPairCandidate& manual = result.pairCandidates[1];
    EXPECT_EQ(manual.editedFileID, second.id);
    EXPECT_EQ(manual.status, LearnPairStatus::manual);
    EXPECT_EQ(manual.rawFileID, raw.id);
    EXPECT_EQ(manual.selectedRawFileID, raw.id);
    ASSERT_EQ(result.conflicts.size(), 1);
    const LearnConflict& conflict = result.conflicts[0];
    EXPECT_EQ(conflict.kind, LearnConflictKind::multipleEditsPerRaw);
    EXPECT_EQ(conflict.editedFileID, second.id);
    // The candidate keeps the original it scored best against, but the conflict selects none,
    // leaving the choice open.
    EXPECT_FALSE(conflict.selectedRawFileID);
    EXPECT_EQ(conflict.candidateRawFileIDs, QList<QUuid>{raw.id});
    EXPECT_EQ(conflict.title, QStringLiteral("One RAW matched multiple edits"));
    EXPECT_EQ(conflict.message, QStringLiteral("This original photo already appears in another accepted pair. "
                                               "Choose another candidate or ignore this edit."));
    // Only the first edit counts as accepted.
    EXPECT_EQ(result.acceptedPairCount, 1);
}

// The low-confidence edit comes first in the input. Its conflict does not claim the original, so
// the later exact edit still gets it.
TEST(LearnPairingServiceTest, ConflictLeavesItsOriginalFreeForALaterEdit) {
    const LearnFileRecord raw = original(kRaw, QStringLiteral("IMG_A.CR3"), 0);
    const LearnFileRecord unsure = edited(kEdits, QStringLiteral("IMG_A copy.jpg"), 20);  // 82
    const LearnFileRecord exact = edited(kEdits, QStringLiteral("IMG_A.jpg"));             // 100
    const LearnPairingResult result = LearnPairingService().pair({raw, unsure, exact}, workspace(), {});
    ASSERT_EQ(result.conflicts.size(), 1);
    EXPECT_EQ(result.conflicts[0].kind, LearnConflictKind::lowConfidence);
    EXPECT_EQ(candidateFor(result, exact)->status, LearnPairStatus::suggested);
    EXPECT_EQ(result.acceptedPairCount, 1);
}

TEST(LearnPairingServiceTest, KeptCandidatesComeFirstUnchangedAndClaimTheirOriginals) {
    const LearnFileRecord rawA = original(kRaw, QStringLiteral("IMG_1.CR3"));
    const LearnFileRecord rawB = original(kRaw, QStringLiteral("IMG_2.CR3"));
    const LearnFileRecord editA = edited(kEdits, QStringLiteral("IMG_1.jpg"));
    const LearnFileRecord editB = edited(kEdits, QStringLiteral("IMG_2.jpg"));
    const LearnFileRecord editC = edited(kEdits, QStringLiteral("IMG_1_final.jpg"));
    const LearnFileRecord gone = original(kRaw, QStringLiteral("gone.CR3"));

    // Kept whatever its status or score; its original leaves the pool.
    const LearnPairCandidate kept{makeUuid(), editA.id, rawB.id, {rawB.id}, 0.3, QStringLiteral("chosen"),
                                  LearnPairStatus::manual, rawA.id};
    // Dropped: ignored, without selection, or naming a file that is gone.
    const LearnPairCandidate ignored{makeUuid(), editB.id, rawB.id, {}, 1, QString(), LearnPairStatus::ignored, rawB.id};
    const LearnPairCandidate stale{makeUuid(), editB.id, gone.id, {}, 1, QString(), LearnPairStatus::accepted, gone.id};
    const LearnPairCandidate unselected{makeUuid(), editC.id, rawA.id, {}, 1, QString(), LearnPairStatus::suggested,
                                        std::nullopt};

    // Kept candidates are passed mixed with dropped ones, and the result lists the kept one first.
    const LearnPairingResult result =
        LearnPairingService().pair({rawA, rawB, editA, editB, editC}, workspace(), {ignored, kept, stale, unselected});
    ASSERT_EQ(result.pairCandidates.size(), 3);
    // The kept candidate comes back equal in every field: its manual status, its 0.3 confidence,
    // and a rawFileID that differs from its selection. It is the selected original, rawA, that it
    // claims, not rawFileID.
    EXPECT_EQ(result.pairCandidates[0], kept);
    ASSERT_EQ(result.conflicts.size(), 1);
    EXPECT_EQ(result.conflicts[0].kind, LearnConflictKind::missingRaw);
    // editB's dropped candidates are replaced by a fresh pairing, which finds rawB free.
    EXPECT_EQ(result.pairCandidates[1].editedFileID, editB.id);
    EXPECT_EQ(result.pairCandidates[1].selectedRawFileID, rawB.id);
    EXPECT_EQ(result.pairCandidates[1].status, LearnPairStatus::suggested);
    // IMG_1_final matches only IMG_1, which the kept candidate has claimed.
    const LearnPairCandidate* c = candidateFor(result, editC);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->status, LearnPairStatus::ignored);
    EXPECT_FALSE(c->rawFileID);
    // The count is 2: the kept candidate, though its status is manual, and editB's suggestion.
    EXPECT_EQ(result.acceptedPairCount, 2);
}

// The only original is claimed by the kept candidate, so the pool for the orphan is empty.
TEST(LearnPairingServiceTest, EmptyPoolGivesMissingRawAndIgnoredCandidates) {
    const LearnFileRecord raw = original(kRaw, QStringLiteral("IMG_1.CR3"));
    const LearnFileRecord edit = edited(kEdits, QStringLiteral("IMG_1.jpg"));
    const LearnFileRecord orphan = edited(kEdits, QStringLiteral("IMG_9.jpg"));
    const LearnPairCandidate kept{makeUuid(), edit.id, raw.id, {raw.id}, 1, QString(), LearnPairStatus::accepted, raw.id};

    const LearnPairingResult result = LearnPairingService().pair({raw, edit, orphan}, workspace(), {kept});
    ASSERT_EQ(result.pairCandidates.size(), 2);
    const LearnPairCandidate& none = result.pairCandidates[1];
    EXPECT_EQ(none.editedFileID, orphan.id);
    EXPECT_FALSE(none.rawFileID);
    EXPECT_FALSE(none.selectedRawFileID);
    EXPECT_TRUE(none.candidateRawFileIDs.isEmpty());
    EXPECT_EQ(none.confidence, 0.0);
    EXPECT_EQ(none.reason, QStringLiteral("No RAW candidate found"));
    EXPECT_EQ(none.status, LearnPairStatus::ignored);
    ASSERT_EQ(result.conflicts.size(), 1);
    EXPECT_EQ(result.conflicts[0].kind, LearnConflictKind::missingRaw);
    EXPECT_EQ(result.conflicts[0].title, QStringLiteral("No original source found"));
    EXPECT_EQ(result.conflicts[0].message,
              QStringLiteral("Tavrin could not find a likely original photo for this edited file."));
    EXPECT_TRUE(result.conflicts[0].candidateRawFileIDs.isEmpty());
    EXPECT_FALSE(result.conflicts[0].selectedRawFileID);
    EXPECT_EQ(result.acceptedPairCount, 1);

    // An ignored candidate is never kept: the next run pairs its edit again.
    const LearnPairingResult rerun = LearnPairingService().pair({raw, edit, orphan}, workspace(), result.pairCandidates);
    // The ignored candidate is dropped from the previous list, so the orphan gets a new candidate
    // with a new identifier, while the kept accepted one stays.
    EXPECT_EQ(rerun.pairCandidates.size(), 2);
    EXPECT_NE(rerun.pairCandidates[1].id, none.id);
}

// Source folders are matched as plain string prefixes. "/Photos/Out" takes in "/Photos/Outtakes",
// which is not below it as a path.
TEST(LearnPairingServiceTest, OnlyEditsBelowASourceFolderPrefixArePaired) {
    const LearnFileRecord raw = original(kRaw, QStringLiteral("IMG_1.CR3"));
    const LearnFileRecord outtake = edited(QStringLiteral("/Photos/Outtakes"), QStringLiteral("IMG_1.jpg"));
    const LearnFileRecord elsewhere = edited(QStringLiteral("/Other"), QStringLiteral("IMG_1.jpg"));
    const LearnPairingResult result =
        LearnPairingService().pair({raw, outtake, elsewhere}, workspace({QStringLiteral("/Photos/Out")}), {});
    ASSERT_EQ(result.pairCandidates.size(), 1);
    EXPECT_EQ(result.pairCandidates[0].editedFileID, outtake.id);
    EXPECT_TRUE(result.conflicts.isEmpty());

    // An edit outside every source folder gets no candidate and no conflict at all, not even a
    // missingRaw one.
    const LearnPairingResult none = LearnPairingService().pair({raw, elsewhere}, workspace(), {});
    EXPECT_TRUE(none.pairCandidates.isEmpty());
    EXPECT_TRUE(none.conflicts.isEmpty());
    EXPECT_EQ(none.acceptedPairCount, 0);
}

// Every original shares the edit's folder and nothing else, so all score 8 and only the tie order
// separates them.
TEST(LearnPairingServiceTest, EqualScoresOrderByFileNameInCodePointOrderThenLibraryOrder) {
    const LearnFileRecord edit = edited(kEdits, QStringLiteral("zzz.jpg"));
    const LearnFileRecord lowerA = original(kEdits, QStringLiteral("a.CR3"));
    const LearnFileRecord upperB = original(kEdits, QStringLiteral("B.CR3"));
    const LearnFileRecord upperA = original(kEdits, QStringLiteral("A.CR3"));
    // U+1D400 sorts after U+FF21 by code point, though its UTF-16 units sort before.
    const LearnFileRecord astral = original(kEdits, QString::fromUcs4(U"\U0001D400.CR3"));
    const LearnFileRecord fullwidth = original(kEdits, QString::fromUcs4(U"\uFF21.CR3"));

    const LearnPairingResult result =
        LearnPairingService().pair({astral, lowerA, upperB, fullwidth, upperA, edit}, workspace(), {});
    ASSERT_EQ(result.pairCandidates.size(), 1);
    // Code point order puts both upper-case letters before the lower-case one, and all three ahead
    // of the fullwidth and astral letters.
    EXPECT_EQ(result.pairCandidates[0].candidateRawFileIDs,
              (QList<QUuid>{upperA.id, upperB.id, lowerA.id, fullwidth.id, astral.id}));

    // Equal names in different folders, equally far from the edit: library order.
    const LearnFileRecord one = original(QStringLiteral("/r1"), QStringLiteral("IMG_7.CR3"));
    const LearnFileRecord two = original(QStringLiteral("/r2"), QStringLiteral("IMG_7.CR3"));
    const LearnFileRecord seven = edited(kEdits, QStringLiteral("IMG_7.jpg"));
    // With equal scores and equal file names the input order decides, so swapping the inputs swaps
    // the list.
    EXPECT_EQ(LearnPairingService().pair({two, one, seven}, workspace(), {}).pairCandidates[0].candidateRawFileIDs,
              (QList<QUuid>{two.id, one.id}));
    EXPECT_EQ(LearnPairingService().pair({one, two, seven}, workspace(), {}).pairCandidates[0].candidateRawFileIDs,
              (QList<QUuid>{one.id, two.id}));
}

// The seven originals share the edit's folder and sit 0, 10, ... 60 seconds from it. R0 scores 8 +
// 25 = 33, R1 to R3 score 8 + 12 = 20, and R4 to R6 score 8 + 4 = 12.
TEST(LearnPairingServiceTest, AtMostFiveCandidatesBestFirst) {
    QList<LearnFileRecord> files;
    for (int i = 0; i < 7; ++i) {
        files.append(original(kEdits, QStringLiteral("R%1.CR3").arg(i), i * 10));  // 8 + a time bonus
    }
    const LearnFileRecord edit = edited(kEdits, QStringLiteral("x.jpg"), 0);
    files.append(edit);
    const LearnPairingResult result = LearnPairingService().pair(files, workspace(), {});
    ASSERT_EQ(result.pairCandidates.size(), 1);
    // The cut at five falls inside the tie at 12, where file name order keeps R4 and drops R5 and
    // R6.
    EXPECT_EQ(result.pairCandidates[0].candidateRawFileIDs,
              (QList<QUuid>{files[0].id, files[1].id, files[2].id, files[3].id, files[4].id}));
    // Confidence comes from the best score alone, 33.
    EXPECT_EQ(result.pairCandidates[0].confidence, 0.33);
}

// A run pairs an open conflict's edit afresh; when it comes to the same original the pair and the
// conflict take back their identifiers. Another original, or a kept candidate's identifier, is
// never taken.
TEST(LearnPairingServiceTest, KeepIdentitiesGivesBackTheIdentifiersOfUnchangedPairsOnly) {
    const LearnFileRecord rawA = original(kRaw, QStringLiteral("IMG_0001.CR3"));
    const LearnFileRecord rawB = original(kRaw, QStringLiteral("IMG_0002.CR3"));
    const LearnFileRecord same = edited(kEdits, QStringLiteral("IMG_0001-x.jpg"));
    const LearnFileRecord moved = edited(kEdits, QStringLiteral("IMG_0002-x.jpg"));
    const LearnFileRecord keptEdit = edited(kEdits, QStringLiteral("IMG_0009.jpg"));

    // The first run is asserted to leave two candidates and two conflicts, so both edits have open
    // conflicts whose identifiers the later step can give back.
    LearnPairingResult result = LearnPairingService().pair({rawA, rawB, same, moved}, workspace(), {});
    ASSERT_EQ(result.pairCandidates.size(), 2);
    ASSERT_EQ(result.conflicts.size(), 2);
    const LearnPairCandidate kept{makeUuid(), keptEdit.id, rawB.id, {rawB.id}, 1.0, QString(),
                                  LearnPairStatus::manual, rawB.id};
    // The kept candidate is put at the front, where pair places kept ones, to check that
    // keepIdentities leaves it alone.
    result.pairCandidates.prepend(kept);

    // Each previous record is a copy of a fresh one under a new identifier, so after
    // keepIdentities the identifier shows which record was taken.
    LearnPairCandidate previousSame = *candidateFor(result, same);
    previousSame.id = makeUuid();
    LearnPairCandidate previousMoved = *candidateFor(result, moved);
    previousMoved.id = makeUuid();
    previousMoved.selectedRawFileID = rawA.id;  // the guess of the earlier run was another original
    // An earlier candidate of the kept edit under another identifier must not displace it.
    LearnPairCandidate previousKept = kept;
    previousKept.id = makeUuid();
    LearnConflict previousConflict = result.conflicts.first();
    previousConflict.id = makeUuid();
    // The first conflict's copy differs only in its identifier; the last one's copy also differs
    // in kind.
    LearnConflict otherKind = result.conflicts.last();
    otherKind.id = makeUuid();
    otherKind.kind = LearnConflictKind::lowConfidence;

    const QUuid freshMovedID = candidateFor(result, moved)->id;
    const QUuid freshSecondConflictID = result.conflicts.last().id;
    // Previous candidates and previous conflicts go in as separate lists, and result is changed in
    // place.
    LearnPairingService::keepIdentities(result, {kept, previousSame, previousMoved},
                                        {previousConflict, otherKind});
    EXPECT_EQ(result.pairCandidates.first(), kept);
    EXPECT_EQ(candidateFor(result, same)->id, previousSame.id);
    // The earlier selection named another original, so the fresh identifier stays.
    EXPECT_EQ(candidateFor(result, moved)->id, freshMovedID);
    EXPECT_EQ(result.conflicts.first().id, previousConflict.id);
    // A conflict of another kind does not give back its identifier.
    EXPECT_EQ(result.conflicts.last().id, freshSecondConflictID);

    // A second previous candidate for the kept edit must not replace the kept candidate's
    // identifier.
    LearnPairingService::keepIdentities(result, {kept, previousKept}, {});
    EXPECT_EQ(result.pairCandidates.first().id, kept.id);
}
