/*
 * Tests for LearnStore's training job: building the queue of untrained interpretation results for
 * each profile, running it photo by photo, marking the results as trained, and saving each
 * profile's model. The fixture installs a trainer that records, under a mutex, the existing
 * artifact and the profile name of each call. It can block on a condition variable until release()
 * and can throw a chosen error; otherwise it passes the call on to a real LearnTrainingService.
 * That service's embedder returns a fixed one-hot vector for each path, so no image is read. Tests
 * wait with waitUntil for the job to end, and with settle or isSavingIdle before reading what was
 * stored.
 */
#include "LearnWorkflowTestSupport.h"

#include "catalog/SQLiteHelpers.h"
#include "core/Identifiers.h"
#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnSectionSync.h"
#include "learn/workflow/LearnTrainingStore.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <chrono>
#include <condition_variable>
#include <gmock/gmock.h>
#include <mutex>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A result of an edit in `folder`, with its own candidate and files.
LearnInterpretationResult resultIn(const QString& folder, int n, QList<QUuid> trainedFor = {}) {
    // Every original lies in "/R", so only the edited file's folder decides which profiles queue
    // the result.
    const LearnFileRecord raw = learnFile(QStringLiteral("/R/IMG_%1.dng").arg(n), LearnFileType::original);
    const LearnFileRecord edited = learnFile(folder + QStringLiteral("/IMG_%1.jpg").arg(n), LearnFileType::edited);
    LearnInterpretationResult result = interpretationResult(pairCandidate(edited, raw.id), edited, raw, at(1000 + n));
    result.adjustmentEstimate.exposure = 0.1 * n;
    result.adjustmentEstimate.confidence = 0.9;
    // The ids are sorted by their text form, so the list has one order whatever order the caller
    // passes them in.
    std::sort(trainedFor.begin(), trainedFor.end(), [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    result.trainedProfileIDs = trainedFor;
    return result;
}

class LearnTrainingJobTest : public LearnStoreTest {
protected:
    LearnTrainingJobTest() {
        options.trainingModelDirectoryProvider = [this](const QUuid& id) {
            const QString folder = home.path() + QStringLiteral("/Learn/TrainingModels/") + uuidText(id);
            QDir().mkpath(folder);
            return folder;
        };
        // A fixed embedding per file, so no image is decoded.
        options.trainingService = LearnTrainingService(options.trainingModelDirectoryProvider, [](const QString& path) {
            Embedding embedding(8, 0.f);
            embedding[static_cast<std::size_t>(qHash(path) % 8)] = 1.f;
            return embedding;
        });
        options.trainer = [this](const QList<LearnInterpretationResult>& results, const std::optional<LearnProfile>& profile,
                                 const std::optional<LearnTrainedModelArtifact>& existing,
                                 const LearnTrainingService::ProgressHandler& progress) {
            {
                // The lock covers only the bookkeeping and the wait. The real training runs after
                // it is released, so callCount and release never wait for a training call to
                // finish.
                std::unique_lock lock(mutex);
                received.append(existing);
                trainedFor.append(profile ? profile->name : QString());
                // Blocks while `holding` is true. release() clears it and wakes the trainer, which
                // lets a test act while a photo is mid-training.
                held.wait(lock, [this] { return !holding; });
                if (!failure.isEmpty()) {
                    // A non-empty `failure` makes every call throw before training. The tests
                    // expect the failure text to become the store's status.
                    throw Error(QStringLiteral("TavrinApp.MobileNetV3Small"), 1, failure);
                }
            }
            return options.trainingService->train(results, profile, existing, progress);
        };
    }

    // The store's jobs call back into this fixture's trainer, mutex and options, which die before
    // the base class's store does: end the store here, with nothing held.
    ~LearnTrainingJobTest() override {
        // Releases first so a trainer blocked on `held` can return; otherwise the training job
        // would never end and the wait below would never succeed.
        release();
        if (store) {
            waitUntil([this] { return !store->isTraining() && store->isSavingIdle(); });
            store.reset();
        }
    }

    // Seeds the profiles and the results with no files, no workspace and no selection, then loads
    // the store with the fixture's options.
    LearnStore& storeWith(QList<LearnProfile> profiles, QList<LearnInterpretationResult> results) {
        seed(LearnDocument{{}, std::move(profiles), std::nullopt, std::nullopt}, results);
        return loadedStore(options);
    }

    // `received` gains one entry per trainer call, so its size is the number of calls.
    int callCount() {
        std::lock_guard lock(mutex);
        return static_cast<int>(received.size());
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        held.notify_all();
    }

    LearnStoreOptions options;
    std::mutex mutex;
    std::condition_variable held;
    bool holding = false;
    QString failure;
    QList<std::optional<LearnTrainedModelArtifact>> received;
    QStringList trainedFor;
};

} // namespace

TEST_F(LearnTrainingJobTest, EmptyQueueSaysSo) {
    LearnStore& s = storeWith({learnProfile("Portraits")}, {resultIn("/E", 1)});
    // Only results under a profile's source folders are queued, and this profile has none.
    EXPECT_TRUE(s.makeTrainingQueue().isEmpty()); // the profile has no folder
    EXPECT_FALSE(s.canStartTraining());
    s.startTraining();
    EXPECT_EQ(s.statusMessage(), QStringLiteral("No untrained RAW/adjustment examples are available for training."));
    EXPECT_FALSE(s.isTraining());
}

// The queue is ordered by profile and then by result. A result already trained for A is skipped
// for A but queued for B. "/E/sub" counts as lying under "/E", while "/Ex" does not.
TEST_F(LearnTrainingJobTest, QueueHoldsEachUntrainedResultOncePerProfileInProfileOrder) {
    const LearnProfile a = learnProfile("A", {"/E"});
    const LearnProfile b = learnProfile("B", {"/E"});
    const LearnInterpretationResult trainedForA = resultIn("/E/sub", 1, {a.id});
    const LearnInterpretationResult untrained = resultIn("/E", 2);
    const LearnInterpretationResult sibling = resultIn("/Ex", 3); // a folder that only begins like /E
    LearnStore& s = storeWith({a, b}, {trainedForA, untrained, sibling});

    const QList<LearnTrainingQueueItem> queue = s.makeTrainingQueue();
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue[0].profile.id, a.id);
    EXPECT_EQ(queue[0].interpretation.id, untrained.id);
    EXPECT_EQ(queue[1].profile.id, b.id);
    EXPECT_EQ(queue[1].interpretation.id, trainedForA.id);
    EXPECT_EQ(queue[2].profile.id, b.id);
    EXPECT_EQ(queue[2].interpretation.id, untrained.id);
    EXPECT_EQ(s.trainableInterpretationCount(a.id), 1);
    EXPECT_EQ(s.trainableInterpretationCount(b.id), 2);
    EXPECT_EQ(s.trainableInterpretationCount(QUuid::createUuid()), 0);
    EXPECT_TRUE(LearnStore::isInterpretationResultTrained(trainedForA, a.id));
    EXPECT_FALSE(LearnStore::isInterpretationResultTrained(trainedForA, b.id));
    EXPECT_TRUE(s.canStartTraining());
}

