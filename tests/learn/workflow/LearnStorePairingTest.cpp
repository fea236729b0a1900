/*
 * Tests of how LearnStore pairs edited files with originals and how later runs treat earlier
 * results. runPairing takes the edited folders of the library as it is at that moment. A rerun
 * keeps pairs that the user chose, and it keeps each open conflict with its pair, its identifier
 * and its unused guess. Conflict decisions, deletions and clears change the workspace state at
 * once and reach the stored document after settle. The last two tests check the section stores:
 * LearnLibraryStore, which copies library values from a LearnStore, and LearnProfilesStore and
 * LearnTrainingStore, which hold folder ticks and training progress.
 */
#include "LearnWorkflowTestSupport.h"

#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnProfilesStore.h"
#include "learn/workflow/LearnTrainingStore.h"

#include <QTimeZone>

using namespace tavrin;
using namespace tavrin::test;


TEST_F(LearnStoreTest, PairingWithoutEditsOnlySaysSo) {
    seed(LearnDocument{{learnFile("/R/a.dng", LearnFileType::original)}, {}, std::nullopt, std::nullopt});
    LearnStore& s = loadedStore();
    // There are originals but no edited files, so pairing cannot start.
    EXPECT_FALSE(s.canStartPairing());
    SignalCounter busy(&s, &LearnStore::isBusyChanged);
    s.runPairing();
    EXPECT_EQ(s.statusMessage(), LearnStore::kImportEditedFirstText);
    EXPECT_FALSE(s.pairingWorkspace());
    EXPECT_FALSE(s.pairingProgress());
    // isBusy never changed, so the call only set the status and started no run.
    EXPECT_EQ(busy.count(), 0);
}

TEST_F(LearnStoreTest, PairingRunTakesTheEditedFoldersInOrderAndKeepsTheUsersChoices) {
    const LearnFileRecord raw1 = learnFile("/R/IMG_0001.dng", LearnFileType::original);
    const LearnFileRecord raw2 = learnFile("/R/IMG_0002.dng", LearnFileType::original);
    const LearnFileRecord e1 = learnFile("/B/IMG_0001.jpg", LearnFileType::edited);
    const LearnFileRecord e2 = learnFile("/A/y/IMG_0002.jpg", LearnFileType::edited);
    const LearnFileRecord e3 = learnFile("/A/x/cover.jpg", LearnFileType::edited);
    seed(LearnDocument{{raw1, raw2, e1, e2, e3}, {}, std::nullopt, std::nullopt});
    LearnStore& s = loadedStore();
    ASSERT_TRUE(s.canStartPairing());
    s.runPairing();
    EXPECT_TRUE(s.isBusy());
    // Progress begins at 0 of 3, one step for each edited file.
    EXPECT_EQ(s.pairingProgress(), (LearnProgressState{0, 3, QStringLiteral("Pairing original and edited files")}));
    EXPECT_FALSE(s.canStartPairing());
    settle(s);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Pairing finished."));
    EXPECT_FALSE(s.pairingProgress());
    ASSERT_TRUE(s.pairingWorkspace());
    const LearnPairingWorkspace first = *s.pairingWorkspace();
    EXPECT_EQ(first.id, LearnPairingWorkspace::defaultID());
    EXPECT_EQ(first.name, QStringLiteral("Pairing Workspace"));
    // The folders are sorted by path, although the files were seeded as /B, /A/y, /A/x.
    EXPECT_EQ(first.sourceFolderPaths, (QStringList{"/A/x", "/A/y", "/B"}));
    const LearnPairingWorkspace stored = *storedDocument().pairingWorkspace; // dates in whole seconds
    EXPECT_EQ(stored.sourceFolderPaths, first.sourceFolderPaths);
    EXPECT_EQ(stored.pairCandidates, first.pairCandidates);
    EXPECT_EQ(stored.state, first.state);

    // The user points cover.jpg at IMG_0002 by hand; a new run keeps that choice.
    const auto cover = std::find_if(first.pairCandidates.begin(), first.pairCandidates.end(),
                                    [&](const LearnPairCandidate& c) { return c.editedFileID == e3.id; });
    ASSERT_NE(cover, first.pairCandidates.end());
    // Marking the candidate manual is what tells the next run to keep the user's original.
    s.updatePairingWorkspace([&](LearnPairingWorkspace& w) {
        for (LearnPairCandidate& c : w.pairCandidates) {
            if (c.id == cover->id) {
                c.selectedRawFileID = raw2.id;
                c.status = LearnPairStatus::manual;
            }
        }
    });
    s.runPairing();
    settle(s);
    const auto kept = std::find_if(s.pairingWorkspace()->pairCandidates.begin(),
                                   s.pairingWorkspace()->pairCandidates.end(),
                                   [&](const LearnPairCandidate& c) { return c.id == cover->id; });
    ASSERT_NE(kept, s.pairingWorkspace()->pairCandidates.end());
    // The candidate keeps its identifier, its hand-picked raw2 and its manual status through the
    // rerun.
    EXPECT_EQ(kept->selectedRawFileID, raw2.id);
    EXPECT_EQ(kept->status, LearnPairStatus::manual);
}

