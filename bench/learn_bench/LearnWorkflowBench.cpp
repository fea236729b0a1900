// Figures of the Learn store, on a database and files in a temporary folder:
//   learn_document_save_7000_files / learn_document_load_7000_files: the whole document (7,000
//     files, 2,000 pair candidates with 5 candidate originals each, 500 conflicts) saved and
//     loaded through the Learn repository (goal: 0.5 s each);
//   learn_import_<n>_files: a Learn import of n generated originals in 100 folders through the
//     store, from the start until the merged files, the trees and the counts are published
//     (goal: 3 s for 20,000), and learn_import_main_thread_stall: the longest gap between two
//     ticks of a 16 ms timer on the main thread meanwhile, less the 16 ms (goal: 50 ms);
//   learn_training_one_photo_1000_examples: a training job of one photo for a profile whose
//     artifact holds 1,000 examples (256-value embeddings; the original's embedding is given, not
//     decoded), until the photo is marked and recorded, and learn_training_main_thread_stall: the
//     longest heartbeat gap meanwhile, less the 16 ms (goal: 50 ms);
//   learn_folder_tree_removal_reasons_2000_folders: the removal reason of every node of both
//     folder trees (what the Learn library's tree refresh asks), with 1,000 folders of originals,
//     1,000 folders of edits, a 4,000-candidate pairing workspace with 800 conflicts and five
//     profiles.
#include "LearnWorkflowBench.h"

#include "BenchMetrics.h"
#include "core/Identifiers.h"
#include "learn/engine/LearnTrainedModelArtifact.h"
#include "learn/engine/LearnTrainingService.h"
#include "learn/data/LearnRepository.h"
#include "learn/workflow/LearnStore.h"
#include "rendering/DevelopRenderService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace tavrin::bench {