TEST_F(LearnTrainingJobTest, TrainsPhotoByPhotoFromTheArtifactReadBackAndMarksEachResult) {
    const LearnProfile profile = learnProfile("Portraits", {"/E"});
    const QList<LearnInterpretationResult> results{resultIn("/E", 1), resultIn("/E", 2), resultIn("/E", 3)};
    LearnStore& s = storeWith({profile}, results);
    QList<std::optional<LearnProgressState>> progress;
    QObject::connect(&s, &LearnStore::trainingProgressChanged, &s, [&] { progress.append(s.trainingProgress()); });

    s.startTraining();
    EXPECT_TRUE(s.isTraining());
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Training started."));
    // Before any photo is trained, progress reads 0 of 3 with the preparing label.
    EXPECT_EQ(s.trainingProgress(), (LearnProgressState{0, 3, QStringLiteral("Preparing training queue")}));
    EXPECT_FALSE(s.isBusy()); // training leaves the busy mark to the other jobs
    ASSERT_TRUE(waitUntil([&] { return !s.isTraining(); }));
    settle(s);

    EXPECT_EQ(s.statusMessage(), QStringLiteral("Training finished."));
    EXPECT_FALSE(s.trainingProgress());
    ASSERT_EQ(received.size(), 3);
    // The first call gets no existing artifact. Each later call gets the artifact read back from
    // disk, which lists the ids of the results trained so far.
    EXPECT_FALSE(received[0]);
    // Calls 2 and 3 receive the artifact as it was read back after the call before.
    ASSERT_TRUE(received[1]);
    EXPECT_EQ(received[1]->sourceInterpretationIDs, QList<QUuid>{results[0].id});
    ASSERT_TRUE(received[2]);
    EXPECT_EQ(received[2]->sourceInterpretationIDs, (QList<QUuid>{results[0].id, results[1].id}));

    const LearnProfile trained = *s.selectedProfile();
    ASSERT_TRUE(trained.trainedModelPath);
    EXPECT_TRUE(trained.lastTrainedAt);
    EXPECT_EQ(trained.lastTrainingSummary, QStringLiteral("Trained 3 photos."));
    EXPECT_EQ(storedDocument().profiles.first().trainedModelPath, trained.trainedModelPath);
    for (const LearnInterpretationResult& result : s.interpretationResults()) {
        EXPECT_EQ(result.trainedProfileIDs, QList<QUuid>{profile.id});
        EXPECT_TRUE(result.trainedAt);
    }
    for (const LearnInterpretationResult& result : storedResults()) {
        EXPECT_EQ(result.trainedProfileIDs, QList<QUuid>{profile.id});
    }
    EXPECT_EQ(s.interpretationResultsRevision(), 1 + 3);
    EXPECT_TRUE(s.makeTrainingQueue().isEmpty());
    EXPECT_TRUE(progress.contains(std::optional<LearnProgressState>(
        LearnProgressState{1, 3, QStringLiteral("Portraits: Training photos")})));

    const std::optional<LearnTrainedModelArtifact> artifact = s.trainedModelArtifact(profile.id);
    ASSERT_TRUE(artifact);
    EXPECT_EQ(artifact->trainingExamples.size(), 3);
    EXPECT_FALSE(s.trainedModelArtifact(QUuid::createUuid()));
    // The artifact is read from the model file, so deleting that file makes the lookup return
    // nothing.
    QFile::remove(*trained.trainedModelPath);
    EXPECT_FALSE(s.trainedModelArtifact(profile.id));
}