// IMG_0001_v2.jpg only contains the original's name (ambiguous, so it claims nothing) and comes
// first; IMG_0001.jpg then pairs with the same original. A second run must not turn the guess
// of the open conflict into an accepted pair, while an original the user chose stays.
TEST_F(LearnStoreTest, RerunKeepsChosenOriginalsButNotTheGuessesOfOpenConflicts) {
    const LearnFileRecord raw = learnFile("/R/IMG_0001.dng", LearnFileType::original);
    const LearnFileRecord variant = learnFile("/E/IMG_0001_v2.jpg", LearnFileType::edited);
    const LearnFileRecord exact = learnFile("/E/IMG_0001.jpg", LearnFileType::edited);
    // Each case says whether the user confirms the guessed original before the rerun, which
    // conflict is left afterwards and whether the variant ends up paired.
    struct Case {
        const char* name;
        bool choose;
        std::optional<LearnConflictKind> conflictAfterRerun;
        bool variantPaired;
    };
    const Case cases[] = {
        // The exact pair now holds the original, so the variant has none left.
        {"left open", false, LearnConflictKind::missingRaw, false},
        {"original chosen", true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed(LearnDocument{{raw, variant, exact}, {}, std::nullopt, std::nullopt});
        LearnStore& s = loadedStore();
        s.runPairing();
        settle(s);
        // The first run leaves exactly one conflict, on the variant, which needs a manual choice.
        ASSERT_EQ(s.pairingWorkspace()->conflicts.size(), 1);
        const LearnConflict first = s.pairingWorkspace()->conflicts.first();
        EXPECT_EQ(first.editedFileID, variant.id);
        EXPECT_EQ(first.kind, LearnConflictKind::manualSelectionRequired);
        if (c.choose) {
            s.chooseConflictOriginal(first.id, raw.id);
        }
        s.runPairing();
        settle(s);
        const LearnPairingWorkspace& w = *s.pairingWorkspace();
        // Left open, the conflict turns into missingRaw on the rerun; once an original is chosen,
        // no conflict remains.
        ASSERT_EQ(w.conflicts.size(), c.conflictAfterRerun ? 1 : 0);
        if (c.conflictAfterRerun) {
            EXPECT_EQ(w.conflicts.first().editedFileID, variant.id);
            EXPECT_EQ(w.conflicts.first().kind, *c.conflictAfterRerun);
        }
        QList<LearnPairCandidate> ofVariant;
        std::copy_if(w.pairCandidates.begin(), w.pairCandidates.end(), std::back_inserter(ofVariant),
                     [&](const LearnPairCandidate& p) { return p.editedFileID == variant.id; });
        ASSERT_EQ(ofVariant.size(), 1);
        EXPECT_EQ(ofVariant.first().isPaired(), c.variantPaired);
        // Dropping the store lets the next case load a fresh one from a fresh seed.
        store.reset();
    }
}

// An open conflict's pair keeps its identifier and its conflict through every run, so whatever
// is attached to it stays; its guess is never interpreted or trained until the user decides.
TEST_F(LearnStoreTest, AnOpenConflictKeepsItsIdentityAndItsGuessStaysUnused) {
    const LearnFileRecord raw = learnFile("/R/IMG_0001.dng", LearnFileType::original);
    const LearnFileRecord variant = learnFile("/E/IMG_0001_v2.jpg", LearnFileType::edited);
    // What a first run left: the guess and its open conflict, and a result of the guess that an
    // earlier version of the application interpreted.
    const LearnPairCandidate guess = pairCandidate(variant, raw.id, LearnPairStatus::manual, raw.id);
    LearnConflict conflict = conflictOf(variant, LearnConflictKind::manualSelectionRequired, {raw.id});
    // selectedRawFileID is set but resolution is not, so the conflict still counts as open.
    conflict.selectedRawFileID = raw.id;
    const LearnInterpretationResult result =
        interpretationResult(guess, variant, raw, QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()));
    seed(LearnDocument{{raw, variant},
                       {learnProfile(QStringLiteral("Style"), {QStringLiteral("/E")})},
                       workspace({"/E"}, {guess}, {conflict}),
                       std::nullopt},
         {result});
    LearnStore& s = loadedStore();
    // Although a result is already attached, the undecided pair is neither interpretable nor
    // trainable, and it is listed as undecided.
    EXPECT_TRUE(s.interpretablePairCandidates().isEmpty());
    EXPECT_EQ(s.undecidedPairCandidateIDs(), QSet<QUuid>{guess.id});
    EXPECT_TRUE(s.makeTrainingQueue().isEmpty());
    EXPECT_EQ(s.trainableInterpretationCount(s.profiles().first().id), 0);

    // Two runs in a row keep the candidate's and the conflict's identifiers and leave the
    // resolution empty, both in memory and in the stored document.
    for (int run = 0; run < 2; ++run) {
        s.runPairing();
        settle(s);
        ASSERT_EQ(s.pairingWorkspace()->pairCandidates.size(), 1);
        ASSERT_EQ(s.pairingWorkspace()->conflicts.size(), 1);
        EXPECT_EQ(s.pairingWorkspace()->pairCandidates.first().id, guess.id);
        EXPECT_EQ(s.pairingWorkspace()->conflicts.first().id, conflict.id);
        EXPECT_EQ(s.pairingWorkspace()->conflicts.first().kind, LearnConflictKind::manualSelectionRequired);
        EXPECT_FALSE(s.pairingWorkspace()->conflicts.first().resolution);
        EXPECT_EQ(storedDocument().pairingWorkspace->pairCandidates.first().id, guess.id);
    }
    // The result attached to the guess survives the reruns unchanged.
    EXPECT_EQ(s.interpretationResults(), QList<LearnInterpretationResult>{result});
    EXPECT_TRUE(s.interpretablePairCandidates().isEmpty());

    // Confirmed, the same pair becomes interpretable and trainable; a later run keeps it as it is.
    s.chooseConflictOriginal(conflict.id, raw.id);
    ASSERT_EQ(s.interpretablePairCandidates().size(), 1);
    EXPECT_EQ(s.interpretablePairCandidates().first().id, guess.id);
    EXPECT_TRUE(s.pendingInterpretationWorkItems().isEmpty()); // its result is still attached
    // The result already attached makes one training item, without interpreting again.
    EXPECT_EQ(s.makeTrainingQueue().size(), 1);
    s.runPairing();
    settle(s);
    // A resolved conflict is not recreated on the rerun, and the pair keeps its identity and
    // manual status.
    EXPECT_TRUE(s.pairingWorkspace()->conflicts.isEmpty());
    ASSERT_EQ(s.pairingWorkspace()->pairCandidates.size(), 1);
    EXPECT_EQ(s.pairingWorkspace()->pairCandidates.first().id, guess.id);
    EXPECT_EQ(s.pairingWorkspace()->pairCandidates.first().status, LearnPairStatus::manual);
}

