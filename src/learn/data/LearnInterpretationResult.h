#pragma once

#include "core/DevelopAdjustments.h"
#include "learn/data/LearnDocument.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <array>
#include <cstddef>
#include <optional>

// The value records of interpretation: the pair to interpret, the adjustment estimate and the
// result of interpreting one pair.
namespace tavrin {

enum class LearnInterpretationPhase { idle, preparing, rendering, comparing, saving, ready, failed };
inline constexpr std::array<LearnInterpretationPhase, 7> kAllLearnInterpretationPhases{
    LearnInterpretationPhase::idle,   LearnInterpretationPhase::preparing, LearnInterpretationPhase::rendering,
    LearnInterpretationPhase::comparing, LearnInterpretationPhase::saving, LearnInterpretationPhase::ready,
    LearnInterpretationPhase::failed};
QString rawValue(LearnInterpretationPhase value);
// Exact and case-sensitive; any other text gives no value.
std::optional<LearnInterpretationPhase> learnInterpretationPhaseFromRaw(const QString& raw);
size_t hashValue(LearnInterpretationPhase value) noexcept;

// One pair to interpret; identified by its candidate.
struct LearnInterpretationWorkItem {
    QUuid pairCandidateID;
    LearnFileRecord raw;
    LearnFileRecord edited;

    const QUuid& identity() const { return pairCandidateID; }
    bool operator==(const LearnInterpretationWorkItem& other) const = default;
};
size_t hashValue(const LearnInterpretationWorkItem& item) noexcept;

// How the edited photo differs from its original: eight unitless shifts and a confidence.
struct LearnInterpretationAdjustmentEstimate {
    double exposure = 0;
    double highlights = 0;
    double shadows = 0;
    double contrast = 0;
    double temperature = 0;
    double tint = 0;
    double saturation = 0;
    double sharpening = 0;
    double confidence = 0;

    bool operator==(const LearnInterpretationAdjustmentEstimate& other) const = default;

    // All nine keys as JSON numbers. Throws an Error (domain "TavrinApp.Encoding") when a value
    // is a NaN or an infinity: JSON has no form for them, and Qt would write them as null.
    QJsonObject toJson() const;
    // Every one of the nine keys is required and must be a number; other keys are ignored.
    static LearnInterpretationAdjustmentEstimate fromJson(const QJsonObject& object);
};
size_t hashValue(const LearnInterpretationAdjustmentEstimate& estimate) noexcept;

// The outcome of interpreting one pair.
struct LearnInterpretationResult {
    QUuid id;
    QUuid pairCandidateID;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt;
    LearnInterpretationPhase phase = LearnInterpretationPhase::ready;
    QUuid editedFileID;
    QUuid rawFileID;
    QString editedFilePath;
    QString rawFilePath;
    QString editedFileName;
    QString rawFileName;
    qint64 rawImageWidth = 0;
    qint64 rawImageHeight = 0;
    qint64 editedImageWidth = 0;
    qint64 editedImageHeight = 0;
    QString interpretedPreviewPath;
    DevelopCropRect interpretedCropRect;
    qint64 interpretedCropPixelWidth = 0;
    qint64 interpretedCropPixelHeight = 0;
    double comparisonScore = 0;
    double averageDifference = 0;
    LearnInterpretationAdjustmentEstimate adjustmentEstimate;
    QString adjustmentSummary;
    std::optional<QDateTime> trainedAt;
    // Each profile once, sorted by identifier text; order matters for equality.
    QList<QUuid> trainedProfileIDs;

    bool operator==(const LearnInterpretationResult& other) const = default;

    bool isTrained(const QUuid& profileID) const { return trainedProfileIDs.contains(profileID); }
};
size_t hashValue(const LearnInterpretationResult& result) noexcept;

} // namespace tavrin

template <>
struct std::hash<tavrin::LearnInterpretationWorkItem> {
    size_t operator()(const tavrin::LearnInterpretationWorkItem& v) const noexcept { return tavrin::hashValue(v); }
};
template <>
struct std::hash<tavrin::LearnInterpretationAdjustmentEstimate> {
    size_t operator()(const tavrin::LearnInterpretationAdjustmentEstimate& v) const noexcept {
        return tavrin::hashValue(v);
    }
};
template <>
struct std::hash<tavrin::LearnInterpretationResult> {
    size_t operator()(const tavrin::LearnInterpretationResult& v) const noexcept { return tavrin::hashValue(v); }
};