TEST_F(LearnTrainingJobTest, StopBeforeTheFirstPhotoTrainsNothing) {
    LearnStore& s = storeWith({learnProfile("Portraits", {"/E"})}, {resultIn("/E", 1)});
    // With no job running, a stop request leaves the Ready status unchanged.
    s.requestTrainingStop(); // no job: nothing
    EXPECT_EQ(s.statusMessage(), LearnStore::kReadyText);
    s.startTraining();
    // A second start while the job is running is ignored.
    s.startTraining(); // running: nothing
    s.requestTrainingStop();
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Stopping after the current interpretation finishes..."));
    ASSERT_TRUE(waitUntil([&] { return !s.isTraining(); }));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Training stopped."));
    EXPECT_EQ(callCount(), 0);
    // Nothing was trained, so the single result stays in the queue.
    EXPECT_EQ(s.makeTrainingQueue().size(), 1);
}

TEST_F(LearnTrainingJobTest, AFailingPhotoEndsTheJobWithItsErrorAndStaysQueued) {
    LearnStore& s = storeWith({learnProfile("Portraits", {"/E"})}, {resultIn("/E", 1), resultIn("/E", 2)});
    // The trainer throws on its first call, which ends the job. Both results stay queued and the
    // profile gets no model path.
    failure = QStringLiteral("Unable to decode image at /R/IMG_1.dng.");
    s.startTraining();
    ASSERT_TRUE(waitUntil([&] { return !s.isTraining(); }));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Unable to decode image at /R/IMG_1.dng."));
    EXPECT_EQ(callCount(), 1);
    EXPECT_EQ(s.makeTrainingQueue().size(), 2);
    EXPECT_FALSE(s.selectedProfile()->trainedModelPath);
}

