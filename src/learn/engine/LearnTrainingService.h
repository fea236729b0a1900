#pragma once

#include "core/Error.h"
#include "learn/data/LearnDocument.h"
#include "learn/data/LearnInterpretationResult.h"
#include "learn/engine/LearnTrainedModelArtifact.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace tavrin {

inline const QString kTrainingErrorDomain = QStringLiteral("TavrinApp.Training");

// Training was cancelled at one of its checks; nothing was written.
class LearnTrainingCancelledError : public Error {
public:
    LearnTrainingCancelledError();
};

// The profile's "trained-model.json" exists but cannot be read. Training refuses to replace it,
// so that the examples it holds are not lost.
class LearnTrainedModelUnreadableError : public Error {
public:
    LearnTrainedModelUnreadableError(const QString& path, const QString& reason);
};

// What one training call did.
struct LearnTrainingResult {
    // Photos trained by this call.
    qint64 trainedExampleCount = 0;
    // Results of this call outside the profile's source folders.
    qint64 skippedExampleCount = 0;
    // The average written to the artifact; all zero when nothing was trained.
    LearnInterpretationAdjustmentEstimate averageAdjustmentEstimate;
    // The artifact file written; none when nothing was written.
    std::optional<QString> trainedModelURL;
    // "Trained 5 photos." (the whole profile so far) or "No training photos were available.".
    QString summary;

    bool operator==(const LearnTrainingResult& other) const = default;
};

// Trains interpretation results into a profile's trained-model artifact: each result's estimate
// is stored with an embedding of its original, and the file is rewritten atomically. Holds no
// state between calls; the providers must be callable from any thread.
class LearnTrainingService {
public:
    // The folder that holds a profile's artifact (created by the service when missing).
    using ModelDirectoryProvider = std::function<QString(const QUuid& profileID)>;
    // The embedding of an original RAW file, by its path.
    using RawEmbeddingProvider = std::function<Embedding(const QString& rawFilePath)>;
    // (completed, total, label), called on the caller's thread.
    using ProgressHandler = std::function<void(qint64 completed, qint64 total, const QString& label)>;
    // True when the caller's task has been cancelled.
    using CancellationCheck = std::function<bool()>;

    static inline const QString kTrainedModelFileName = QStringLiteral("trained-model.json");
    static inline const QString kDefaultProfileName = QStringLiteral("Local Style Model");
    static inline const QString kNothingToTrainSummary = QStringLiteral("No training photos were available.");

    LearnTrainingService(ModelDirectoryProvider modelDirectoryProvider, RawEmbeddingProvider rawEmbeddingProvider);

    // The store's folder: Learn/TrainingModels/<profile identifier> in the application's folder.
    static QString defaultModelDirectory(const QUuid& profileID);
    // The store's embedding: the embedding service's embedding of the file; its errors pass on.
    static Embedding defaultRawEmbeddingProvider(const QString& rawFilePath);

    // Trains the results that lie in the profile's source folders (all of them when the profile
    // has none, or there is no profile) into the profile's artifact, extending `existingArtifact`.
    // A result already in the artifact, or a second result for the same RAW file, replaces that
    // photo's example. Throws the providers' errors, LearnTrainingCancelledError,
    // LearnTrainedModelUnreadableError, an encoding error for a non-finite value, or a file
    // system error; nothing is written when it throws.
    LearnTrainingResult train(const QList<LearnInterpretationResult>& results, const std::optional<LearnProfile>& profile,
                              const std::optional<LearnTrainedModelArtifact>& existingArtifact,
                              const ProgressHandler& progress = {}, const CancellationCheck& isCancelled = {}) const;

    // The results whose edited file lies in one of the profile's source folders, in order; all
    // results when there is no profile or it has no folders.
    static QList<LearnInterpretationResult> relevantInterpretationResults(const QList<LearnInterpretationResult>& results,
                                                                          const std::optional<LearnProfile>& profile);

    // After standardising both: equal, or one lies below the other ("photos/set1" is not below
    // "photos/set").
    static bool pathsOverlap(const QString& folderPath, const QString& filePath);

    // "Training photo 2 of 3", and "Training photos" for the last one (and before the first).
    static QString progressLabel(qint64 completed, qint64 total);
    // "Trained 1 photo." / "Trained 5 photos."
    static QString trainedSummary(qint64 exampleCount);

    const ModelDirectoryProvider& modelDirectoryProvider() const { return modelDirectoryProvider_; }
    const RawEmbeddingProvider& rawEmbeddingProvider() const { return rawEmbeddingProvider_; }

private:
    ModelDirectoryProvider modelDirectoryProvider_;
    RawEmbeddingProvider rawEmbeddingProvider_;
};

} // namespace tavrin
