/*
 * Tests for LearnStore's style profiles and for the rules that decide whether a library folder may
 * be removed. Each test seeds a LearnDocument, loads a store over it, calls store methods, and
 * checks the in-memory state and the status message. Tests call settle before reading
 * storedDocument, so the persisted document is compared only after the save has run. Detaching
 * folders and removing library folders both rest on the store's folder-overlap rule, which the
 * last test checks directly with a table of path pairs.
 */
#include "LearnWorkflowTestSupport.h"

#include "core/Identifiers.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Finds the profile with the given id and returns its source folders. When no profile matches it
// returns an empty list, so checks on unknown ids compare against empty.
QStringList sourceFolders(const LearnStore& store, const QUuid& id) {
    for (const LearnProfile& profile : store.profiles()) {
        if (profile.id == id) {
            return profile.sourceFolderPaths;
        }
    }
    return {};
}

} // namespace

TEST_F(LearnStoreTest, CreatingAProfileTrimsRefusesDuplicatesAndSelectsIt) {
    seed(LearnDocument{});
    LearnStore& s = loadedStore();
    // A name made only of whitespace trims to nothing, so no profile is made and the status keeps
    // its "Ready" text.
    s.createProfile(QStringLiteral(" \n "));
    EXPECT_TRUE(s.profiles().isEmpty());
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Ready"));

    // The leading spaces and the trailing newline are trimmed from the stored name, and the new
    // profile becomes the selected one.
    s.createProfile(QStringLiteral("  Portraits \n"));
    ASSERT_EQ(s.profiles().size(), 1);
    EXPECT_EQ(s.profiles().first().name, QStringLiteral("Portraits"));
    EXPECT_EQ(s.selectedProfileID(), s.profiles().first().id);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Created style profile Portraits."));

    // The duplicate check ignores case, so "PORTRAITS" collides with "Portraits". The message
    // echoes the refused name as it was typed.
    s.createProfile(QStringLiteral("PORTRAITS"));
    EXPECT_EQ(s.profiles().size(), 1);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("A profile named PORTRAITS already exists."));
    // After the save has run, the stored document must also hold exactly one profile and keep the
    // first profile selected.
    settle(s);
    EXPECT_EQ(storedDocument().profiles.size(), 1);
    EXPECT_EQ(storedDocument().selectedProfileID, s.profiles().first().id);
}

TEST_F(LearnStoreTest, DeletingProfilesMovesTheSelectionAndRemovesOnlyTheProfilesOwnModelFolder) {
    const QString models = home.path() + QStringLiteral("/Learn/TrainingModels");
    LearnStoreOptions options;
    // Makes and returns one folder per profile id under the models directory. Deleting a profile
    // may remove this folder and nothing else.
    options.trainingModelDirectoryProvider = [models](const QUuid& id) {
        const QString folder = models + QLatin1Char('/') + uuidText(id);
        QDir().mkpath(folder);
        return folder;
    };
    LearnProfile a = learnProfile("A");
    LearnProfile b = learnProfile("B");
    LearnProfile c = learnProfile("C");
    // A model path planted outside the Learn folders: its folder must survive.
    const QString victim = home.path() + QStringLiteral("/Documents");
    touch(victim + QStringLiteral("/trained-model.json"));
    // The profile's recorded model path points outside the models directory, and the test checks
    // that deletion does not follow it.
    a.trainedModelPath = victim + QStringLiteral("/trained-model.json");
    touch(models + QLatin1Char('/') + uuidText(a.id) + QStringLiteral("/trained-model.json"));
    // A profile whose own folder is a link to somewhere else: the link's target survives.
    const QString linked = home.path() + QStringLiteral("/linked");
    touch(linked + QStringLiteral("/keep.txt"));
    // c's own model folder is a symbolic link to `linked`, so deleting c must not empty the link's
    // target.
    ASSERT_TRUE(QFile::link(linked, models + QLatin1Char('/') + uuidText(c.id)));
    // Seeds no files, profiles a, b and c, no pairing workspace, and a as the selected profile.
    seed(LearnDocument{{}, {a, b, c}, std::nullopt, a.id});
    LearnStore& s = loadedStore(options);

    s.deleteProfile(a.id);
    // Deleting the selected profile a moves the selection to b, and a's model folder is gone.
    EXPECT_EQ(s.selectedProfileID(), b.id);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Deleted style profile."));
    EXPECT_FALSE(QDir(models + QLatin1Char('/') + uuidText(a.id)).exists());
    EXPECT_TRUE(QFile::exists(victim + QStringLiteral("/trained-model.json")));

    s.deleteProfile(c.id); // not selected: the selection stays
    EXPECT_EQ(s.selectedProfileID(), b.id);
    EXPECT_TRUE(QFile::exists(linked + QStringLiteral("/keep.txt")));

    // Deleting the last profile leaves no selection at all.
    s.deleteProfile(b.id);
    EXPECT_FALSE(s.selectedProfileID());
    EXPECT_TRUE(s.profiles().isEmpty());
    settle(s);
    EXPECT_TRUE(storedDocument().profiles.isEmpty());
}

