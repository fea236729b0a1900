#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <cstddef>
#include <optional>

// The value records of the Learn document: indexed files, style profiles, the single pairing
// workspace with its candidates and conflicts, and the progress record of a running Learn job.
namespace tavrin {

// Enumerations convert to their raw strings and back; the conversion from a string is exact and
// case-sensitive, anything else gives no value.

enum class LearnFileType { original, edited };
inline constexpr std::array<LearnFileType, 2> kAllLearnFileTypes{LearnFileType::original, LearnFileType::edited};
QString rawValue(LearnFileType value);
std::optional<LearnFileType> learnFileTypeFromRaw(const QString& raw);
size_t hashValue(LearnFileType value) noexcept;

enum class LearnPairingWorkspaceState { draft, pairing, ready, needsReview };
inline constexpr std::array<LearnPairingWorkspaceState, 4> kAllLearnPairingWorkspaceStates{
    LearnPairingWorkspaceState::draft, LearnPairingWorkspaceState::pairing, LearnPairingWorkspaceState::ready,
    LearnPairingWorkspaceState::needsReview};
QString rawValue(LearnPairingWorkspaceState value);
std::optional<LearnPairingWorkspaceState> learnPairingWorkspaceStateFromRaw(const QString& raw);
size_t hashValue(LearnPairingWorkspaceState value) noexcept;

// The status of a pair candidate, and the resolution of a conflict.
enum class LearnPairStatus { suggested, accepted, ignored, manual };
inline constexpr std::array<LearnPairStatus, 4> kAllLearnPairStatuses{LearnPairStatus::suggested, LearnPairStatus::accepted,
                                                                      LearnPairStatus::ignored, LearnPairStatus::manual};
QString rawValue(LearnPairStatus value);
std::optional<LearnPairStatus> learnPairStatusFromRaw(const QString& raw);
size_t hashValue(LearnPairStatus value) noexcept;

enum class LearnConflictKind { missingRaw, multipleEditsPerRaw, burstAmbiguous, lowConfidence, manualSelectionRequired };
inline constexpr std::array<LearnConflictKind, 5> kAllLearnConflictKinds{
    LearnConflictKind::missingRaw, LearnConflictKind::multipleEditsPerRaw, LearnConflictKind::burstAmbiguous,
    LearnConflictKind::lowConfidence, LearnConflictKind::manualSelectionRequired};
QString rawValue(LearnConflictKind value);
std::optional<LearnConflictKind> learnConflictKindFromRaw(const QString& raw);
size_t hashValue(LearnConflictKind value) noexcept;

// One indexed original or edited file.
struct LearnFileRecord {
    QUuid id;
    QString filePath;
    QString fileName;
    QString fileExtension;
    QString folderPath;
    qint64 fileSize = 0;
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> capturedAt;
    std::optional<qint64> sequenceNumber;
    LearnFileType fileType = LearnFileType::original;

    bool operator==(const LearnFileRecord& other) const = default;
};
size_t hashValue(const LearnFileRecord& record) noexcept;

// A style profile.
struct LearnProfile {
    QUuid id;
    QString name;
    QStringList sourceFolderPaths;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastTrainedAt;
    QString lastTrainingSummary;
    std::optional<QString> trainedModelPath;

    bool operator==(const LearnProfile& other) const = default;
};
size_t hashValue(const LearnProfile& profile) noexcept;

// The pairing of one edited file with its most likely original.
struct LearnPairCandidate {
    QUuid id;
    QUuid editedFileID;
    std::optional<QUuid> rawFileID;
    QList<QUuid> candidateRawFileIDs;
    double confidence = 0;
    QString reason;
    LearnPairStatus status = LearnPairStatus::suggested;
    std::optional<QUuid> selectedRawFileID;

    bool operator==(const LearnPairCandidate& other) const = default;

