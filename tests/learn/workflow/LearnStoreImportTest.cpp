/*
 * These tests cover importing photo folders into LearnStore. A folder chooser supplies the
 * folders, each supported file is counted and scanned, and the results are merged into the library
 * by path while the stored identifiers are kept. Progress and status messages are published along
 * the way, and importing edits starts a pairing run. Failure paths are checked to confirm they
 * leave the library unchanged. Separate tests cover the static helpers for library order, merging
 * and progress labels, with no store needed.
 */
#include "LearnWorkflowTestSupport.h"

#include "core/Error.h"

#include <QTimeZone>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Returns the file paths in list order, so the expected order can be compared as plain strings.
QStringList paths(const QList<LearnFileRecord>& files) {
    QStringList result;
    for (const LearnFileRecord& record : files) {
        result.append(record.filePath);
    }
    return result;
}

// Records every value the store publishes through one of its notifications.
template <typename T>
class PublishedLog {
public:
    // Each time the signal fires, the current value is read back through the getter member
    // pointer. The store must outlive the log, because the lambda holds a reference to it.
    template <typename Signal, typename Getter>
    PublishedLog(LearnStore& store, Signal signal, Getter getter) {
        // Using context_ as the receiver ties the connection to the log's lifetime, so it is
        // dropped when the log is destroyed.
        QObject::connect(&store, signal, &context_, [this, &store, getter] { values.append((store.*getter)()); });
    }
    QList<T> values;

private:
    QObject context_;
};

} // namespace