TEST_F(LearnStoreTest, AttachingAndDetachingFolders) {
    LearnProfile profile = learnProfile("Portraits", {"/E/c"});
    seed(LearnDocument{{}, {profile}, std::nullopt, std::nullopt});
    LearnStore& s = loadedStore();

    // The added count follows the paths passed in, not the new ones: three paths with a repeated
    // "/E/a" report "3 folders". The stored list holds no duplicates and comes out sorted.
    s.addFoldersToProfile({"/E/b", "/E/a", "/E/a"}, profile.id);
    EXPECT_EQ(sourceFolders(s, profile.id), (QStringList{"/E/a", "/E/b", "/E/c"}));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Added 3 folders to the profile."));
    // "/E/a" is already attached, yet the status still reports "1 folder", in the singular.
    s.addFoldersToProfile({"/E/a"}, profile.id);
    EXPECT_EQ(sourceFolders(s, profile.id), (QStringList{"/E/a", "/E/b", "/E/c"}));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Added 1 folder to the profile."));
    s.addFoldersToProfile({"/E/a/"}, profile.id); // a different string is kept
    // The list grows to four because paths are compared as exact strings when they are added.
    EXPECT_EQ(sourceFolders(s, profile.id).size(), 4);

    // Detaching removes every overlapping folder, above the given one too.
    s.removeFolderFromProfile(QStringLiteral("/E/a/b"), profile.id);
    // "/E/a/b" lies below both "/E/a" and "/E/a/", so both are dropped and "/E/b" and "/E/c" are
    // left.
    EXPECT_EQ(sourceFolders(s, profile.id), (QStringList{"/E/b", "/E/c"}));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Removed folder from the profile."));
    // An unknown profile id changes nothing, even for a folder that lies above every attached one.
    s.removeFolderFromProfile(QStringLiteral("/E"), QUuid::createUuid());
    EXPECT_EQ(sourceFolders(s, profile.id), (QStringList{"/E/b", "/E/c"}));
    settle(s);
    EXPECT_EQ(storedDocument().profiles.first().sourceFolderPaths, (QStringList{"/E/b", "/E/c"}));
}

// Detaching a folder from one profile also drops it from the pairing workspace. It takes with it
// the pairs and the conflicts of edited files under that folder, even though another profile still
// holds the folder.
TEST_F(LearnStoreTest, DetachingAFolderDropsItsPairsFromTheWorkspace) {
    const LearnFileRecord raw = learnFile("/R/a.dng", LearnFileType::original);
    const LearnFileRecord inA = learnFile("/E/a/a.jpg", LearnFileType::edited);
    const LearnFileRecord inB = learnFile("/E/b/b.jpg", LearnFileType::edited);
    const LearnPairCandidate pairA = pairCandidate(inA, raw.id, LearnPairStatus::suggested, raw.id);
    const LearnPairCandidate pairB = pairCandidate(inB, raw.id, LearnPairStatus::suggested, raw.id);
    LearnConflict conflict;
    conflict.id = QUuid::createUuid();
    conflict.editedFileID = inA.id;
    conflict.kind = LearnConflictKind::lowConfidence;
    const LearnProfile one = learnProfile("One", {"/E/a"});
    const LearnProfile two = learnProfile("Two", {"/E/a"});
    seed(LearnDocument{{raw, inA, inB}, {one, two}, workspace({"/E/a", "/E/b"}, {pairA, pairB}, {conflict}),
                       std::nullopt});
    LearnStore& s = loadedStore();

    s.removeFolderFromProfile(QStringLiteral("/E/a"), one.id);
    ASSERT_TRUE(s.pairingWorkspace());
    EXPECT_EQ(s.pairingWorkspace()->sourceFolderPaths, QStringList{"/E/b"});
    EXPECT_EQ(s.pairingWorkspace()->pairCandidates, QList<LearnPairCandidate>{pairB});
    EXPECT_TRUE(s.pairingWorkspace()->conflicts.isEmpty());
    EXPECT_EQ(s.pairingWorkspace()->state, LearnPairingWorkspaceState::ready);
    // The other profile keeps the folder.
    EXPECT_EQ(sourceFolders(s, two.id), QStringList{"/E/a"});

    s.removeFolderFromProfile(QStringLiteral("/E/b"), one.id);
    // "/E/b" is not one of profile One's folders, yet the workspace still drops it. With its last
    // source folder gone, the workspace falls back to the draft state.
    EXPECT_EQ(s.pairingWorkspace()->state, LearnPairingWorkspaceState::draft);
}