// Edits imported after the first run live in folders that run never saw; the next run pairs
// them too.
TEST_F(LearnStoreTest, EveryRunPairsTheEditedFoldersOfTheLibraryAsItIsThen) {
    const LearnFileRecord raw1 = learnFile("/R/IMG_0001.dng", LearnFileType::original);
    const LearnFileRecord raw2 = learnFile("/R/IMG_0002.dng", LearnFileType::original);
    const LearnFileRecord first = learnFile("/E/first/IMG_0001.jpg", LearnFileType::edited);
    const LearnFileRecord later = learnFile("/E/later/IMG_0002.jpg", LearnFileType::edited);
    const LearnPairCandidate firstPair = pairCandidate(first, raw1.id, LearnPairStatus::suggested, raw1.id);
    // The saved workspace only saw /E/first; /E/later came afterwards.
    seed(LearnDocument{{raw1, raw2, first, later}, {}, workspace({"/E/first"}, {firstPair}), std::nullopt});
    LearnStore& s = loadedStore();
    s.runPairing();
    // The total counts both edited files, not only the file in the new folder.
    EXPECT_EQ(s.pairingProgress()->total, 2);
    settle(s);
    const LearnPairingWorkspace& w = *s.pairingWorkspace();
    EXPECT_EQ(w.sourceFolderPaths, (QStringList{"/E/first", "/E/later"}));
    ASSERT_EQ(w.pairCandidates.size(), 2);
    // The earlier pair stays exactly as seeded, and the new edit is added after it, paired to
    // raw2.
    EXPECT_EQ(w.pairCandidates[0], firstPair);
    EXPECT_EQ(w.pairCandidates[1].editedFileID, later.id);
    EXPECT_EQ(w.pairCandidates[1].selectedRawFileID, raw2.id);
    EXPECT_EQ(w.state, LearnPairingWorkspaceState::ready);
}

