#pragma once

#include "learn/data/LearnDocument.h"
#include "learn/data/LearnInterpretationResult.h"
#include "learn/data/LearnRepository.h"
#include "learn/engine/LearnTrainedModelArtifact.h"
#include "learn/engine/LearnTrainingService.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// One photo of the training queue: the profile (as it was when the queue was built) and the
// interpretation result to train it on.
struct LearnTrainingQueueItem {
    LearnProfile profile;
    LearnInterpretationResult interpretation;

    bool operator==(const LearnTrainingQueueItem& other) const = default;
};
size_t hashValue(const LearnTrainingQueueItem& item) noexcept;

// Trains one batch of results into a profile's artifact: the training service's `train`.
using LearnTrainer = std::function<LearnTrainingResult(
    const QList<LearnInterpretationResult>& results, const std::optional<LearnProfile>& profile,
    const std::optional<LearnTrainedModelArtifact>& existingArtifact, const LearnTrainingService::ProgressHandler& progress)>;

// The training job of the Learn store: trains a queue photo by photo, each one on the shared
// worker (reading the profile's artifact, training, reading the written artifact back), then marks
// its result trained in the repository before the next photo starts, so the loop keeps its order
// while the window stays responsive. It stops before the next photo when asked, and the first
// failure ends it.
//
// Main thread only. It owns the running job's queue, position, stop request and the artifacts read
// back so far; the store owns the published state and hears what happened through the reports.
class LearnTrainingJob final : public QObject {
    Q_OBJECT

public:
    struct Reports {
        // Progress of the running job (the service's reports, on the whole queue).
        std::function<void(LearnProgressState progress)> progress;
        // A photo was trained at `trainedAt`; `marked` says whether the repository recorded it.
        std::function<void(const LearnTrainingQueueItem& item, const LearnTrainingResult& result,
                           const QDateTime& trainedAt, bool marked)>
            trained;
        // The job has ended and no longer runs: stopped before a photo, through all of them
        // (no failure), or with the failure that ended it.
        std::function<void(std::exception_ptr failure, bool stopped)> finished;
    };

    LearnTrainingJob(LearnTrainer trainer, std::shared_ptr<LearnRepository> repository, QObject* parent = nullptr);
    ~LearnTrainingJob() override;

    void setReports(Reports reports) { reports_ = std::move(reports); }

    // Starts the job over the queue (not empty) on a later turn of the main thread; the caller
    // makes sure none runs.
    void start(QList<LearnTrainingQueueItem> queue);
    bool isRunning() const { return run_ != nullptr; }
    // Asks the running job to stop before its next photo; false when no job runs.
    bool requestStop();

    // The artifact stored at the profile's model path; none when there is no profile or path, or
    // the file is missing or cannot be read or decoded. Reads the file: may run on any thread.
    static std::optional<LearnTrainedModelArtifact> loadTrainedModelArtifact(const std::optional<LearnProfile>& profile);

private:
    struct Run {
        QList<LearnTrainingQueueItem> queue;
        qsizetype next = 0;
        bool stopRequested = false;
        QHash<QUuid, LearnTrainedModelArtifact> artifacts;
    };

    void trainNextPhoto(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run, std::exception_ptr failure, bool stopped);

    LearnTrainer trainer_;
    std::shared_ptr<LearnRepository> repository_;
    Reports reports_;
    std::shared_ptr<Run> run_;
};

} // namespace tavrin