// The library holds originals above, in, below and beside "/P/A", along with edits and files held
// by the workspace. The test checks which folders report a removal reason and what a removal takes
// away.
TEST_F(LearnStoreTest, RemovalReasonsAndRemovingLibraryFolders) {
    const LearnFileRecord inP = learnFile("/P/p.dng", LearnFileType::original);
    const LearnFileRecord inPA = learnFile("/P/A/a.dng", LearnFileType::original);
    const LearnFileRecord inPAx = learnFile("/P/A/x/x.dng", LearnFileType::original);
    const LearnFileRecord inPAB = learnFile("/P/AB/ab.dng", LearnFileType::original);
    const LearnFileRecord editedInP = learnFile("/P/A/e.jpg", LearnFileType::edited);
    const LearnFileRecord rawInQ = learnFile("/Q/sub/q.dng", LearnFileType::original);
    const LearnFileRecord editedInQ = learnFile("/Q/sub/q.jpg", LearnFileType::edited);
    const LearnFileRecord editedInW = learnFile("/W/w.jpg", LearnFileType::edited);
    const LearnProfile profile = learnProfile("Portraits", {"/S/E"});
    const LearnPairCandidate pair = pairCandidate(editedInW, rawInQ.id, LearnPairStatus::manual, rawInQ.id);
    LearnPairCandidate pairOfQ = pairCandidate(editedInQ, std::nullopt);
    seed(LearnDocument{{inP, inPA, inPAx, inPAB, editedInP, rawInQ, editedInQ, editedInW},
                       {profile},
                       workspace({"/W"}, {pair, pairOfQ}),
                       std::nullopt});
    LearnStore& s = loadedStore();

    // "/S" lies above the profile's "/S/E", so the folders overlap and the profile blocks the
    // removal.
    EXPECT_EQ(s.removalReason(QStringLiteral("/S"), LearnFileType::original), QStringLiteral("Used by profile Portraits."));
    // The selected original lies in /Q/sub: in use for originals.
    EXPECT_EQ(s.removalReason(QStringLiteral("/Q"), LearnFileType::original),
              QStringLiteral("Used by the current pairing workspace."));
    // Only through the pairs' edited files: in use for edits, free for originals of /W.
    EXPECT_EQ(s.removalReason(QStringLiteral("/Q/sub"), LearnFileType::edited),
              QStringLiteral("Used by the current pairing workspace."));
    EXPECT_EQ(s.removalReason(QStringLiteral("/W"), LearnFileType::original),
              QStringLiteral("Used by the current pairing workspace.")); // a source folder
    // No profile or workspace touches "/P/A", so no reason is given.
    EXPECT_FALSE(s.removalReason(QStringLiteral("/P/A"), LearnFileType::original));

    // "/Q/./sub/" is normalised to "/Q/sub", which the workspace uses, so the removal is refused
    // and all 8 files remain.
    s.removeLibraryFolder(QStringLiteral("/Q/./sub/"), LearnFileType::original);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("That folder is still used by a profile or pair and cannot be removed."));
    EXPECT_EQ(s.files().size(), 8);

    // Of the five originals, the removal takes "/P/A/a.dng" and "/P/A/x/x.dng" (in and below the
    // folder) and also "/P/p.dng", whose folder "/P" lies above "/P/A". "/P/AB" shares only a
    // prefix, so it stays. That leaves 8 - 3 = 5 files.
    s.removeLibraryFolder(QStringLiteral("/P/A"), LearnFileType::original);
    settle(s);
    QStringList left;
    for (const LearnFileRecord& record : s.files()) {
        if (record.fileType == LearnFileType::original) {
            left.append(record.filePath);
        }
    }
    EXPECT_EQ(left, (QStringList{"/P/AB/ab.dng", "/Q/sub/q.dng"}));
    EXPECT_EQ(s.files().size(), 5); // edits stay
    EXPECT_EQ(storedDocument().files.size(), 5);
    // The removal starts a new pairing run, which settle waits for.
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Pairing finished."));
}

