// The Learn jobs on their own, without a store: what a stop request and the end of the job's owner
// do to a run that is under way.
#include "LearnWorkflowTestSupport.h"

#include "learn/workflow/LearnInterpretationJob.h"
#include "learn/workflow/LearnTrainingJob.h"
#include "rendering/BackgroundWorker.h"

#include <QDir>
#include <condition_variable>
#include <mutex>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The fixture blocks until the shared repository has finished opening, so each test starts with an
// open repository that its jobs can write results into.
class LearnJobsTest : public LearnStoreTest {
protected:
    LearnJobsTest() { repository->openIfNeeded().waitForFinished(); }

    // Two photos of one profile, or two pairs, each with its own files.
    static QList<LearnTrainingQueueItem> trainingQueue() {
        // Both queue items share one profile whose folder is "/E", matching the edited paths built
        // below.
        const LearnProfile profile = learnProfile("Portraits", {"/E"});
        QList<LearnTrainingQueueItem> queue;
        for (int i = 0; i < 2; ++i) {
            const LearnFileRecord raw = learnFile(QStringLiteral("/R/IMG_%1.dng").arg(i), LearnFileType::original);
            const LearnFileRecord edited = learnFile(QStringLiteral("/E/IMG_%1.jpg").arg(i), LearnFileType::edited);
            // Each item pairs edit i with original i and gets its own time, 1000 and 1001, so the
            // two results stay distinct.
            queue.append({profile, interpretationResult(pairCandidate(edited, raw.id), edited, raw, at(1000 + i))});
        }
        return queue;
    }
};

// The training function stands in for the service. It counts its calls and then blocks on the
// condition variable, so the test can hold a photo mid-training.
TEST_F(LearnJobsTest, TrainingStopDuringAPhotoFinishesAndMarksThatPhotoThenEndsStopped) {
    std::mutex mutex;
    std::condition_variable held;
    bool holding = true;
    int calls = 0;
    LearnTrainingJob job(
        [&](const QList<LearnInterpretationResult>&, const std::optional<LearnProfile>&,
            const std::optional<LearnTrainedModelArtifact>&, const LearnTrainingService::ProgressHandler&) {
            std::unique_lock lock(mutex);
            ++calls;
            // The wait releases the mutex while blocked, which lets the test thread read calls and
            // later clear holding.
            held.wait(lock, [&] { return !holding; });
            LearnTrainingResult result;
            result.trainedExampleCount = 1;
            result.summary = QStringLiteral("Trained 1 photo.");
            return result;
        },
        repository);
    QList<bool> marks;
    std::optional<bool> endedStopped;
    // This starts as true, so the check below fails if the finished report never runs and never
    // overwrites it.
    bool runningAtEnd = true;
    job.setReports({
        .progress = {},
        .trained = [&](const LearnTrainingQueueItem&, const LearnTrainingResult&, const QDateTime&,
                       bool marked) { marks.append(marked); },
        .finished =
            [&](std::exception_ptr failure, bool stopped) {
                EXPECT_FALSE(failure);
                endedStopped = stopped;
                runningAtEnd = job.isRunning();
            },
    });

    EXPECT_FALSE(job.requestStop()) << "no run to stop";
    const QList<LearnTrainingQueueItem> queue = trainingQueue();
    job.start(queue);
    EXPECT_TRUE(job.isRunning());
    // The stop must arrive only after the first photo has entered training; otherwise the job
    // would stop before any photo and mark nothing.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return calls == 1;
    }));
    EXPECT_TRUE(job.requestStop());
    {
        // Clearing holding under the same mutex before notifying means the blocked waiter cannot
        // miss the wake-up.
        std::lock_guard lock(mutex);
        holding = false;
    }
    held.notify_all();
    ASSERT_TRUE(waitUntil([&] { return endedStopped.has_value(); }));

    EXPECT_TRUE(*endedStopped);
    EXPECT_FALSE(runningAtEnd) << "the job no longer runs when its end is reported";
    EXPECT_EQ(marks, QList<bool>{true}) << "the photo under way is recorded";
    EXPECT_EQ(calls, 1) << "the next photo never starts";
    // Once the run has ended there is again nothing to stop.
    EXPECT_FALSE(job.requestStop());
}

TEST_F(LearnJobsTest, AnInterpretationJobThatIsGoneStopsBeforeItsNextItemAndReportsNothing) {
    auto interpreter = std::make_shared<ScriptedInterpreter>(home.path() + QStringLiteral("/Learn/Interpretation"));
    QList<LearnFileRecord> files;
    QList<LearnPairCandidate> candidates;
    for (int i = 0; i < 3; ++i) {
        files.append(learnFile(QStringLiteral("/R/IMG_%1.dng").arg(i), LearnFileType::original));
        files.append(learnFile(QStringLiteral("/E/IMG_%1.jpg").arg(i), LearnFileType::edited));
        // Each edit is paired with the original appended just before it (index size - 2), which
        // serves as both the match and the chosen original.
        candidates.append(pairCandidate(files.last(), files[files.size() - 2].id, LearnPairStatus::suggested,
                                        files[files.size() - 2].id));
    }
    const QList<LearnInterpretationWorkItem> items = interpreter->makeWorkItems(files, candidates, {});
    ASSERT_EQ(items.size(), 3);

    int reports = 0;
    // The directory provider ignores its create flag and always hands back the interpreter's root.
    auto job = std::make_unique<LearnInterpretationJob>(interpreter, repository, [root = interpreter->root](bool) {
        return root;
    });
    job->setReports({
        .progress = [&](LearnInterpretationPhase, qint64, qint64, const QString&) { ++reports; },
        .saved = [&](LearnInterpretationResult, qint64, qint64) { ++reports; },
        .finished = [&](qint64, async::Outcome<LearnInterpretationJob::LoopEnd>) { ++reports; },
    });
    // The first interpreter call is held, so the job can be destroyed while an item is still under
    // way.
    interpreter->holdCall(1);
    job->start(items);
    ASSERT_TRUE(waitUntil([&] { return interpreter->callCount() == 1; }));
    // The job object is destroyed before the held call is released.
    job.reset();
    interpreter->release();

    // The item under way is still saved; then the loop asks whether to go on and ends.
    ASSERT_TRUE(waitUntil([&] { return storedResults().size() == 1; }));
    // Waiting until the shared worker's thread pool is idle ensures the loop has really ended
    // before the call and report counts are checked.
    ASSERT_TRUE(waitUntil([] { return BackgroundWorker::shared().queue().activeThreadCount() == 0; }));
    EXPECT_EQ(interpreter->callCount(), 1);
    EXPECT_EQ(reports, 0);
}

} // namespace