    // The pair's original file: the selected one when present, else the best match found.
    std::optional<QUuid> originalFileID() const { return selectedRawFileID ? selectedRawFileID : rawFileID; }
    // Paired for the workspace state: an original was selected and the candidate is not ignored.
    bool isPaired() const { return selectedRawFileID.has_value() && status != LearnPairStatus::ignored; }
    // Can be interpreted: not ignored and an original is known.
    bool isInterpretable() const { return status != LearnPairStatus::ignored && originalFileID().has_value(); }
};
size_t hashValue(const LearnPairCandidate& candidate) noexcept;

// A pairing problem of one edited file.
struct LearnConflict {
    QUuid id;
    QUuid editedFileID;
    LearnConflictKind kind = LearnConflictKind::manualSelectionRequired;
    QString title;
    QString message;
    QList<QUuid> candidateRawFileIDs;
    std::optional<QUuid> selectedRawFileID;
    std::optional<LearnPairStatus> resolution;

    bool operator==(const LearnConflict& other) const = default;

    // A missing original is reported but needs no decision from the user.
    bool isUnresolved() const { return kind != LearnConflictKind::missingRaw && !resolution.has_value(); }
};
size_t hashValue(const LearnConflict& conflict) noexcept;

// The single pairing workspace.
struct LearnPairingWorkspace {
    QUuid id;
    QString name;
    QStringList sourceFolderPaths;
    QDateTime createdAt;
    QDateTime updatedAt;
    LearnPairingWorkspaceState state = LearnPairingWorkspaceState::draft;
    QList<LearnPairCandidate> pairCandidates;
    QList<LearnConflict> conflicts;

    bool operator==(const LearnPairingWorkspace& other) const = default;

    // The fixed identifier of the one workspace, 00000000-0000-0000-0000-000000000001.
    static const QUuid& defaultID();
    static QString defaultName() { return QStringLiteral("Pairing Workspace"); }

    // A new workspace with the fixed identity, nothing in it, state draft, created and updated `now`.
    static LearnPairingWorkspace empty(const QDateTime& now);

    // The state the rule gives for these folders, candidates and conflicts (first match wins):
    // no folders is draft, an unresolved conflict needs review, a paired candidate is ready,
    // anything else is still pairing.
    static LearnPairingWorkspaceState derivedState(const QStringList& sourceFolderPaths,
                                                   const QList<LearnPairCandidate>& pairCandidates,
                                                   const QList<LearnConflict>& conflicts);
    LearnPairingWorkspaceState derivedState() const {
        return derivedState(sourceFolderPaths, pairCandidates, conflicts);
    }
};
size_t hashValue(const LearnPairingWorkspace& workspace) noexcept;

// The persisted Learn state, carried whole between the store and the repository.
struct LearnDocument {
    QList<LearnFileRecord> files;
    QList<LearnProfile> profiles;
    std::optional<LearnPairingWorkspace> pairingWorkspace;
    std::optional<QUuid> selectedProfileID;
};

// The progress of a running Learn job; published, never stored.
struct LearnProgressState {
    qint64 current = 0;
    qint64 total = 0;
    QString label;

    bool operator==(const LearnProgressState& other) const = default;
};

} // namespace tavrin

template <>
struct std::hash<tavrin::LearnFileRecord> {
    size_t operator()(const tavrin::LearnFileRecord& v) const noexcept { return tavrin::hashValue(v); }
};
template <>
struct std::hash<tavrin::LearnProfile> {
    size_t operator()(const tavrin::LearnProfile& v) const noexcept { return tavrin::hashValue(v); }
};
template <>
struct std::hash<tavrin::LearnPairCandidate> {
    size_t operator()(const tavrin::LearnPairCandidate& v) const noexcept { return tavrin::hashValue(v); }
};
template <>
struct std::hash<tavrin::LearnConflict> {
    size_t operator()(const tavrin::LearnConflict& v) const noexcept { return tavrin::hashValue(v); }
};
template <>
struct std::hash<tavrin::LearnPairingWorkspace> {
    size_t operator()(const tavrin::LearnPairingWorkspace& v) const noexcept { return tavrin::hashValue(v); }
};