TEST_F(LearnStoreTest, RemovalReasonsFollowTheWorkspaceAndTheFiles) {
    const LearnFileRecord raw = learnFile("/R/x/a.dng", LearnFileType::original);
    const LearnFileRecord conflictRaw = learnFile("/C/b.dng", LearnFileType::original);
    const LearnFileRecord edited = learnFile("/E/y/a.jpg", LearnFileType::edited);
    const LearnFileRecord other = learnFile("/O/o.dng", LearnFileType::original);
    const LearnPairCandidate pair = pairCandidate(edited, raw.id);
    const LearnConflict conflict = conflictOf(edited, LearnConflictKind::burstAmbiguous, {conflictRaw.id});
    seed(LearnDocument{{raw, conflictRaw, edited, other}, {}, workspace({}, {pair}, {conflict}), std::nullopt});
    LearnStore& s = loadedStore();

    // The reason agrees with the workspace test for folders equal to, above, below and beside the
    // folders in use, written in any form, of both types.
    const QStringList folders{"/", "/R", "/R/x", "/R/x/deep", "/R/xy", "/R/./x/", "/C", "/C/b", "/Cx",
                              "/E", "/E/y", "/E/yz", "/O", "/Q", "R/x"};
    // For every file type and every folder in the list, a removal reason must be present exactly
    // when pairingWorkspaceUsesFolder reports the folder as in use. `when` labels any failure with
    // the stage it came from.
    const auto agreesWithTheWorkspace = [&](const char* when) {
        for (const LearnFileType type : kAllLearnFileTypes) {
            for (const QString& folder : folders) {
                const bool inUse = s.pairingWorkspaceUsesFolder(*s.pairingWorkspace(), folder, type);
                EXPECT_EQ(s.removalReason(folder, type).has_value(), inUse)
                    << when << " " << qPrintable(folder) << " " << qPrintable(rawValue(type));
            }
        }
    };
    agreesWithTheWorkspace("at load");
    // The pair's original lies in "/R/x", below "/R", so "/R" is blocked. "/R/xy" only shares a
    // prefix, and "/R" is free for edits because the file held there is an original.
    EXPECT_TRUE(s.removalReason(QStringLiteral("/R"), LearnFileType::original));
    EXPECT_FALSE(s.removalReason(QStringLiteral("/R/xy"), LearnFileType::original));
    EXPECT_FALSE(s.removalReason(QStringLiteral("/R"), LearnFileType::edited));

    // A changed workspace frees its folders at once.
    s.updatePairingWorkspace([](LearnPairingWorkspace& w) { w.conflicts.clear(); });
    EXPECT_FALSE(s.removalReason(QStringLiteral("/C"), LearnFileType::original));
    agreesWithTheWorkspace("without the conflict");

    // So does a file that left the library, and a folder in the workspace's sources takes one.
    s.removeLibraryFolder(QStringLiteral("/C"), LearnFileType::original);
    settle(s); // the re-pairing after the removal
    s.updatePairingWorkspace([&](LearnPairingWorkspace& w) {
        w = workspace({QStringLiteral("/O")}, {pairCandidate(edited, conflictRaw.id)}); // no longer listed
    });
    // The replacement workspace no longer refers to the original in "/R/x", so that folder is
    // free. "/O" is now blocked as a source folder, even though no pair uses it.
    EXPECT_FALSE(s.removalReason(QStringLiteral("/R/x"), LearnFileType::original));
    EXPECT_TRUE(s.removalReason(QStringLiteral("/O"), LearnFileType::original));
    agreesWithTheWorkspace("after the changes");
}

// A pairing run is already under way when the folder is removed, so the removal must not start a
// second one.
TEST_F(LearnStoreTest, RemovingALibraryFolderWhileBusyDoesNotStartPairing) {
    const LearnFileRecord raw = learnFile("/R/a.dng", LearnFileType::original);
    const LearnFileRecord edited = learnFile("/E/a.jpg", LearnFileType::edited);
    seed(LearnDocument{{raw, edited}, {}, std::nullopt, std::nullopt});
    LearnStore& s = loadedStore();
    s.runPairing();
    ASSERT_TRUE(s.isBusy());
    // The counter is attached after runPairing, so the start of that run is not counted.
    SignalCounter pairingRuns(&s, &LearnStore::pairingProgressChanged);
    s.removeLibraryFolder(QStringLiteral("/R"), LearnFileType::original);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Removed folder from the creative library."));
    EXPECT_EQ(pairingRuns.count(), 0);
    settle(s);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Pairing finished."));
    EXPECT_EQ(pairingRuns.count(), 1); // only the end of the first run
}

// The table covers equal paths, an ancestor and a descendant in both orders, a sibling that shares
// a prefix, and trailing-slash, "." and ".." forms that normalise to the same path. It also covers
// a difference only in letter case, which does not overlap, and the root, which overlaps every
// path.
TEST(LearnStoreFolderRule, PathsOverlap) {
    struct Case {
        const char* a;
        const char* b;
        bool overlap;
    };
    const Case cases[] = {
        {"/P/A", "/P/A", true},   {"/P/A", "/P/A/x", true},  {"/P/A/x", "/P/A", true},  {"/P/A", "/P/AB", false},
        {"/P/A/", "/P/A", true},  {"/P/./A", "/P/A", true},  {"/P/B/../A", "/P/A", true}, {"/P/a", "/P/A", false},
        {"/", "/P", true},        {"/P", "/Q", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LearnStore::pathsOverlap(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.overlap)
            << c.a << " " << c.b;
    }
}