TEST_F(LearnTrainingJobTest, TheEndOfTrainingLeavesAnotherJobBusy) {
    std::mutex scanMutex;
    std::condition_variable scanHeld;
    bool scanHolding = true;
    options.countSupportedFiles = [](const QStringList&, LearnFileType) { return qint64{1}; };
    // The scan blocks until scanHolding is cleared, which keeps the import, and with it the busy
    // mark, alive across the whole training run.
    options.scanFolder = [&](const QString& folder, LearnFileType type, const LearnImportService::Progress&) {
        std::unique_lock lock(scanMutex);
        scanHeld.wait(lock, [&] { return !scanHolding; });
        return QList<LearnFileRecord>{learnFile(folder + QStringLiteral("/a.dng"), type)};
    };
    LearnStore& s = storeWith({learnProfile("Portraits", {"/E"})}, {resultIn("/E", 1)});
    s.startImport({QStringLiteral("/R")}, LearnFileType::original);
    ASSERT_TRUE(s.isBusy());
    s.startTraining();
    ASSERT_TRUE(waitUntil([&] { return !s.isTraining(); }));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Training finished."));
    // Ending the training must not clear the busy mark that the blocked import still holds.
    EXPECT_TRUE(s.isBusy());
    {
        std::lock_guard lock(scanMutex);
        scanHolding = false;
    }
    scanHeld.notify_all();
    settle(s);
    EXPECT_FALSE(s.isBusy());
    EXPECT_EQ(s.files().size(), 1);
}

TEST_F(LearnTrainingJobTest, ResultsCannotChangeWhileTraining) {
    const LearnInterpretationResult result = resultIn("/E", 1);
    LearnStore& s = storeWith({learnProfile("Portraits", {"/E"})}, {result});
    // The trainer stays blocked inside its first call, so the job is running when the deletion is
    // tried.
    holding = true;
    s.startTraining();
    ASSERT_TRUE(waitUntil([&] { return callCount() == 1; }));
    // Results are locked during training, so the deletion is refused with the locked text and the
    // result remains.
    s.deleteInterpretationResult(result.id);
    EXPECT_EQ(s.statusMessage(), LearnStore::kResultsLockedText);
    EXPECT_EQ(s.interpretationResults().size(), 1);
    release();
    ASSERT_TRUE(waitUntil([&] { return !s.isTraining(); }));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Training finished."));
}

