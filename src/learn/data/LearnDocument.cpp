/*
 * Gives the Learn document's enumerations their raw string forms and hash values, hashes its
 * records, and supplies the pairing workspace's fixed identity, empty instance and derived state.
 * Enum hashes go through the raw string. Each record hash combines every field its defaulted
 * equality compares, so equal records hash alike for the std::hash specialisations. derivedState
 * turns folders, candidates and conflicts into a workspace state through a fixed order of checks.
 */
#include "learn/data/LearnDocument.h"

#include "core/Hashing.h"
#include "learn/data/RawValueLookup.h"

#include <algorithm>

namespace tavrin {

QString rawValue(LearnFileType value) {
    switch (value) {
    case LearnFileType::original: return QStringLiteral("original");
    case LearnFileType::edited: return QStringLiteral("edited");
    }
    // Reached only by a value cast to the enum outside its enumerators, which gets the empty
    // string.
    return {};
}
std::optional<LearnFileType> learnFileTypeFromRaw(const QString& raw) { return valueForRaw(raw, kAllLearnFileTypes); }
// Hashing the raw string rather than the underlying integer ties the hash to the stored name, not
// to the enumerator's position.
size_t hashValue(LearnFileType value) noexcept { return qHash(rawValue(value)); }

QString rawValue(LearnPairingWorkspaceState value) {
    switch (value) {
    case LearnPairingWorkspaceState::draft: return QStringLiteral("draft");
    case LearnPairingWorkspaceState::pairing: return QStringLiteral("pairing");
    case LearnPairingWorkspaceState::ready: return QStringLiteral("ready");
    case LearnPairingWorkspaceState::needsReview: return QStringLiteral("needsReview");
    }
    return {};
}
std::optional<LearnPairingWorkspaceState> learnPairingWorkspaceStateFromRaw(const QString& raw) {
    return valueForRaw(raw, kAllLearnPairingWorkspaceStates);
}
size_t hashValue(LearnPairingWorkspaceState value) noexcept { return qHash(rawValue(value)); }

QString rawValue(LearnPairStatus value) {
    switch (value) {
    case LearnPairStatus::suggested: return QStringLiteral("suggested");
    case LearnPairStatus::accepted: return QStringLiteral("accepted");
    case LearnPairStatus::ignored: return QStringLiteral("ignored");
    case LearnPairStatus::manual: return QStringLiteral("manual");
    }
    return {};
}
std::optional<LearnPairStatus> learnPairStatusFromRaw(const QString& raw) { return valueForRaw(raw, kAllLearnPairStatuses); }
size_t hashValue(LearnPairStatus value) noexcept { return qHash(rawValue(value)); }

QString rawValue(LearnConflictKind value) {
    switch (value) {
    case LearnConflictKind::missingRaw: return QStringLiteral("missingRaw");
    case LearnConflictKind::multipleEditsPerRaw: return QStringLiteral("multipleEditsPerRaw");
    case LearnConflictKind::burstAmbiguous: return QStringLiteral("burstAmbiguous");
    case LearnConflictKind::lowConfidence: return QStringLiteral("lowConfidence");
    case LearnConflictKind::manualSelectionRequired: return QStringLiteral("manualSelectionRequired");
    }
    return {};
}
std::optional<LearnConflictKind> learnConflictKindFromRaw(const QString& raw) {
    return valueForRaw(raw, kAllLearnConflictKinds);
}
size_t hashValue(LearnConflictKind value) noexcept { return qHash(rawValue(value)); }

size_t hashValue(const LearnFileRecord& r) noexcept {
    // All ten fields, the same set the defaulted operator== compares; a field added to the struct
    // belongs here as well.
    return hashFields(r.id, r.filePath, r.fileName, r.fileExtension, r.folderPath, r.fileSize, r.modifiedAt, r.capturedAt,
                      r.sequenceNumber, r.fileType);
}

size_t hashValue(const LearnProfile& p) noexcept {
    return hashFields(p.id, p.name, p.sourceFolderPaths, p.createdAt, p.updatedAt, p.lastTrainedAt, p.lastTrainingSummary,
                      p.trainedModelPath);
}

size_t hashValue(const LearnPairCandidate& c) noexcept {
    return hashFields(c.id, c.editedFileID, c.rawFileID, c.candidateRawFileIDs, c.confidence, c.reason, c.status,
                      c.selectedRawFileID);
}

size_t hashValue(const LearnConflict& c) noexcept {
    return hashFields(c.id, c.editedFileID, c.kind, c.title, c.message, c.candidateRawFileIDs, c.selectedRawFileID,
                      c.resolution);
}

size_t hashValue(const LearnPairingWorkspace& w) noexcept {
    // State is included, so a stored state that differs from derivedState() makes an otherwise
    // equal workspace unequal.
    return hashFields(w.id, w.name, w.sourceFolderPaths, w.createdAt, w.updatedAt, w.state, w.pairCandidates, w.conflicts);
}

const QUuid& LearnPairingWorkspace::defaultID() {
    // A function-local static is initialised once, safely against concurrent first use.
    static const QUuid id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    return id;
}

LearnPairingWorkspace LearnPairingWorkspace::empty(const QDateTime& now) {
    LearnPairingWorkspace workspace;
    // Every empty workspace shares this identifier and name, so two created with the same `now`
    // compare equal.
    workspace.id = defaultID();
    workspace.name = defaultName();
    workspace.createdAt = now;
    workspace.updatedAt = now;
    // draft is also what derivedState gives when there are no source folders.
    workspace.state = LearnPairingWorkspaceState::draft;
    return workspace;
}

LearnPairingWorkspaceState LearnPairingWorkspace::derivedState(const QStringList& sourceFolderPaths,
                                                               const QList<LearnPairCandidate>& pairCandidates,
                                                               const QList<LearnConflict>& conflicts) {
    if (sourceFolderPaths.isEmpty()) {
        return LearnPairingWorkspaceState::draft;
    }
    // Checked before candidates, so folders with one unresolved conflict and one paired candidate
    // give needsReview, not ready. A missingRaw conflict never counts here.
    if (std::any_of(conflicts.begin(), conflicts.end(), [](const LearnConflict& c) { return c.isUnresolved(); })) {
        return LearnPairingWorkspaceState::needsReview;
    }
    // isPaired needs a selected original, so candidates holding only the automatic best match
    // leave the workspace in pairing.
    if (std::any_of(pairCandidates.begin(), pairCandidates.end(),
                    [](const LearnPairCandidate& c) { return c.isPaired(); })) {
        return LearnPairingWorkspaceState::ready;
    }
    // Also reached with folders but no candidates or conflicts at all.
    return LearnPairingWorkspaceState::pairing;
}

} // namespace tavrin
