// Training: the queue, the store's side of the training job (LearnTrainingJob), and the artifacts.
#include "learn/workflow/LearnStore.h"

#include "core/Error.h"
#include "core/Identifiers.h"
#include "learn/workflow/LearnTrainingJob.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

namespace tavrin {

// MARK: Queue

bool LearnStore::isTrainable(const LearnInterpretationResult& result, const LearnProfile& profile) {
    // A failed result holds no estimate to learn from.
    if (result.phase == LearnInterpretationPhase::failed || result.trainedProfileIDs.contains(profile.id)) {
        // A result already trained for this profile is never queued again for it.
        return false;
    }
    // The edited file path is tested against the folders, so a file "/a/b/x.jpg" qualifies for a
    // profile whose source is "/a/b" or "/a".
    return std::any_of(profile.sourceFolderPaths.begin(), profile.sourceFolderPaths.end(),
                       [&](const QString& folder) { return pathsOverlap(folder, result.editedFilePath); });
}

// One item per profile and result pair, in profile order and then result order; a result can
// appear once for each profile that covers it.
QList<LearnTrainingQueueItem> LearnStore::makeTrainingQueue() const {
    QList<LearnTrainingQueueItem> queue;
    // Computed once for the whole queue; results whose pair candidate is still undecided are left
    // out.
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

// The same filter as makeTrainingQueue, counted for one profile; an unknown id or a profile with
// no folders gives 0.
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

bool LearnStore::hasTrainedModelFile(const LearnProfile& profile) {
    return profile.trainedModelPath && !profile.trainedModelPath->isEmpty() &&
           QFileInfo(*profile.trainedModelPath).isFile();
}

// The whole queue is built just to test whether it is empty.
bool LearnStore::canStartTraining() const { return !isBusy_ && !isTraining_ && !makeTrainingQueue().isEmpty(); }

// MARK: Artifacts

std::optional<LearnTrainedModelArtifact> LearnStore::loadTrainedModelArtifact(const std::optional<LearnProfile>& profile) {
    return LearnTrainingJob::loadTrainedModelArtifact(profile);
}

std::optional<LearnTrainedModelArtifact> LearnStore::trainedModelArtifact(const QUuid& profileID) const {
    for (const LearnProfile& profile : profiles_) {
        if (profile.id == profileID) {
            // The file is read on every call; nothing is cached here.
            return loadTrainedModelArtifact(profile);
        }
    }
    return std::nullopt;
}

// MARK: The job

void LearnStore::startTraining() {
    // A running job blocks a new start before the load check is even made.
    if (isTraining_ || refuseUntilLoaded()) {
        return;
    }
    QList<LearnTrainingQueueItem> queue = makeTrainingQueue();
    if (queue.isEmpty()) {
        setStatusMessage(QStringLiteral("No untrained RAW/adjustment examples are available for training."));
        return;
    }
    const qint64 count = queue.size();
    setIsTraining(true);
    // Progress starts at 0 of the queue length; the max keeps the total at least 1.
    setTrainingProgress(LearnProgressState{0, std::max<qint64>(count, 1), QStringLiteral("Preparing training queue")});
    setStatusMessage(QStringLiteral("Training started."));
    trainingJob_->start(std::move(queue));
}

void LearnStore::requestTrainingStop() {
    // When no job runs, nothing happens and no status is posted.
    if (trainingJob_->requestStop()) {
        // A training item is one interpretation result: the same text as stopping an interpretation.
        setStatusMessage(kStoppingInterpretationText);
    }
}

void LearnStore::recordTrainedPhoto(const LearnTrainingQueueItem& item, const LearnTrainingResult& result,
                                    const QDateTime& trainedAt, bool marked) {
    // A profile deleted meanwhile is not brought back.
    updateProfile(item.profile.id, [&](LearnProfile& profile) {
        // The profile is updated even when the result could not be marked; updateProfile ignores a
        // profile deleted meanwhile.
        profile.lastTrainedAt = trainedAt;
        profile.lastTrainingSummary = result.summary;
        profile.trainedModelPath = result.trainedModelURL;
        profile.updatedAt = trainedAt;
    });
    if (!marked) {
        return;
    }
    // When marking succeeded, the result gets its trainedAt time and gains the profile id once,
    // with ids kept sorted by their text form.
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
    // The revision moves whenever the photo was marked, even if the result is no longer in the
    // list.
    bumpInterpretationResultsRevision();
}

void LearnStore::finishTraining(std::exception_ptr failure, bool stopped) {
    // The busy state of an import, pairing run or interpretation is theirs: training never touches it.
    setIsTraining(false);
    setTrainingProgress(std::nullopt);
    // A stop is checked before any failure, so a stopped job always reads "Training stopped."
    if (stopped) {
        setStatusMessage(QStringLiteral("Training stopped."));
        return;
    }
    if (failure) {
        try {
            // The failure is rethrown only to test its type: a cancellation reads as a stop, and
            // anything else is described from the stored exception.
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
