// Training jobs: the training queue, the photo-by-photo loop with its marks, and the artifacts.
#include "learn/workflow/LearnStore.h"

#include "core/Error.h"
#include "core/Hashing.h"
#include "core/Identifiers.h"
#include "rendering/BackgroundWorker.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <algorithm>

namespace tavrin {

size_t hashValue(const LearnTrainingQueueItem& item) noexcept {
    return hashCombine(hashCombine(0, hashValue(item.profile)), hashValue(item.interpretation));
}

// The running job, on the main thread: its queue, the next photo, the stop request its loop reads
// before each photo, and the artifacts read back after each photo, by profile.
struct LearnStore::TrainingJob {
    QList<LearnTrainingQueueItem> queue;
    qsizetype next = 0;
    bool stopRequested = false;
    QHash<QUuid, LearnTrainedModelArtifact> artifacts;
};

namespace {

// What one photo's training does off the main thread.
struct TrainedPhoto {
    LearnTrainingResult result;
    // The artifact read back from the file just written; none when nothing was written or it
    // cannot be read.
    std::optional<LearnTrainedModelArtifact> artifact;
};

std::optional<LearnTrainedModelArtifact> readArtifact(const QString& path) {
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

// MARK: Queue

bool LearnStore::isTrainable(const LearnInterpretationResult& result, const LearnProfile& profile) {
    // A failed result holds no estimate to learn from.
    if (result.phase == LearnInterpretationPhase::failed || result.trainedProfileIDs.contains(profile.id)) {
        return false;
    }
    return std::any_of(profile.sourceFolderPaths.begin(), profile.sourceFolderPaths.end(),
                       [&](const QString& folder) { return pathsOverlap(folder, result.editedFilePath); });
}

QList<LearnTrainingQueueItem> LearnStore::makeTrainingQueue() const {
    QList<LearnTrainingQueueItem> queue;
    const QSet<QUuid> undecided = undecidedPairCandidateIDs();
    for (const LearnProfile& profile : profiles_) {
        if (profile.sourceFolderPaths.isEmpty()) {
            continue;
        }
        for (const LearnInterpretationResult& result : interpretationResults_) {
            if (isTrainable(result, profile) && !undecided.contains(result.pairCandidateID)) {
                queue.append(LearnTrainingQueueItem{profile, result});
            }
        }
    }
    return queue;
}

int LearnStore::trainableInterpretationCount(const QUuid& profileID) const {
    const auto profile = std::find_if(profiles_.begin(), profiles_.end(),
                                      [&](const LearnProfile& p) { return p.id == profileID; });
    if (profile == profiles_.end() || profile->sourceFolderPaths.isEmpty()) {
        return 0;
    }
    const QSet<QUuid> undecided = undecidedPairCandidateIDs();
    return static_cast<int>(
        std::count_if(interpretationResults_.begin(), interpretationResults_.end(), [&](const LearnInterpretationResult& r) {
            return isTrainable(r, *profile) && !undecided.contains(r.pairCandidateID);
        }));
}

bool LearnStore::isInterpretationResultTrained(const LearnInterpretationResult& result, const QUuid& profileID) {
    return result.trainedProfileIDs.contains(profileID);
}

bool LearnStore::canStartTraining() const { return !isBusy_ && !isTraining_ && !makeTrainingQueue().isEmpty(); }

// MARK: Artifacts

std::optional<LearnTrainedModelArtifact> LearnStore::loadTrainedModelArtifact(const std::optional<LearnProfile>& profile) {
    if (!profile || !profile->trainedModelPath) {
        return std::nullopt;
    }
    return readArtifact(*profile->trainedModelPath);
}

std::optional<LearnTrainedModelArtifact> LearnStore::trainedModelArtifact(const QUuid& profileID) const {
    for (const LearnProfile& profile : profiles_) {
        if (profile.id == profileID) {
            return loadTrainedModelArtifact(profile);
        }
    }
    return std::nullopt;
}

// MARK: The job

void LearnStore::startTraining() {
    if (isTraining_ || refuseUntilLoaded()) {
        return;
    }
    QList<LearnTrainingQueueItem> queue = makeTrainingQueue();
    if (queue.isEmpty()) {
        setStatusMessage(QStringLiteral("No untrained RAW/adjustment examples are available for training."));
        return;
    }
    auto job = std::make_shared<TrainingJob>();
    job->queue = std::move(queue);
    trainingJob_ = job;
    setIsTraining(true);
    setTrainingProgress(LearnProgressState{0, std::max<qint64>(job->queue.size(), 1),
                                           QStringLiteral("Preparing training queue")});
    setStatusMessage(QStringLiteral("Training started."));
    // The loop starts on a later turn of the main thread, like a task the store starts.
    QMetaObject::invokeMethod(
        this, [this, job] { trainNextPhoto(job); }, Qt::QueuedConnection);
}

void LearnStore::requestTrainingStop() {
    if (!trainingJob_) {
        return;
    }
    trainingJob_->stopRequested = true;
    // A training item is one interpretation result: the same text as stopping an interpretation.
    setStatusMessage(kStoppingInterpretationText);
}

// One step of the loop, on the main thread. The photo is trained on the shared worker (reading the
// profile's artifact, training, reading the written artifact back), so the window stays responsive;
// the loop itself keeps its order here: photo, mark, record, next photo.
void LearnStore::trainNextPhoto(const std::shared_ptr<TrainingJob>& job) {
    if (job->stopRequested) {
        job->stopRequested = false;
        finishTraining(job, nullptr, true);
        return;
    }
    if (job->next >= job->queue.size()) {
        finishTraining(job, nullptr, false);
        return;
    }
    const LearnTrainingQueueItem item = job->queue[job->next];
    const qint64 position = job->next;
    const qint64 count = job->queue.size();
    const QPointer<LearnStore> weak(this);
    const LearnTrainingService::ProgressHandler progress = [weak, job, position, count,
                                                            name = item.profile.name](qint64 completed, qint64,
                                                                                      const QString& label) {
        async::postToMain([weak, job, position, count, name, completed, label] {
            LearnStore* store = weak.data();
            if (store != nullptr && store->trainingJob_ == job) {
                store->setTrainingProgress(LearnProgressState{position + completed, std::max<qint64>(count, 1),
                                                              name + QStringLiteral(": ") + label});
            }
        });
    };
    std::optional<LearnTrainedModelArtifact> cached;
    if (const auto found = job->artifacts.constFind(item.profile.id); found != job->artifacts.constEnd()) {
        cached = *found;
    }
    QFuture<TrainedPhoto> trained = async::run(
        BackgroundWorker::shared().queue(), [trainer = trainer_, item, cached, progress] {
            const std::optional<LearnTrainedModelArtifact> existing =
                cached ? cached : loadTrainedModelArtifact(item.profile);
            TrainedPhoto photo;
            photo.result = trainer({item.interpretation}, item.profile, existing, progress);
            if (photo.result.trainedModelURL) {
                photo.artifact = readArtifact(*photo.result.trainedModelURL);
            }
            return photo;
        });
    async::whenFinished(trained, this, [job, item](LearnStore& store, async::Outcome<TrainedPhoto> outcome) {
        if (!outcome.isSuccess()) {
            // Nothing is marked for this photo: it stays in the next queue.
            store.finishTraining(job, outcome.error(), false);
            return;
        }
        TrainedPhoto photo = std::move(outcome).value();
        const QDateTime trainedAt = QDateTime::currentDateTimeUtc();
        QFuture<void> marked = store.repository_->markInterpretationResultsTrained({item.interpretation.id},
                                                                                   item.profile.id);
        async::whenFinished(marked, &store, [job, item, photo, trainedAt](LearnStore& s, async::Outcome<Done> mark) {
            s.recordTrainedPhoto(item, photo.result, trainedAt, mark.isSuccess());
            if (!mark.isSuccess()) {
                // The artifact holds the photo, but the result is not marked: the run stops here
                // with the error, and a later run trains the photo again in place of its example.
                s.finishTraining(job, mark.error(), false);
                return;
            }
            if (photo.result.trainedModelURL) {
                if (photo.artifact) {
                    job->artifacts.insert(item.profile.id, *photo.artifact);
                } else {
                    job->artifacts.remove(item.profile.id);
                }
            }
            ++job->next;
            s.trainNextPhoto(job);
        });
    });
}

void LearnStore::recordTrainedPhoto(const LearnTrainingQueueItem& item, const LearnTrainingResult& result,
                                    const QDateTime& trainedAt, bool marked) {
    // A profile deleted meanwhile is not brought back.
    updateProfile(item.profile.id, [&](LearnProfile& profile) {
        profile.lastTrainedAt = trainedAt;
        profile.lastTrainingSummary = result.summary;
        profile.trainedModelPath = result.trainedModelURL;
        profile.updatedAt = trainedAt;
    });
    if (!marked) {
        return;
    }
    QList<LearnInterpretationResult> results = interpretationResults_;
    const auto found = std::find_if(results.begin(), results.end(), [&](const LearnInterpretationResult& r) {
        return r.id == item.interpretation.id;
    });
    if (found != results.end()) {
        found->trainedAt = trainedAt;
        if (!found->trainedProfileIDs.contains(item.profile.id)) {
            found->trainedProfileIDs.append(item.profile.id);
            std::sort(found->trainedProfileIDs.begin(), found->trainedProfileIDs.end(),
                      [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
        }
        setInterpretationResults(std::move(results));
    }
    bumpInterpretationResultsRevision();
}

void LearnStore::finishTraining(const std::shared_ptr<TrainingJob>& job, std::exception_ptr failure, bool stopped) {
    if (trainingJob_ == job) {
        trainingJob_.reset();
    }
    job->stopRequested = false;
    job->artifacts.clear();
    // The busy state of an import, pairing run or interpretation is theirs: training never touches it.
    setIsTraining(false);
    setTrainingProgress(std::nullopt);
    if (stopped) {
        setStatusMessage(QStringLiteral("Training stopped."));
        return;
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const LearnTrainingCancelledError&) {
            setStatusMessage(QStringLiteral("Training stopped."));
            return;
        } catch (...) {
        }
        setStatusMessage(describeException(failure));
        return;
    }
    setStatusMessage(QStringLiteral("Training finished."));
}

} // namespace tavrin