TEST_F(LearnStoreTest, ConflictDecisionsFollowTheWorkspaceRule) {
    const LearnFileRecord raw1 = learnFile("/R/a.dng", LearnFileType::original);
    const LearnFileRecord raw2 = learnFile("/R/b.dng", LearnFileType::original);
    const LearnFileRecord edited = learnFile("/E/a.jpg", LearnFileType::edited);
    const LearnFileRecord lonely = learnFile("/E/z.jpg", LearnFileType::edited);
    const LearnPairCandidate candidate = pairCandidate(edited, raw1.id);
    const LearnPairCandidate missing = pairCandidate(lonely, std::nullopt);
    const LearnConflict low = conflictOf(edited, LearnConflictKind::lowConfidence, {raw1.id, raw2.id});
    const LearnConflict missingRaw = conflictOf(lonely, LearnConflictKind::missingRaw, {});
    const LearnPairingWorkspace start = workspace({"/E"}, {candidate, missing}, {low, missingRaw});
    // workspace() gives needsReview while conflicts are open.
    ASSERT_EQ(start.state, LearnPairingWorkspaceState::needsReview);
    seed(LearnDocument{{raw1, raw2, edited, lonely}, {}, start, std::nullopt});

    struct Case {
        const char* name;
        std::function<void(LearnStore&)> decide;
        LearnPairingWorkspaceState state;
        LearnPairStatus candidateStatus;
        std::optional<QUuid> selected;
    };
    // The missingRaw conflict of z.jpg is never decided. Choosing an original still gives ready,
    // while choosing none or ignoring leaves the workspace pairing.
    const Case cases[] = {
        {"choose an original",
         [&](LearnStore& s) { s.chooseConflictOriginal(low.id, raw2.id); },
         LearnPairingWorkspaceState::ready, LearnPairStatus::manual, raw2.id},
        {"choose none",
         [&](LearnStore& s) { s.chooseConflictOriginal(low.id, std::nullopt); },
         LearnPairingWorkspaceState::pairing, LearnPairStatus::manual, std::nullopt},
        {"ignore",
         [&](LearnStore& s) { s.ignoreConflict(low.id); },
         LearnPairingWorkspaceState::pairing, LearnPairStatus::ignored, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed(LearnDocument{{raw1, raw2, edited, lonely}, {}, start, std::nullopt});
        LearnStore& s = loadedStore();
        c.decide(s);
        const LearnPairingWorkspace& w = *s.pairingWorkspace();
        EXPECT_EQ(w.state, c.state);
        EXPECT_EQ(w.pairCandidates.first().status, c.candidateStatus);
        EXPECT_EQ(w.pairCandidates.first().selectedRawFileID, c.selected);
        // The decided conflict gets a resolution and stays in the list, so there are still two
        // conflicts.
        EXPECT_TRUE(w.conflicts.first().resolution.has_value());
        EXPECT_EQ(w.conflicts.size(), 2);
        // A decision starts no interpretation and leaves the status as it was.
        EXPECT_EQ(s.interpretationPhase(), LearnInterpretationPhase::idle);
        EXPECT_EQ(s.statusMessage(), QStringLiteral("Ready"));
        settle(s);
        // After settling, the stored workspace has the state the decision set.
        EXPECT_EQ(storedDocument().pairingWorkspace->state, c.state);
        store.reset();
    }
}

TEST_F(LearnStoreTest, DeletingAPairRemovesItsEditsOtherCandidatesAndConflictsAndClearingKeepsTheFolders) {
    const LearnFileRecord raw = learnFile("/R/a.dng", LearnFileType::original);
    const LearnFileRecord edited = learnFile("/E/a.jpg", LearnFileType::edited);
    const LearnFileRecord other = learnFile("/E/b.jpg", LearnFileType::edited);
    const LearnPairCandidate first = pairCandidate(edited, raw.id, LearnPairStatus::suggested, raw.id);
    const LearnPairCandidate second = pairCandidate(edited, raw.id);
    const LearnPairCandidate third = pairCandidate(other, raw.id, LearnPairStatus::suggested, raw.id);
    // The conflict belongs to a.jpg, which both first and second pair.
    const LearnConflict conflict = conflictOf(edited, LearnConflictKind::burstAmbiguous, {raw.id});
    seed(LearnDocument{{raw, edited, other}, {}, workspace({"/E"}, {first, second, third}, {conflict}), std::nullopt});
    LearnStore& s = loadedStore();

    // An unknown identifier changes nothing.
    s.deletePairing(QUuid::createUuid());
    EXPECT_EQ(s.pairingWorkspace()->pairCandidates.size(), 3);
    // Deleting one candidate of a.jpg removes every candidate and conflict of that edit, which
    // leaves only b.jpg's pair and, with no conflicts, the ready state.
    s.deletePairing(second.id);
    EXPECT_EQ(s.pairingWorkspace()->pairCandidates, QList<LearnPairCandidate>{third});
    EXPECT_TRUE(s.pairingWorkspace()->conflicts.isEmpty());
    EXPECT_EQ(s.pairingWorkspace()->state, LearnPairingWorkspaceState::ready);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Deleted pairing."));

    // Clearing empties the candidates but keeps the source folders, so the state falls back to
    // pairing.
    s.clearPairings();
    EXPECT_TRUE(s.pairingWorkspace()->pairCandidates.isEmpty());
    EXPECT_EQ(s.pairingWorkspace()->sourceFolderPaths, QStringList{"/E"});
    EXPECT_EQ(s.pairingWorkspace()->state, LearnPairingWorkspaceState::pairing);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Cleared pairings."));
    // The workspace's source folder keeps the edited folder in use.
    EXPECT_EQ(s.removalReason(QStringLiteral("/E"), LearnFileType::edited),
              QStringLiteral("Used by the current pairing workspace."));
    settle(s);
    EXPECT_TRUE(storedDocument().pairingWorkspace->pairCandidates.isEmpty());
}

// MARK: Section stores

TEST_F(LearnStoreTest, LibraryMirrorCopiesEveryValueAndAnnouncesEachAssignment) {
    LearnLibraryStore mirror;
    EXPECT_FALSE(mirror.importProgress());
    EXPECT_TRUE(mirror.originalFolderTree().isEmpty());
    EXPECT_EQ(mirror.originalFileCount() + mirror.editedFileCount() + mirror.originalFolderCount() +
                  mirror.editedFolderCount(),
              0);
    LearnStore& empty = makeStore();
    int notifications = 0;
    for (auto signal : {&LearnLibraryStore::importProgressChanged, &LearnLibraryStore::originalFolderTreeChanged,
                        &LearnLibraryStore::editedFolderTreeChanged, &LearnLibraryStore::originalFileCountChanged,
                        &LearnLibraryStore::editedFileCountChanged, &LearnLibraryStore::originalFolderCountChanged,
                        &LearnLibraryStore::editedFolderCountChanged}) {
        QObject::connect(&mirror, signal, [&] { ++notifications; });
    }
    // Syncing from an empty store, whose values equal the mirror's defaults, still counts seven
    // notifications, so assignments are announced whether or not a value changes.
    mirror.sync(empty);
    EXPECT_EQ(notifications, 7);
    // Drops the empty store so that loadedStore() builds one from the seed below.
    store.reset();

    seed(LearnDocument{{learnFile("/A/1.dng", LearnFileType::original), learnFile("/C/1.jpg", LearnFileType::edited)},
                       {},
                       std::nullopt,
                       std::nullopt});
    LearnStore& s = loadedStore();
    mirror.sync(s);
    EXPECT_EQ(mirror.originalFolderTree(), s.originalFolderTree());
    EXPECT_EQ(mirror.editedFolderTree(), s.editedFolderTree());
    EXPECT_EQ(mirror.originalFileCount(), 1);
    EXPECT_EQ(mirror.editedFolderCount(), 1);
}

TEST(LearnSectionStores, TickedFoldersAndTrainingProgress) {
    LearnProfilesStore profiles;
    int changes = 0;
    QObject::connect(&profiles, &LearnProfilesStore::selectedEditedFolderPathsChanged, [&] { ++changes; });
    // Three toggles and one set give four notifications.
    profiles.toggleEditedFolderSelection(QStringLiteral("/E/b"));
    profiles.toggleEditedFolderSelection(QStringLiteral("/E/a"));
    // Returns the ticked folders sorted, whatever order they were ticked in.
    EXPECT_EQ(profiles.sortedSelectedEditedFolderPaths(), (QStringList{"/E/a", "/E/b"}));
    profiles.toggleEditedFolderSelection(QStringLiteral("/E/a"));
    EXPECT_EQ(profiles.selectedEditedFolderPaths(), QSet<QString>{"/E/b"});
    profiles.setSelectedEditedFolderPaths({});
    EXPECT_TRUE(profiles.selectedEditedFolderPaths().isEmpty());
    EXPECT_EQ(changes, 4);

    LearnTrainingStore training;
    EXPECT_FALSE(training.trainingProgress());
    int progressChanges = 0;
    QObject::connect(&training, &LearnTrainingStore::trainingProgressChanged, [&] { ++progressChanges; });
    training.setTrainingProgress(LearnProgressState{1, 3, QStringLiteral("Portraits: Training photo 1 of 3")});
    // Setting the same progress again still notifies, which gives two changes.
    training.setTrainingProgress(training.trainingProgress());
    EXPECT_EQ(progressChanges, 2);
}