// The root holds forty dated edits in its set subfolder plus one raw file, which is not counted as
// an edit.
TEST_F(LearnStoreTest, ImportCountsScansMergesAndReportsEveryFile) {
    seed(LearnDocument{});
    const QString root = home.path() + QStringLiteral("/edits");
    for (int i = 1; i <= 40; ++i) {
        // The names are zero-padded (01 to 40) and each file is one second newer than the last, so
        // 40.jpg is the newest.
        touch(root + QStringLiteral("/set/%1.jpg").arg(i, 2, 10, QLatin1Char('0')), at(1'700'000'000 + i));
    }
    touch(root + QStringLiteral("/raw.dng")); // not an edit
    QDir().mkpath(home.path() + QStringLiteral("/empty"));

    LearnStore& s = loadedStore();
    PublishedLog<std::optional<LearnProgressState>> log(s, &LearnStore::importProgressChanged,
                                                        &LearnStore::importProgress);
    PublishedLog<QString> statuses(s, &LearnStore::statusMessageChanged, &LearnStore::statusMessage);
    QList<QPair<LearnFileType, QString>> asked;
    // The chooser returns root and root/set together, so the same forty files are reached twice,
    // followed by a folder with no photos.
    s.setFolderChooser([&](LearnFileType type, const QString& prompt) {
        asked.append({type, prompt});
        // A folder, one of its subfolders, and a folder without supported files.
        return QStringList{root, root + QStringLiteral("/set"), home.path() + QStringLiteral("/empty")};
    });
    s.importFolders(LearnFileType::edited, QStringLiteral("Import Edited Photos"));
    EXPECT_TRUE(s.isBusy());
    settle(s);

    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().second, QStringLiteral("Import Edited Photos"));
    // Counted and scanned twice, stored once; the pairing run the import started reports last.
    EXPECT_TRUE(statuses.values.contains(QStringLiteral("Imported 80 files.")));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Pairing finished."));
    EXPECT_EQ(s.files().size(), 40);
    EXPECT_EQ(s.editedFileCount(), 40);
    // Newest first.
    EXPECT_EQ(s.files().first().fileName, QStringLiteral("40.jpg"));
    // Forty files found through root plus the same forty through set give 80 counted, and the run
    // ends at 80 of 80.
    EXPECT_EQ(s.importProgress(), (LearnProgressState{80, 80, QStringLiteral("Import complete")}));

    ASSERT_GE(log.values.size(), 4);
    EXPECT_EQ(log.values.first(), (LearnProgressState{0, 80, QStringLiteral("Importing edited photos")}));
    // The overall count runs across folders while the label counts within the current folder: the
    // 40 files of the first folder plus 12 of the second give 52, shown as 12/40.
    const LearnProgressState twelfth{52, 80, QStringLiteral("Importing edited photos \u2022 12/40")};
    EXPECT_TRUE(log.values.contains(std::optional<LearnProgressState>(twelfth)));
    // The empty folder adds nothing to the 80, and its label shows 0/1 rather than 0/0, matching
    // the label rule tested at the end of this file.
    const LearnProgressState emptyFolder{80, 80, QStringLiteral("Importing edited photos \u2022 0/1")};
    EXPECT_TRUE(log.values.contains(std::optional<LearnProgressState>(emptyFolder)));
    EXPECT_EQ(storedDocument().files.size(), 40);
}

TEST_F(LearnStoreTest, ReimportKeepsIdentifiersSoPairsAndResultsStayAttached) {
    const QString raws = home.path() + QStringLiteral("/raw");
    const QString edits = home.path() + QStringLiteral("/edits");
    touch(raws + QStringLiteral("/a.dng"), at(1'700'000'000));
    touch(edits + QStringLiteral("/a.jpg"), at(1'700'000'000));
    touch(edits + QStringLiteral("/b.jpg"), at(1'700'000'100));
    const LearnFileRecord raw = learnFile(raws + QStringLiteral("/a.dng"), LearnFileType::original, at(1'700'000'000));
    const LearnFileRecord edited = learnFile(edits + QStringLiteral("/a.jpg"), LearnFileType::edited, at(1'700'000'000));
    const LearnPairCandidate pair = pairCandidate(edited, raw.id, LearnPairStatus::manual, raw.id);
    const LearnInterpretationResult result = interpretationResult(pair, edited, raw, at(1'700'000'200));
    // The seed holds a manual pair of a.jpg with a.dng and a stored result for that pair.
    seed(LearnDocument{{raw, edited}, {}, workspace({edits}, {pair}), std::nullopt}, {result});
    LearnStore& s = loadedStore();

    // Moving a.jpg's modification time forward makes the re-import bring in a changed record for a
    // path that is already stored.
    touch(edits + QStringLiteral("/a.jpg"), at(1'700'000'500)); // changed since
    s.startImport({edits}, LearnFileType::edited);
    settle(s);
    s.startImport({raws}, LearnFileType::original);
    settle(s);
    ASSERT_EQ(s.files().size(), 3);
    // The helper returns a copy of the store's record for the given path.
    const auto find = [&](const QString& path) {
        return *std::find_if(s.files().begin(), s.files().end(),
                             [&](const LearnFileRecord& r) { return r.filePath == path; });
    };
    EXPECT_EQ(find(raw.filePath).id, raw.id);
    EXPECT_EQ(find(edited.filePath).id, edited.id);
    EXPECT_EQ(find(edited.filePath).modifiedAt, at(1'700'000'500));
    // The pair the user chose survives the re-pairing, and the result still names its files.
    ASSERT_TRUE(s.pairingWorkspace());
    EXPECT_TRUE(s.pairingWorkspace()->pairCandidates.contains(pair));
    EXPECT_EQ(s.interpretationResults(), QList<LearnInterpretationResult>{result});
    EXPECT_EQ(storedResults(), QList<LearnInterpretationResult>{result});
}

TEST_F(LearnStoreTest, ImportWithoutSupportedFilesOrWithAFailingFolderChangesNothing) {
    const LearnFileRecord kept = learnFile("/kept/a.jpg", LearnFileType::edited);
    seed(LearnDocument{{kept}, {}, std::nullopt, std::nullopt});
    int scans = 0;
    LearnStoreOptions options;
    // The count for /none is zero, so that import ends before any scan is made.
    options.countSupportedFiles = [](const QStringList& folders, LearnFileType) {
        return folders.contains(QStringLiteral("/none")) ? 0 : 3;
    };
    // The second scan throws; the import must then keep nothing from the first folder's successful
    // scan.
    options.scanFolder = [&](const QString& folder, LearnFileType type, const LearnImportService::Progress&) {
        ++scans;
        if (folder == QLatin1String("/two")) {
            throw FileSystemError(2, QStringLiteral("The folder /two went away."));
        }
        return QList<LearnFileRecord>{learnFile(folder + QStringLiteral("/x.jpg"), type)};
    };
    LearnStore& s = loadedStore(options);

    s.startImport({QStringLiteral("/none")}, LearnFileType::original);
    settle(s);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("No supported original files were found."));
    EXPECT_FALSE(s.importProgress());

    s.startImport({QStringLiteral("/one"), QStringLiteral("/two"), QStringLiteral("/three")}, LearnFileType::edited);
    settle(s);
    EXPECT_EQ(scans, 2); // the third folder is never started
    EXPECT_EQ(s.statusMessage(), QStringLiteral("The folder /two went away."));
    EXPECT_FALSE(s.importProgress());
    EXPECT_FALSE(s.isBusy());
    // Both the in-memory list and the stored document still hold only the seeded record.
    EXPECT_EQ(s.files(), QList<LearnFileRecord>{kept});
    EXPECT_EQ(storedDocument().files, QList<LearnFileRecord>{kept});
}

TEST_F(LearnStoreTest, ImportOfOriginalsRepairsOnlyWhenTheLibraryHasEdits) {
    const QString originals = home.path() + QStringLiteral("/raw");
    touch(originals + QStringLiteral("/IMG_1.dng"));
    seed(LearnDocument{});
    LearnStore& s = loadedStore();
    // With no edits in the library, importing originals gives no pairing workspace.
    s.startImport({originals}, LearnFileType::original);
    settle(s);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Imported 1 files."));
    EXPECT_FALSE(s.pairingWorkspace());

    const QString edits = home.path() + QStringLiteral("/edits");
    touch(edits + QStringLiteral("/IMG_1.jpg"));
    // Once edits arrive, the pairing run starts and builds a ready workspace whose source folder
    // is the edits folder.
    s.startImport({edits}, LearnFileType::edited);
    settle(s);
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Pairing finished."));
    ASSERT_TRUE(s.pairingWorkspace());
    EXPECT_EQ(s.pairingWorkspace()->sourceFolderPaths, QStringList{edits});
    EXPECT_EQ(s.pairingWorkspace()->state, LearnPairingWorkspaceState::ready);
}

TEST(LearnStoreLibraryOrder, NewestFirstThenNameIgnoringCaseAndUndatedLast) {
    const QList<LearnFileRecord> files{learnFile("/x/undated.jpg", LearnFileType::edited),
                                       learnFile("/x/B.jpg", LearnFileType::edited, at(100)),
                                       learnFile("/x/a.jpg", LearnFileType::edited, at(100)),
                                       learnFile("/x/new.jpg", LearnFileType::edited, at(200))};
    // Merging into an empty library only sorts. New (200) comes first, then a and B, both dated
    // 100, ordered by name ignoring case, and the undated file comes last.
    const QList<LearnFileRecord> merged = LearnStore::mergedFiles({}, files);
    EXPECT_EQ(paths(merged), (QStringList{"/x/new.jpg", "/x/a.jpg", "/x/B.jpg", "/x/undated.jpg"}));
    EXPECT_TRUE(LearnStore::isInLibraryOrder(files[2], files[1]));
    // An undated file never comes before a dated one.
    EXPECT_FALSE(LearnStore::isInLibraryOrder(files[0], files[1]));
}

TEST(LearnStoreLibraryOrder, MergeReplacesByPathKeepingTheStoredIdentifier) {
    const LearnFileRecord stored = learnFile("/x/a.jpg", LearnFileType::edited, at(100));
    LearnFileRecord again = learnFile("/x/a.jpg", LearnFileType::edited, at(300));
    const LearnFileRecord added = learnFile("/x/b.jpg", LearnFileType::edited, at(200));
    // The record for a.jpg appears twice in the incoming list and once in storage; all three
    // collapse to a single entry.
    const QList<LearnFileRecord> merged = LearnStore::mergedFiles({stored}, {again, added, again});
    ASSERT_EQ(merged.size(), 2);
    // The stored identifier survives while the modification time comes from the incoming record.
    EXPECT_EQ(merged[0].id, stored.id);
    EXPECT_EQ(merged[0].modifiedAt, at(300));
    EXPECT_EQ(merged[1], added);
}

TEST(LearnStoreLabels, ImportProgressLabels) {
    EXPECT_EQ(LearnStore::importLabel(LearnFileType::original), QStringLiteral("Importing original photos"));
    EXPECT_EQ(LearnStore::importFolderProgressLabel(QStringLiteral("Importing edited photos"), 12, 40),
              QStringLiteral("Importing edited photos \u2022 12/40"));
    // A zero total is shown as 0/1.
    EXPECT_EQ(LearnStore::importFolderProgressLabel(QStringLiteral("L"), 0, 0), QStringLiteral("L \u2022 0/1"));
}