namespace {

// Sorts a copy of the timings and returns the upper middle one for an even count, for example {3,
// 1, 2, 4} becomes {1, 2, 3, 4} and gives 3; an empty list gives 0.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Builds one file record with a fixed 25,000,000-byte size and equal modified and capture times.
// The extension is the text after the last dot, lowercased, so "IMG_00012.CR3" gives "cr3", and a
// name without a dot gives the whole name.
LearnFileRecord fileRecord(LearnFileType type, const QString& folder, const QString& name, qint64 seconds) {
    LearnFileRecord r;
    r.id = makeUuid();
    r.filePath = folder + QLatin1Char('/') + name;
    r.fileName = name;
    r.fileExtension = name.section(QLatin1Char('.'), -1).toLower();
    r.folderPath = folder;
    r.fileSize = 25'000'000;
    r.modifiedAt = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    r.capturedAt = r.modifiedAt;
    // The sequence number is the last four digits of the timestamp, for example 1,690,000,007
    // gives 7.
    r.sequenceNumber = seconds % 10000;
    r.fileType = type;
    return r;
}

// A profile with a fresh id, one source folder, and equal creation and update times.
LearnProfile styleProfile(const QString& name, const QString& sourceFolder) {
    LearnProfile profile;
    profile.id = makeUuid();
    profile.name = name;
    profile.sourceFolderPaths = {sourceFolder};
    profile.createdAt = QDateTime::currentDateTimeUtc();
    profile.updatedAt = profile.createdAt;
    return profile;
}

// The saved document holds 5,000 originals in 20 folders of 250 and 2,000 edits in 10 folders of
// 200. Each edit's timestamp is one hour after the original of the same index.
LearnDocument largeDocument() {
    LearnDocument document;
    QList<QUuid> originals;
    for (int i = 0; i < 5000; ++i) {
        // i / 250 picks folders 0 to 19, and each original is 7 seconds after the previous one,
        // starting at 1,690,000,000.
        document.files.append(fileRecord(LearnFileType::original, QStringLiteral("/photos/raw/%1").arg(i / 250),
                                         QStringLiteral("IMG_%1.CR3").arg(i, 5, 10, QLatin1Char('0')),
                                         1'690'000'000 + i * 7));
        originals.append(document.files.last().id);
    }
    // Edits are appended after all originals, which puts edit j at files[5000 + j]; the candidate
    // loop below relies on that.
    for (int j = 0; j < 2000; ++j) {
        document.files.append(fileRecord(LearnFileType::edited, QStringLiteral("/photos/edits/%1").arg(j / 200),
                                         QStringLiteral("IMG_%1-edit.jpg").arg(j, 5, 10, QLatin1Char('0')),
                                         1'690'000'000 + j * 7 + 3600));
    }
    LearnPairingWorkspace workspace = LearnPairingWorkspace::empty(QDateTime::currentDateTimeUtc());
    workspace.sourceFolderPaths = {QStringLiteral("/photos/edits")};
    for (int j = 0; j < 2000; ++j) {
        LearnPairCandidate candidate;
        candidate.id = makeUuid();
        candidate.editedFileID = document.files[5000 + j].id;
        // Candidates are originals (2j + k) % 5000, so neighbouring edits overlap: edit 0 gets
        // originals 0 to 4, and edit 1 gets 2 to 6.
        for (int k = 0; k < 5; ++k) {
            candidate.candidateRawFileIDs.append(originals[(j * 2 + k) % originals.size()]);
        }
        // The first candidate serves as both the suggested and the selected original.
        candidate.rawFileID = candidate.candidateRawFileIDs.first();
        candidate.selectedRawFileID = candidate.rawFileID;
        candidate.confidence = 0.93;
        candidate.reason = QStringLiteral("Exact filename match (93%)");
        workspace.pairCandidates.append(candidate);
        // Only the first 500 candidates get a low-confidence conflict, and each conflict copies
        // the candidate's five originals.
        if (j < 500) {
            LearnConflict conflict;
            conflict.id = makeUuid();
            conflict.editedFileID = candidate.editedFileID;
            conflict.kind = LearnConflictKind::lowConfidence;
            conflict.title = QStringLiteral("Low confidence");
            conflict.message = QStringLiteral("Check the suggested original.");
            conflict.candidateRawFileIDs = candidate.candidateRawFileIDs;
            workspace.conflicts.append(conflict);
        }
    }
    // The state is derived only after every candidate and conflict is in, so it reflects the full
    // workspace.
    workspace.state = workspace.derivedState();
    document.pairingWorkspace = workspace;
    for (int p = 0; p < 5; ++p) {
        document.profiles.append(styleProfile(QStringLiteral("Profile %1").arg(p), QStringLiteral("/photos/edits/%1").arg(p)));
    }
    // first() always has an element here because five profiles were just appended.
    document.selectedProfileID = document.profiles.first().id;
    return document;
}

// Each run saves the same document and then reloads it. The generation returned by each load is
// passed to the next save, starting from a load of the fresh database.
void documentFigures(const QString& folder, int runs) {
    const LearnDocument document = largeDocument();
    LearnRepository repository(folder + QStringLiteral("/tavrin.sqlite3"));
    quint64 generation = repository.loadDocument().result().loadGeneration;
    std::vector<double> saves;
    std::vector<double> loads;
    LearnDocument loaded;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        QElapsedTimer timer;
        timer.start();
        // waitForFinished makes the timing cover the completed save, not just its scheduling.
        repository.saveDocument(document, generation).waitForFinished();
        saves.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        LoadedLearnDocument reloaded = repository.loadDocument().result();
        loaded = std::move(reloaded.document);
        // The next save must carry the generation of this latest load.
        generation = reloaded.loadGeneration;
        loads.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Prints the counts from the last reload. The pairing workspace is optional, and its counts
    // print as 0 when it is absent.
    std::printf("document: %lld files, %lld candidates, %lld conflicts loaded back\n",
                static_cast<long long>(loaded.files.size()),
                static_cast<long long>(loaded.pairingWorkspace ? loaded.pairingWorkspace->pairCandidates.size() : 0),
                static_cast<long long>(loaded.pairingWorkspace ? loaded.pairingWorkspace->conflicts.size() : 0));
    metric("learn_document_save_7000_files", medianOf(saves), "ms");
    metric("learn_document_load_7000_files", medianOf(loads), "ms");
}

// Runs the event loop until `done` holds.
void runUntil(const std::function<bool()>& done) {
    // Waits up to 5 ms for events on each pass instead of spinning, then checks `done` again
    // between passes.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

// The longest gap between two ticks of a 16 ms timer while it runs, less the 16 ms.
class Heartbeat {
public:
    // Measuring starts at construction. Ticks are delivered only through the event loop, so any
    // time the main thread is blocked shows up as a longer gap. PreciseTimer keeps the ticks close
    // to 16 ms.
    Heartbeat() {
        timer_.setInterval(16);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The time since the previous tick, or since construction for the first tick, in
            // milliseconds.
            longestGap_ = std::max(longestGap_, sinceTick_.nsecsElapsed() / 1e6);
            sinceTick_.restart();
        });
        sinceTick_.start();
        timer_.start();
    }
    // Subtracts the expected interval and clamps at zero, for example a 70 ms longest gap gives
    // 54.
    double stall() const { return std::max(0.0, longestGap_ - 16); }

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    double longestGap_ = 0;
};

// Creates folders 000 to 099 and spreads empty .dng files across them round-robin, for example
// file 250 becomes 050/IMG_00250.dng. Each QFile closes when it leaves its loop iteration.
void importFigures(const QString& folder, int fileCount) {
    const QString root = folder + QStringLiteral("/originals");
    QStringList folders;
    const int folderCount = 100;
    for (int f = 0; f < folderCount; ++f) {
        const QString sub = root + QStringLiteral("/%1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(sub);
        folders.append(sub);
    }
    for (int i = 0; i < fileCount; ++i) {
        QFile file(folders[i % folderCount] + QStringLiteral("/IMG_%1.dng").arg(i, 5, 10, QLatin1Char('0')));
        // If any file cannot be created, the function returns without reporting either metric.
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return;
        }
    }

    auto repository = std::make_shared<LearnRepository>(folder + QStringLiteral("/import.sqlite3"));
    LearnStore store(repository, std::make_shared<DevelopRenderService>());
    // Waits for the bootstrap load to end before starting the timer, so the store's load time is
    // not counted.
    store.bootstrap();
    runUntil([&] { return store.loadState() != LearnStore::LoadState::loading; });

    QElapsedTimer timer;
    timer.start();
    // The heartbeat is created after bootstrap, so it sees only the import.
    const Heartbeat heartbeat;
    store.startImport({root}, LearnFileType::original);
    // The import counts as done only when the store is idle, some files exist, and the published
    // original count equals the number of merged files.
    runUntil([&] { return !store.isBusy() && store.originalFileCount() == store.files().size() && !store.files().isEmpty(); });
    const double importMs = timer.nsecsElapsed() / 1e6;
    // Saving is awaited after the time is taken, so it is excluded from the figure but finishes
    // before printing and before the store is destroyed.
    runUntil([&] { return store.isSavingIdle(); });
    std::printf("import: %s; %lld files, %d folders\n", qPrintable(store.statusMessage()),
                static_cast<long long>(store.files().size()), store.originalFolderCount());
    metric(QStringLiteral("learn_import_%1_files").arg(fileCount), importMs, "ms");
    metric("learn_import_main_thread_stall", heartbeat.stall(), "ms");
}

// Returns 256 deterministic values in [0, 0.999] for each seed, for example seed 0 at index 1
// gives 104729 % 1000 = 729, so 0.729.
Embedding embeddingOf(int seed) {
    Embedding embedding(256);
    for (std::size_t i = 0; i < embedding.size(); ++i) {
        embedding[i] = static_cast<float>(((seed * 7919 + static_cast<int>(i) * 104729) % 1000) / 1000.0);
    }
    return embedding;
}

// Writes a 1,000-example artifact into models/<profile id>/ and seeds the database with the
// profile pointing at it plus one interpretation result. It then trains through a store whose
// embedding callback returns a fixed embedding, so no image is decoded.
void trainingFigures(const QString& folder) {
    const QString models = folder + QStringLiteral("/TrainingModels");
    LearnProfile profile = styleProfile(QStringLiteral("Portraits"), QStringLiteral("/photos/edits"));
    const QString modelFolder = models + QLatin1Char('/') + uuidText(profile.id);
    QDir().mkpath(modelFolder);

    LearnTrainedModelArtifact artifact;
    artifact.profileID = profile.id;
    artifact.profileName = profile.name;
    artifact.trainedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    for (int i = 0; i < 1000; ++i) {
        LearnTrainingArtifactExample example;
        example.sourceInterpretationID = makeUuid();
        example.rawFileID = makeUuid();
        example.rawFilePath = QStringLiteral("/photos/raw/IMG_%1.dng").arg(i);
        example.rawEmbedding = embeddingOf(i);
        // Exposures cycle through 0.00 to 0.19 over every 20 examples.
        example.adjustmentEstimate.exposure = (i % 20) / 100.0;
        example.adjustmentEstimate.confidence = 0.8;
        artifact.trainingExamples.append(example);
        artifact.sourceInterpretationIDs.append(example.sourceInterpretationID);
    }
    artifact.trainedExampleCount = 1000;
    const QString artifactPath = modelFolder + QLatin1Char('/') + LearnTrainingService::kTrainedModelFileName;
    {
        QFile file(artifactPath);
        // Either a failed open or a negative write result stops the figure.
        if (!file.open(QIODevice::WriteOnly) || file.write(artifact.encoded()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(artifactPath));
            return;
        }
    }
    // Set before seeding, so the stored profile names the artifact.
    profile.trainedModelPath = artifactPath;

    LearnInterpretationResult result;
    result.id = makeUuid();
    result.pairCandidateID = makeUuid();
    result.startedAt = QDateTime::currentDateTimeUtc();
    result.completedAt = result.startedAt;
    result.editedFileID = makeUuid();
    result.rawFileID = makeUuid();
    result.editedFilePath = QStringLiteral("/photos/edits/IMG_2000.jpg");
    result.rawFilePath = QStringLiteral("/photos/raw/IMG_2000.dng");
    result.adjustmentEstimate.exposure = 0.3;
    result.adjustmentEstimate.confidence = 0.9;

    const QString database = folder + QStringLiteral("/training.sqlite3");
    {
        LearnRepository seeder(database);
        const quint64 generation = seeder.loadDocument().result().loadGeneration;
        // The document has no files, the single profile, no pairing workspace, and that profile
        // selected.
        seeder.saveDocument(LearnDocument{{}, {profile}, std::nullopt, profile.id}, generation).waitForFinished();
        seeder.saveInterpretationResult(result).waitForFinished();
    }
    LearnStoreOptions options;
    // Yields the same models/<id> path as modelFolder for this profile, creating the folder if it
    // is missing.
    options.trainingModelDirectoryProvider = [models](const QUuid& id) {
        const QString path = models + QLatin1Char('/') + uuidText(id);
        QDir().mkpath(path);
        return path;
    };
    // The callback ignores the path and always returns embeddingOf(4242).
    options.trainingService =
        LearnTrainingService(options.trainingModelDirectoryProvider, [](const QString&) { return embeddingOf(4242); });
    LearnStore store(std::make_shared<LearnRepository>(database), std::make_shared<DevelopRenderService>(), options);
    store.bootstrap();
    runUntil([&] { return store.loadState() != LearnStore::LoadState::loading; });

    QElapsedTimer timer;
    timer.start();
    const Heartbeat heartbeat;
    // The figure covers the time from here until isTraining() turns false.
    store.startTraining();
    runUntil([&] { return !store.isTraining(); });
    const double trainingMs = timer.nsecsElapsed() / 1e6;
    runUntil([&] { return store.isSavingIdle(); });
    std::printf("training: %s; %s\n", qPrintable(store.statusMessage()),
                qPrintable(store.selectedProfile()->lastTrainingSummary));
    metric("learn_training_one_photo_1000_examples", trainingMs, "ms");
    metric("learn_training_main_thread_stall", heartbeat.stall(), "ms");
}

// A library of 1,000 folders of originals and 1,000 of edits, five files each; the first 4,000
// edits are paired with originals of the first 500 folders, so the other folders are free (a free
// folder is the slow case: nothing in the workspace names it).
LearnDocument manyFoldersDocument() {
    // Paths nest as /photos/raw/<i / 500>/<i / 5>, giving 10 top folders of 100 five-file leaves
    // each, for example original 1234 lies in /photos/raw/2/246.
    LearnDocument document;
    for (int i = 0; i < 5000; ++i) {
        document.files.append(fileRecord(LearnFileType::original,
                                         QStringLiteral("/photos/raw/%1/%2").arg(i / 500).arg(i / 5),
                                         QStringLiteral("IMG_%1.CR3").arg(i, 5, 10, QLatin1Char('0')),
                                         1'690'000'000 + i * 7));
    }
    for (int j = 0; j < 5000; ++j) {
        document.files.append(fileRecord(LearnFileType::edited,
                                         QStringLiteral("/photos/edits/%1/%2").arg(j / 500).arg(j / 5),
                                         QStringLiteral("IMG_%1-edit.jpg").arg(j, 5, 10, QLatin1Char('0')),
                                         1'690'000'000 + j * 7 + 3600));
    }
    LearnPairingWorkspace workspace = LearnPairingWorkspace::empty(QDateTime::currentDateTimeUtc());
    for (int j = 0; j < 4000; ++j) {
        LearnPairCandidate candidate;
        candidate.id = makeUuid();
        candidate.editedFileID = document.files[5000 + j].id;
        for (int k = 0; k < 3; ++k) {
            // Only originals 0 to 2499, in the first 500 leaf folders, are ever named. For example
            // edit 2499 gets 2499, 2516 % 2500 = 16 and 2533 % 2500 = 33.
            candidate.candidateRawFileIDs.append(document.files[(j + k * 17) % 2500].id);
        }
        candidate.rawFileID = candidate.candidateRawFileIDs.first();
        candidate.selectedRawFileID = candidate.rawFileID;
        workspace.pairCandidates.append(candidate);
        // Every fifth candidate gets a conflict, giving 800 of the 4,000.
        if (j % 5 == 0) {
            LearnConflict conflict;
            conflict.id = makeUuid();
            conflict.editedFileID = candidate.editedFileID;
            conflict.kind = LearnConflictKind::lowConfidence;
            conflict.candidateRawFileIDs = candidate.candidateRawFileIDs;
            workspace.conflicts.append(conflict);
        }
    }
    workspace.state = workspace.derivedState();
    document.pairingWorkspace = workspace;
    // Each profile points at a real leaf of edits, for example profile 1 at /photos/edits/1/100,
    // which holds edits 500 to 504.
    for (int p = 0; p < 5; ++p) {
        document.profiles.append(
            styleProfile(QStringLiteral("Profile %1").arg(p), QStringLiteral("/photos/edits/%1/%2").arg(p).arg(p * 100)));
    }
    return document;
}

// Walks the tree depth-first, asking about every node including nested ones, and returns how many
// nodes got a reason.
int askRemovalReasons(const LearnStore& store, const QList<LibraryFolderNode>& nodes, LearnFileType fileType) {
    int used = 0;
    for (const LibraryFolderNode& node : nodes) {
        used += store.removalReason(node.path, fileType) ? 1 : 0;
        used += askRemovalReasons(store, node.children, fileType);
    }
    return used;
}

// Counts every node at every depth.
int countNodes(const QList<LibraryFolderNode>& nodes) {
    int count = 0;
    for (const LibraryFolderNode& node : nodes) {
        count += 1 + countNodes(node.children);
    }
    return count;
}

// Seeds the many-folders document and then opens the store on it.
void removalReasonFigures(const QString& folder, int runs) {
    const QString database = folder + QStringLiteral("/folders.sqlite3");
    {
        LearnRepository seeder(database);
        const quint64 generation = seeder.loadDocument().result().loadGeneration;
        seeder.saveDocument(manyFoldersDocument(), generation).waitForFinished();
    }
    LearnStore store(std::make_shared<LearnRepository>(database), std::make_shared<DevelopRenderService>());
    store.bootstrap();
    // Waits until loading is over and the folder trees hold originals, so the timed passes have
    // nodes to ask about.
    runUntil([&] { return store.loadState() != LearnStore::LoadState::loading && store.originalFolderCount() > 0; });

    std::vector<double> times;
    int used = 0;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        // Each refresh follows a change of the workspace, as in the view.
        store.updatePairingWorkspace([](LearnPairingWorkspace&) {});
        QElapsedTimer timer;
        timer.start();
        // Both trees are timed together, and `used` keeps the count from the last run.
        used = askRemovalReasons(store, store.originalFolderTree(), LearnFileType::original) +
               askRemovalReasons(store, store.editedFolderTree(), LearnFileType::edited);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Waits for the store to report saving idle before printing and before the store goes out of
    // scope.
    runUntil([&] { return store.isSavingIdle(); });
    std::printf("removal reasons: %d nodes, %d in use\n",
                countNodes(store.originalFolderTree()) + countNodes(store.editedFolderTree()), used);
    metric("learn_folder_tree_removal_reasons_2000_folders", medianOf(times), "ms");
}

} // namespace

// The four figure sets run in this order in one temporary folder, each on its own database file.
// The folder is removed when `dir` goes out of scope, and nothing runs if it could not be created.
void runLearnWorkflowFigures(const LearnWorkflowBenchOptions& options) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return;
    }
    documentFigures(dir.path(), options.runs);
    importFigures(dir.path(), options.importFiles);
    trainingFigures(dir.path());
    removalReasonFigures(dir.path(), options.runs);
}

} // namespace tavrin::bench
