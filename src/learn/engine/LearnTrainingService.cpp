#include "learn/engine/LearnTrainingService.h"

#include "catalog/LibraryFolderTree.h"
#include "catalog/StorageLayout.h"
#include "learn/engine/LearnFileWriter.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <utility>

namespace tavrin {

namespace {

using EstimateMember = double LearnInterpretationAdjustmentEstimate::*;

const std::array<EstimateMember, 9> kEstimateMembers{
    &LearnInterpretationAdjustmentEstimate::exposure,    &LearnInterpretationAdjustmentEstimate::highlights,
    &LearnInterpretationAdjustmentEstimate::shadows,     &LearnInterpretationAdjustmentEstimate::contrast,
    &LearnInterpretationAdjustmentEstimate::temperature, &LearnInterpretationAdjustmentEstimate::tint,
    &LearnInterpretationAdjustmentEstimate::saturation,  &LearnInterpretationAdjustmentEstimate::sharpening,
    &LearnInterpretationAdjustmentEstimate::confidence,
};

void checkCancellation(const LearnTrainingService::CancellationCheck& isCancelled) {
    if (isCancelled && isCancelled()) {
        throw LearnTrainingCancelledError();
    }
}

bool isSameRawFile(const LearnTrainingArtifactExample& a, const LearnTrainingArtifactExample& b) {
    if (a.rawFileID == b.rawFileID) {
        return true;
    }
    const QString path = standardizedPath(a.rawFilePath);
    return !path.isEmpty() && path == standardizedPath(b.rawFilePath);
}

// Adds a trained photo: it takes the place of the first example of the same interpretation
// result or the same RAW file (dropping any further ones), or else goes to the end. The list of
// trained result identifiers follows the examples.
void addExample(QList<LearnTrainingArtifactExample>& examples, QList<QUuid>& ids, LearnTrainingArtifactExample example) {
    QList<QUuid> replacedIDs{example.sourceInterpretationID};
    qsizetype place = -1;
    for (qsizetype i = 0; i < examples.size();) {
        const LearnTrainingArtifactExample& old = examples[i];
        if (old.sourceInterpretationID == example.sourceInterpretationID || isSameRawFile(old, example)) {
            replacedIDs.append(old.sourceInterpretationID);
            if (place < 0) {
                place = i;
                ++i;
            } else {
                examples.removeAt(i);
            }
        } else {
            ++i;
        }
    }
    QList<QUuid> mergedIDs;
    mergedIDs.reserve(ids.size() + 1);
    bool placed = false;
    for (const QUuid& id : std::as_const(ids)) {
        if (!replacedIDs.contains(id)) {
            mergedIDs.append(id);
        } else if (!placed) {
            mergedIDs.append(example.sourceInterpretationID);
            placed = true;
        }
    }
    if (!placed) {
        mergedIDs.append(example.sourceInterpretationID);
    }
    ids = std::move(mergedIDs);
    if (place >= 0) {
        examples[place] = std::move(example);
    } else {
        examples.append(std::move(example));
    }
}

LearnInterpretationAdjustmentEstimate averageOf(const QList<LearnTrainingArtifactExample>& examples) {
    LearnInterpretationAdjustmentEstimate average;
    if (examples.isEmpty()) {
        return average;
    }
    for (const EstimateMember member : kEstimateMembers) {
        double sum = 0;
        for (const LearnTrainingArtifactExample& example : examples) {
            sum += example.adjustmentEstimate.*member;
        }
        average.*member = sum / static_cast<double>(examples.size());
    }
    return average;
}

QDateTime nowInWholeSeconds() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

LearnTrainingCancelledError::LearnTrainingCancelledError()
    : Error(kTrainingErrorDomain, 1, QStringLiteral("Training was cancelled.")) {}

LearnTrainedModelUnreadableError::LearnTrainedModelUnreadableError(const QString& path, const QString& reason)
    : Error(kTrainingErrorDomain, 2,
            QStringLiteral("The trained model at %1 cannot be read (%2). It was left unchanged; move it aside to train "
                           "this profile again.")
                .arg(path, reason)) {}

LearnTrainingService::LearnTrainingService(ModelDirectoryProvider modelDirectoryProvider,
                                           RawEmbeddingProvider rawEmbeddingProvider)
    : modelDirectoryProvider_(std::move(modelDirectoryProvider)), rawEmbeddingProvider_(std::move(rawEmbeddingProvider)) {}

QString LearnTrainingService::defaultModelDirectory(const QUuid& profileID) {
    return learnTrainingModelsDirectory(profileID, true);
}

Embedding LearnTrainingService::defaultRawEmbeddingProvider(const QString& rawFilePath) {
    return MobileNetV3ModelService().embedImageFile(rawFilePath);
}

bool LearnTrainingService::pathsOverlap(const QString& folderPath, const QString& filePath) {
    const QString a = standardizedPath(folderPath);
    const QString b = standardizedPath(filePath);
    return a == b || a.startsWith(b + QLatin1Char('/')) || b.startsWith(a + QLatin1Char('/'));
}

QList<LearnInterpretationResult> LearnTrainingService::relevantInterpretationResults(
    const QList<LearnInterpretationResult>& results, const std::optional<LearnProfile>& profile) {
    if (!profile || profile->sourceFolderPaths.isEmpty()) {
        return results;
    }
    QList<LearnInterpretationResult> relevant;
    for (const LearnInterpretationResult& result : results) {
        for (const QString& folder : profile->sourceFolderPaths) {
            if (pathsOverlap(folder, result.editedFilePath)) {
                relevant.append(result);
                break;
            }
        }
    }
    return relevant;
}

QString LearnTrainingService::progressLabel(qint64 completed, qint64 total) {
    if (completed >= 1 && completed < total) {
        return QStringLiteral("Training photo %1 of %2").arg(completed).arg(total);
    }
    return QStringLiteral("Training photos");
}

QString LearnTrainingService::trainedSummary(qint64 exampleCount) {
    return exampleCount == 1 ? QStringLiteral("Trained 1 photo.")
                             : QStringLiteral("Trained %1 photos.").arg(exampleCount);
}

LearnTrainingResult LearnTrainingService::train(const QList<LearnInterpretationResult>& results,
                                                const std::optional<LearnProfile>& profile,
                                                const std::optional<LearnTrainedModelArtifact>& existingArtifact,
                                                const ProgressHandler& progress,
                                                const CancellationCheck& isCancelled) const {
    const QList<LearnInterpretationResult> relevant = relevantInterpretationResults(results, profile);
    const qint64 n = relevant.size();
    const qint64 skipped = results.size() - n;
    if (n == 0) {
        LearnTrainingResult nothing;
        nothing.skippedExampleCount = results.size();
        nothing.summary = kNothingToTrainSummary;
        return nothing;
    }
    const auto report = [&progress](qint64 completed, qint64 total, const QString& label) {
        if (progress) {
            progress(completed, total, label);
        }
    };
    report(0, n, progressLabel(0, n));
    checkCancellation(isCancelled);

    const QUuid profileID = profile ? profile->id : QUuid::createUuid();
    const QString profileName = profile ? profile->name : kDefaultProfileName;

    // The file is checked before any photo is embedded: one that cannot be read is never
    // replaced, and one that the caller did not hand in still keeps its examples.
    const QString folder = modelDirectoryProvider_(profileID);
    errno = 0;
    if (!QDir().mkpath(folder)) {
        throw FileSystemError::fromErrno(QStringLiteral("Unable to create the folder"), folder, errno != 0 ? errno : EIO);
    }
    const QString filePath = QDir(folder).filePath(kTrainedModelFileName);
    std::optional<LearnTrainedModelArtifact> base = existingArtifact;
    if (QFileInfo::exists(filePath)) {
        try {
            LearnTrainedModelArtifact stored = LearnTrainedModelArtifact::readFile(filePath);
            if (!base) {
                base = std::move(stored);
            }
        } catch (const Error& error) {
            throw LearnTrainedModelUnreadableError(filePath, error.description());
        }
    }

    QList<LearnTrainingArtifactExample> newExamples;
    newExamples.reserve(n);
    for (qint64 i = 0; i < n; ++i) {
        const LearnInterpretationResult& result = relevant[i];
        checkCancellation(isCancelled);
        Embedding embedding = rawEmbeddingProvider_(result.rawFilePath);
        checkCancellation(isCancelled);
        newExamples.append(LearnTrainingArtifactExample{result.id, result.rawFileID, result.rawFilePath,
                                                        std::move(embedding), result.adjustmentEstimate});
        report(i + 1, n, progressLabel(i + 1, n));
        checkCancellation(isCancelled);
    }

    LearnTrainedModelArtifact artifact;
    if (base) {
        artifact.trainingExamples = base->trainingExamples;
        artifact.sourceInterpretationIDs = base->sourceInterpretationIDs;
        artifact.skippedExampleCount = base->skippedExampleCount;
    }
    for (LearnTrainingArtifactExample& example : newExamples) {
        addExample(artifact.trainingExamples, artifact.sourceInterpretationIDs, std::move(example));
    }
    artifact.skippedExampleCount += skipped;
    artifact.profileID = profileID;
    artifact.profileName = profileName;
    artifact.trainedAt = nowInWholeSeconds();
    artifact.trainedExampleCount = artifact.trainingExamples.size();
    artifact.averageAdjustmentEstimate = averageOf(artifact.trainingExamples);

    // Encoding refuses non-finite values, so nothing is written for them.
    LearnFileWriter::write(filePath, artifact.encoded());

    LearnTrainingResult result;
    result.trainedExampleCount = n;
    result.skippedExampleCount = skipped;
    result.averageAdjustmentEstimate = artifact.averageAdjustmentEstimate;
    result.trainedModelURL = filePath;
    result.summary = trainedSummary(artifact.trainedExampleCount);
    return result;
}

} // namespace tavrin