TEST_F(LearnTrainingJobTest, AMarkThatCannotBeWrittenStopsTheRunWithItsError) {
    // Writes give up quickly while another connection (the catalog) holds the write lock.
    repository = std::make_shared<LearnRepository>(databasePath(), std::chrono::milliseconds(20),
                                                   std::chrono::milliseconds(100));
    const QList<LearnInterpretationResult> results{resultIn("/E", 1), resultIn("/E", 2)};
    LearnStore& s = storeWith({learnProfile("Portraits", {"/E"})}, results);
    holding = true;
    s.startTraining();
    ASSERT_TRUE(waitUntil([&] { return callCount() == 1; }));
    SQLiteConnection catalog = SQLiteConnection::open(databasePath());
    // This second connection takes the write lock after the first call has begun, so writing the
    // first photo's trained mark fails once the trainer is released.
    executeSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), catalog.handle());
    release();
    ASSERT_TRUE(waitUntil([&] { return !s.isTraining(); }));

    EXPECT_THAT(s.statusMessage().toStdString(), ::testing::HasSubstr("locked"));
    EXPECT_EQ(callCount(), 1) << "the run stops before the next photo";
    for (const LearnInterpretationResult& result : s.interpretationResults()) {
        EXPECT_TRUE(result.trainedProfileIDs.isEmpty());
    }
    EXPECT_EQ(s.makeTrainingQueue().size(), 2);
    // The profile's save, requested with the photo's record, fails the same way and says so.
    ASSERT_TRUE(waitUntil([&] { return s.statusMessage().startsWith(QStringLiteral("The creative library could not be saved: ")); }));
    // Rolling back frees the database so the stored results can be read; none of them were marked.
    executeSQL(QStringLiteral("ROLLBACK"), catalog.handle());
    for (const LearnInterpretationResult& result : storedResults()) {
        EXPECT_TRUE(result.trainedProfileIDs.isEmpty());
    }
}

// A profile whose results were cleared can still be applied from its trained model, but only
// while that file is on disk.
TEST_F(LearnTrainingJobTest, AProfileOffersItsTrainedModelOnlyWhileTheFileIsOnDisk) {
    LearnStore& s = storeWith({learnProfile("Portraits", {"/E"})}, {resultIn("/E", 1)});
    s.startTraining();
    ASSERT_TRUE(waitUntil([&] { return !s.isTraining(); }));
    ASSERT_TRUE(s.profiles().value(0).trainedModelPath.has_value());
    const QString model = *s.profiles().value(0).trainedModelPath;
    EXPECT_TRUE(LearnStore::hasTrainedModelFile(s.profiles().value(0)));

    // Clearing the results leaves the profile's model path in place, so the model stays usable
    // while its file exists.
    s.clearInterpretationResults();
    ASSERT_TRUE(waitUntil([&] { return s.interpretationResults().isEmpty() && s.isSavingIdle(); }));
    EXPECT_TRUE(LearnStore::hasTrainedModelFile(s.profiles().value(0)));
    ASSERT_TRUE(QFile::remove(model));
    EXPECT_FALSE(LearnStore::hasTrainedModelFile(s.profiles().value(0)));

    LearnProfile other = s.profiles().value(0);
    // No path, an empty path, and a path to a directory all count as having no model file.
    for (const std::optional<QString>& path : {std::optional<QString>(), std::optional<QString>(QString()),
                                               std::optional<QString>(home.path())}) {
        other.trainedModelPath = path;
        EXPECT_FALSE(LearnStore::hasTrainedModelFile(other)) << path.value_or(QStringLiteral("(none)")).toStdString();
    }
}

// The training section's copy follows a run's progress by its `current` and is emptied at its end.
TEST_F(LearnTrainingJobTest, TheTrainingCopyFollowsTheRunsProgress) {
    LearnStore& s = storeWith({learnProfile("Portraits", {"/E"})}, {resultIn("/E", 1), resultIn("/E", 2)});
    LearnLibraryStore library;
    LearnTrainingStore training;
    LearnSectionSync sync(s, library, training);
    // After screenShown, the sync copies the store's training progress into the training section's
    // store.
    sync.screenShown();
    EXPECT_FALSE(training.trainingProgress().has_value());

    holding = true;
    s.startTraining();
    ASSERT_TRUE(waitUntil([&] { return callCount() == 1; }));
    ASSERT_TRUE(s.trainingProgress().has_value());
    // Mid-run, with the trainer held on its first photo, the copy equals the store's own progress.
    EXPECT_EQ(training.trainingProgress(), s.trainingProgress());
    release();
    ASSERT_TRUE(waitUntil([&] { return !s.isTraining(); }));
    EXPECT_FALSE(s.trainingProgress().has_value());
    EXPECT_FALSE(training.trainingProgress().has_value());
}
