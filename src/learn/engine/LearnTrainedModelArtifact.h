#pragma once

#include "learn/data/LearnInterpretationResult.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <cstddef>
#include <vector>

// The trained style of a profile, as stored in its "trained-model.json": one example per trained
// photo (the original's embedding and the adjustments its edit showed) and their average.
namespace tavrin {

// One trained photo.
struct LearnTrainingArtifactExample {
    QUuid sourceInterpretationID;
    QUuid rawFileID;
    QString rawFilePath;
    Embedding rawEmbedding;
    LearnInterpretationAdjustmentEstimate adjustmentEstimate;

    // Numeric comparison: +0 equals −0, NaN equals nothing.
    bool operator==(const LearnTrainingArtifactExample& other) const = default;

    // Throws DecodingError when a key is missing or holds the wrong type.
    static LearnTrainingArtifactExample fromJson(const QJsonObject& object);
};
size_t hashValue(const LearnTrainingArtifactExample& example) noexcept;

struct LearnTrainedModelArtifact {
    QUuid profileID;
    QString profileName;
    // Whole seconds: the file keeps no more.
    QDateTime trainedAt;
    qint64 trainedExampleCount = 0;
    qint64 skippedExampleCount = 0;
    QList<QUuid> sourceInterpretationIDs;
    QList<LearnTrainingArtifactExample> trainingExamples;
    LearnInterpretationAdjustmentEstimate averageAdjustmentEstimate;

    bool operator==(const LearnTrainedModelArtifact& other) const = default;

    // The estimate for a photo the profile has not seen: the similarity-weighted mean of the
    // estimates of the (at most eight) trained originals whose embeddings point most nearly the
    // same way; the average when none is comparable. Never fails.
    LearnInterpretationAdjustmentEstimate estimateAdjustments(const Embedding& embedding) const;

    // The file's bytes: an indented JSON object with keys in ascending order, the date in
    // ISO 8601 (UTC, whole seconds, "Z"), identifiers in upper case. Throws an Error (domain
    // "TavrinApp.Encoding") when a value is a NaN or an infinity, which JSON cannot hold.
    QByteArray encoded() const;
    // Every key is required and must have its type; unknown keys are ignored. Throws
    // DecodingError.
    static LearnTrainedModelArtifact decode(const QByteArray& data);
    // Reads and decodes a file; throws FileSystemError or DecodingError.
    static LearnTrainedModelArtifact readFile(const QString& path);
};
size_t hashValue(const LearnTrainedModelArtifact& artifact) noexcept;

} // namespace tavrin

template <>
struct std::hash<tavrin::LearnTrainingArtifactExample> {
    size_t operator()(const tavrin::LearnTrainingArtifactExample& v) const noexcept { return tavrin::hashValue(v); }
};
template <>
struct std::hash<tavrin::LearnTrainedModelArtifact> {
    size_t operator()(const tavrin::LearnTrainedModelArtifact& v) const noexcept { return tavrin::hashValue(v); }
};
