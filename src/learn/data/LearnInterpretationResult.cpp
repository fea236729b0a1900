/*
 * Gives the interpretation phase its stored text and back, writes and reads the nine-number
 * adjustment estimate as a JSON object, and hashes the interpretation records field by field. One
 * table of key and member-pointer pairs drives both toJson and fromJson, so the JSON keys and the
 * order they are visited are the same in both directions. A phase is hashed through its raw text,
 * so equal phases hash alike.
 */
#include "learn/data/LearnInterpretationResult.h"

#include "core/Error.h"
#include "core/Hashing.h"
#include "core/Json.h"
#include "learn/data/RawValueLookup.h"

#include <cmath>
#include <utility>

namespace tavrin {

// Every enumerator returns inside the switch; the empty string after it is reached only by a value
// outside the enumeration, such as one cast from an integer.
QString rawValue(LearnInterpretationPhase value) {
    switch (value) {
    case LearnInterpretationPhase::idle: return QStringLiteral("idle");
    case LearnInterpretationPhase::preparing: return QStringLiteral("preparing");
    case LearnInterpretationPhase::rendering: return QStringLiteral("rendering");
    case LearnInterpretationPhase::comparing: return QStringLiteral("comparing");
    case LearnInterpretationPhase::saving: return QStringLiteral("saving");
    case LearnInterpretationPhase::ready: return QStringLiteral("ready");
    case LearnInterpretationPhase::failed: return QStringLiteral("failed");
    }
    return {};
}

// Searches only the phases listed in kAllLearnInterpretationPhases, so a phase added to the
// enumeration must also be added there, or it can be written but never read back.
std::optional<LearnInterpretationPhase> learnInterpretationPhaseFromRaw(const QString& raw) {
    return valueForRaw(raw, kAllLearnInterpretationPhases);
}

size_t hashValue(LearnInterpretationPhase value) noexcept { return qHash(rawValue(value)); }

// All three fields are hashed, matching the defaulted operator== of the work item.
size_t hashValue(const LearnInterpretationWorkItem& item) noexcept {
    return hashFields(item.pairCandidateID, item.raw, item.edited);
}

namespace {

// The nine keys with their members, in field order.
using EstimateMember = double LearnInterpretationAdjustmentEstimate::*;
// Member pointers let one loop reach each field by its key; a field left out of this table is
// neither written nor read, and the array size must change with the entries.
const std::array<std::pair<const char*, EstimateMember>, 9> kEstimateKeys{{
    {"exposure", &LearnInterpretationAdjustmentEstimate::exposure},
    {"highlights", &LearnInterpretationAdjustmentEstimate::highlights},
    {"shadows", &LearnInterpretationAdjustmentEstimate::shadows},
    {"contrast", &LearnInterpretationAdjustmentEstimate::contrast},
    {"temperature", &LearnInterpretationAdjustmentEstimate::temperature},
    {"tint", &LearnInterpretationAdjustmentEstimate::tint},
    {"saturation", &LearnInterpretationAdjustmentEstimate::saturation},
    {"sharpening", &LearnInterpretationAdjustmentEstimate::sharpening},
    {"confidence", &LearnInterpretationAdjustmentEstimate::confidence},
}};

} // namespace

QJsonObject LearnInterpretationAdjustmentEstimate::toJson() const {
    QJsonObject object;
    for (const auto& [key, member] : kEstimateKeys) {
        const double value = this->*member;
        // Checked before inserting, so a NaN or infinity throws instead of reaching the object,
        // and the message names the offending key, such as "exposure".
        if (!std::isfinite(value)) {
            throw Error(QStringLiteral("TavrinApp.Encoding"), 1,
                        QStringLiteral("Cannot write the non-finite value of \"%1\" as JSON").arg(QLatin1String(key)));
        }
        object.insert(QLatin1String(key), value);
    }
    return object;
}

// Starts from the zeroed defaults and overwrites each field; a failure of requireDouble
// propagates, so no partly filled estimate is ever returned.
LearnInterpretationAdjustmentEstimate LearnInterpretationAdjustmentEstimate::fromJson(const QJsonObject& object) {
    LearnInterpretationAdjustmentEstimate estimate;
    for (const auto& [key, member] : kEstimateKeys) {
        estimate.*member = json::requireDouble(object, QLatin1String(key));
    }
    return estimate;
}

// Covers all nine fields, confidence included, in the same order as the table above.
size_t hashValue(const LearnInterpretationAdjustmentEstimate& e) noexcept {
    return hashFields(e.exposure, e.highlights, e.shadows, e.contrast, e.temperature, e.tint, e.saturation, e.sharpening,
                      e.confidence);
}

// Hashes each of the members that the defaulted operator== compares, including the optional dates
// and the ordered trainedProfileIDs, so equal results hash alike; a member added to the struct
// must be added here too.
size_t hashValue(const LearnInterpretationResult& r) noexcept {
    return hashFields(r.id, r.pairCandidateID, r.startedAt, r.completedAt, r.phase, r.editedFileID, r.rawFileID,
                      r.editedFilePath, r.rawFilePath, r.editedFileName, r.rawFileName, r.rawImageWidth,
                      r.rawImageHeight, r.editedImageWidth, r.editedImageHeight, r.interpretedPreviewPath,
                      r.interpretedCropRect, r.interpretedCropPixelWidth, r.interpretedCropPixelHeight,
                      r.comparisonScore, r.averageDifference, r.adjustmentEstimate, r.adjustmentSummary, r.trainedAt,
                      r.trainedProfileIDs);
}

} // namespace tavrin
