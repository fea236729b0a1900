/*
 * Runs a training queue one photo at a time, moving back and forth between the main thread and the
 * shared background worker. Each step trains one interpretation result on the worker, then asks
 * the repository to mark it trained, reports it, and only then starts the next step. The shared
 * Run holds the queue position, the stop flag and the artifacts written so far for each profile,
 * and callbacks drop their reports once their run is no longer current. A failure at either stage
 * ends the run through finish, which clears the run and reports how it ended.
 */
#include "learn/workflow/LearnTrainingJob.h"

#include "core/Async.h"
#include "core/Hashing.h"
#include "rendering/BackgroundWorker.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace tavrin {

// Seeded with 0, the profile's hash is combined first and then the interpretation's, so the result
// depends on that order.
size_t hashValue(const LearnTrainingQueueItem& item) noexcept {
    return hashCombine(hashCombine(0, hashValue(item.profile)), hashValue(item.interpretation));
}

namespace {

// What one photo's training does off the main thread.
struct TrainedPhoto {
    LearnTrainingResult result;
    // The artifact read back from the file just written; none when nothing was written or it
    // cannot be read.
    std::optional<LearnTrainedModelArtifact> artifact;
};

std::optional<LearnTrainedModelArtifact> readTrainedArtifact(const QString& path) {
    // An empty path or a path that is not a regular file gives none without trying to read it; any
    // exception from readFile also gives none.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    try {
        return LearnTrainedModelArtifact::readFile(path);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

LearnTrainingJob::LearnTrainingJob(LearnTrainer trainer, std::shared_ptr<LearnRepository> repository, QObject* parent)
    : QObject(parent), trainer_(std::move(trainer)), repository_(std::move(repository)) {}

LearnTrainingJob::~LearnTrainingJob() = default;

std::optional<LearnTrainedModelArtifact> LearnTrainingJob::loadTrainedModelArtifact(
    const std::optional<LearnProfile>& profile) {
    if (!profile || !profile->trainedModelPath) {
        return std::nullopt;
    }
    return readTrainedArtifact(*profile->trainedModelPath);
}

void LearnTrainingJob::start(QList<LearnTrainingQueueItem> queue) {
    // Each start makes a new Run and replaces run_, so callbacks still holding an older run can
    // tell it is no longer current.
    auto run = std::make_shared<Run>();
    run->queue = std::move(queue);
    run_ = run;
    // The loop starts on a later turn of the main thread, like a task the store starts.
    QMetaObject::invokeMethod(
        this, [this, run] { trainNextPhoto(run); }, Qt::QueuedConnection);
}

bool LearnTrainingJob::requestStop() {
    if (!run_) {
        return false;
    }
    // The flag is read only at the top of trainNextPhoto, so a photo already in flight is still
    // trained, marked and reported before the job stops.
    run_->stopRequested = true;
    return true;
}

// One step of the loop, on the main thread: photo, mark, record, next photo.
void LearnTrainingJob::trainNextPhoto(const std::shared_ptr<Run>& run) {
    if (run->stopRequested) {
        run->stopRequested = false;
        finish(run, nullptr, true);
        return;
    }
    if (run->next >= run->queue.size()) {
        finish(run, nullptr, false);
        return;
    }
    // The item is copied by value so the background task owns it once the queue moves on.
    const LearnTrainingQueueItem item = run->queue[run->next];
    const qint64 position = run->next;
    const qint64 count = run->queue.size();
    // The QPointer drops progress that arrives after the job has been destroyed, and the run_
    // check drops reports from a run that has already finished or been replaced.
    const QPointer<LearnTrainingJob> weak(this);
    const LearnTrainingService::ProgressHandler progress = [weak, run, position, count,
                                                            name = item.profile.name](qint64 completed, qint64,
                                                                                      const QString& label) {
        async::postToMain([weak, run, position, count, name, completed, label] {
            LearnTrainingJob* job = weak.data();
            if (job != nullptr && job->run_ == run && job->reports_.progress) {
                // Progress counts against the whole queue: the third photo (position 2) of five,
                // with 0 completed, reports 2 of 5, and the service's own total is ignored.
                job->reports_.progress(LearnProgressState{position + completed, std::max<qint64>(count, 1),
                                                          name + QStringLiteral(": ") + label});
            }
        });
    };
    // item.profile is a copy taken when the queue was built, so its model path may be out of date;
    // this cache carries forward the artifact written by an earlier photo of the same profile in
    // this run.
    std::optional<LearnTrainedModelArtifact> cached;
    if (const auto found = run->artifacts.constFind(item.profile.id); found != run->artifacts.constEnd()) {
        cached = *found;
    }
    QFuture<TrainedPhoto> trained = async::run(
        BackgroundWorker::shared().queue(), [trainer = trainer_, item, cached, progress] {
            const std::optional<LearnTrainedModelArtifact> existing =
                cached ? cached : loadTrainedModelArtifact(item.profile);
            TrainedPhoto photo;
            // The trainer gets a one-result batch together with the newest known artifact.
            photo.result = trainer({item.interpretation}, item.profile, existing, progress);
            if (photo.result.trainedModelURL) {
                photo.artifact = readTrainedArtifact(*photo.result.trainedModelURL);
            }
            return photo;
        });
    async::whenFinished(trained, this, [run, item](LearnTrainingJob& job, async::Outcome<TrainedPhoto> outcome) {
        if (!outcome.isSuccess()) {
            // Nothing is marked for this photo: it stays in the next queue.
            job.finish(run, outcome.error(), false);
            return;
        }
        TrainedPhoto photo = std::move(outcome).value();
        const QDateTime trainedAt = QDateTime::currentDateTimeUtc();
        // The result is marked only after training has succeeded.
        QFuture<void> marked = job.repository_->markInterpretationResultsTrained({item.interpretation.id},
                                                                                 item.profile.id);
        async::whenFinished(marked, &job, [run, item, photo, trainedAt](LearnTrainingJob& j, async::Outcome<Done> mark) {
            // The trained report comes before the mark outcome is checked, so the store updates
            // the profile even when marking failed.
            if (j.reports_.trained) {
                j.reports_.trained(item, photo.result, trainedAt, mark.isSuccess());
            }
            if (!mark.isSuccess()) {
                // The artifact holds the photo, but the result is not marked: the run stops here
                // with the error, and a later run trains the photo again in place of its example.
                j.finish(run, mark.error(), false);
                return;
            }
            // When a model was written but could not be read back, the cache entry is dropped, and
            // the next photo of that profile falls back to reading from its queued profile's path;
            // with no model URL, the cache is left as it is.
            if (photo.result.trainedModelURL) {
                if (photo.artifact) {
                    run->artifacts.insert(item.profile.id, *photo.artifact);
                } else {
                    run->artifacts.remove(item.profile.id);
                }
            }
            // The next step starts from inside this callback; the call returns once the next
            // background task has been queued.
            ++run->next;
            j.trainNextPhoto(run);
        });
    });
}

void LearnTrainingJob::finish(const std::shared_ptr<Run>& run, std::exception_ptr failure, bool stopped) {
    // run_ is cleared only if it still points at this run, so finishing a replaced run leaves the
    // current one alone.
    if (run_ == run) {
        run_.reset();
    }
    run->stopRequested = false;
    run->artifacts.clear();
    if (reports_.finished) {
        reports_.finished(std::move(failure), stopped);
    }
}

} // namespace tavrin

#include "moc_LearnTrainingJob.cpp"
