// The pairing workflow: pairing runs into the single workspace and the user's decisions on it.
#include "learn/workflow/LearnStore.h"

#include "core/Error.h"
#include "rendering/BackgroundWorker.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

namespace tavrin {

namespace {

QDateTime now() { return QDateTime::currentDateTimeUtc(); }

// The store's workspace, or a new one, with the fixed identity.
LearnPairingWorkspace workspaceOrNew(const std::optional<LearnPairingWorkspace>& current) {
    LearnPairingWorkspace workspace = current ? *current : LearnPairingWorkspace::empty(now());
    workspace.id = LearnPairingWorkspace::defaultID();
    workspace.name = LearnPairingWorkspace::defaultName();
    return workspace;
}

// Applies `decide` to the first conflict with the id and the first candidate of its edited file
// (null when it has none), then derives the state; a conflict that is not listed changes nothing.
void decideConflict(LearnPairingWorkspace& workspace, const QUuid& conflictID,
                    const std::function<void(LearnConflict&, LearnPairCandidate*)>& decide) {
    const auto conflict = std::find_if(workspace.conflicts.begin(), workspace.conflicts.end(),
                                       [&](const LearnConflict& c) { return c.id == conflictID; });
    if (conflict == workspace.conflicts.end()) {
        return;
    }
    const QUuid editedFileID = conflict->editedFileID;
    const auto candidate = std::find_if(workspace.pairCandidates.begin(), workspace.pairCandidates.end(),
                                        [&](const LearnPairCandidate& c) { return c.editedFileID == editedFileID; });
    decide(*conflict, candidate == workspace.pairCandidates.end() ? nullptr : &*candidate);
    workspace.state = workspace.derivedState();
}

} // namespace

int LearnStore::unresolvedConflictCount(const LearnPairingWorkspace& workspace) {
    return static_cast<int>(std::count_if(workspace.conflicts.begin(), workspace.conflicts.end(),
                                          [](const LearnConflict& conflict) { return conflict.isUnresolved(); }));
}

bool LearnStore::hasUnresolvedConflict(const LearnPairingWorkspace& workspace, const QUuid& editedFileID) {
    return std::any_of(workspace.conflicts.begin(), workspace.conflicts.end(), [&](const LearnConflict& conflict) {
        return conflict.editedFileID == editedFileID && conflict.isUnresolved();
    });
}

QSet<QUuid> LearnStore::undecidedPairCandidateIDs() const {
    QSet<QUuid> undecided;
    if (!pairingWorkspace_) {
        return undecided;
    }
    QSet<QUuid> undecidedEdits;
    for (const LearnConflict& conflict : pairingWorkspace_->conflicts) {
        if (conflict.isUnresolved()) {
            undecidedEdits.insert(conflict.editedFileID);
        }
    }
    for (const LearnPairCandidate& candidate : pairingWorkspace_->pairCandidates) {
        if (undecidedEdits.contains(candidate.editedFileID)) {
            undecided.insert(candidate.id);
        }
    }
    return undecided;
}

int LearnStore::pairedCandidateCount(const LearnPairingWorkspace& workspace) {
    return static_cast<int>(std::count_if(workspace.pairCandidates.begin(), workspace.pairCandidates.end(),
                                          [](const LearnPairCandidate& candidate) { return candidate.isPaired(); }));
}

bool LearnStore::canStartPairing() const {
    return !isBusy_ && std::any_of(files_.begin(), files_.end(), [](const LearnFileRecord& record) {
               return record.fileType == LearnFileType::edited;
           });
}

void LearnStore::repairAfterLibraryChange() {
    if (loadState_ != LoadState::loaded || isBusy_ || !canStartPairing()) {
        return;
    }
    setStatusMessage(QStringLiteral("Re-pairing after library change."));
    runPairing();
}

void LearnStore::runPairing() {
    if (refuseUntilLoaded()) {
        return;
    }
    // Every edited folder of the library as it is now: edits imported after an earlier run are
    // paired too.
    QStringList sourceFolders;
    QSet<QString> seen;
    for (const LearnFileRecord& record : files_) {
        if (record.fileType == LearnFileType::edited && !seen.contains(record.folderPath)) {
            seen.insert(record.folderPath);
            sourceFolders.append(record.folderPath);
        }
    }
    std::sort(sourceFolders.begin(), sourceFolders.end());
    if (sourceFolders.isEmpty()) {
        setStatusMessage(kImportEditedFirstText);
        return;
    }
    beginBusyJob();
    setPairingProgress(LearnProgressState{0, std::max<qint64>(sourceFolders.size(), 1),
                                          QStringLiteral("Pairing original and edited files")});

    LearnPairingWorkspace prepared = pairingWorkspace_ ? *pairingWorkspace_ : LearnPairingWorkspace::empty(now());
    // An open conflict's candidate holds only the engine's guess, not a pair the user accepted:
    // its edit is paired afresh, which brings the conflict back instead of keeping the guess as a
    // pair. The pair and the conflict keep their identifiers, so its result stays attached.
    QList<LearnPairCandidate> kept;
    for (const LearnPairCandidate& candidate : prepared.pairCandidates) {
        if (candidate.status != LearnPairStatus::ignored && candidate.selectedRawFileID &&
            !hasUnresolvedConflict(prepared, candidate.editedFileID)) {
            kept.append(candidate);
        }
    }
    const QList<LearnPairCandidate> previousCandidates = prepared.pairCandidates;
    const QList<LearnConflict> previousConflicts = prepared.conflicts;
    prepared.pairCandidates = kept;
    prepared.sourceFolderPaths = sourceFolders;
    prepared.name = LearnPairingWorkspace::defaultName();

    async::publish(
        BackgroundWorker::shared().queue(), this,
        [service = pairingService_, files = files_, prepared = std::move(prepared), kept = std::move(kept),
         previousCandidates, previousConflicts] {
            LearnPairingResult result = service.pair(files, prepared, kept);
            LearnPairingService::keepIdentities(result, previousCandidates, previousConflicts);
            return result;
        },
        [sourceFolders](LearnStore& store, async::Outcome<LearnPairingResult> outcome) {
            store.applyPairingResult(std::move(outcome), sourceFolders);
        });
}

void LearnStore::applyPairingResult(async::Outcome<LearnPairingResult> outcome, const QStringList& sourceFolders) {
    if (!outcome.isSuccess()) {
        endBusyJob();
        setPairingProgress(std::nullopt);
        setStatusMessage(describeException(outcome.error()));
        return;
    }
    LearnPairingResult result = std::move(outcome).value();
    LearnPairingWorkspace workspace = workspaceOrNew(pairingWorkspace_);
    workspace.sourceFolderPaths = sourceFolders;
    workspace.pairCandidates = std::move(result.pairCandidates);
    workspace.conflicts = std::move(result.conflicts);
    workspace.state = workspace.derivedState();
    workspace.updatedAt = now();
    setPairingWorkspace(std::move(workspace));
    persistDocument();
    resetInterpretationDisplay();
    endBusyJob();
    setPairingProgress(std::nullopt);
    setStatusMessage(QStringLiteral("Pairing finished."));
}

void LearnStore::updatePairingWorkspace(const std::function<void(LearnPairingWorkspace&)>& mutation) {
    if (refuseUntilLoaded()) {
        return;
    }
    LearnPairingWorkspace workspace = workspaceOrNew(pairingWorkspace_);
    mutation(workspace);
    workspace.updatedAt = now();
    setPairingWorkspace(std::move(workspace));
    persistDocument();
}

void LearnStore::chooseConflictOriginal(const QUuid& conflictID, const std::optional<QUuid>& rawFileID) {
    if (refuseUntilLoaded()) {
        return;
    }
    updatePairingWorkspace([&](LearnPairingWorkspace& workspace) {
        decideConflict(workspace, conflictID, [&](LearnConflict& conflict, LearnPairCandidate* candidate) {
            conflict.selectedRawFileID = rawFileID;
            conflict.resolution = LearnPairStatus::manual;
            if (candidate != nullptr) {
                candidate->selectedRawFileID = rawFileID;
                candidate->rawFileID = rawFileID;
                candidate->status = LearnPairStatus::manual;
            }
        });
    });
    resetInterpretationDisplay();
}

void LearnStore::ignoreConflict(const QUuid& conflictID) {
    if (refuseUntilLoaded()) {
        return;
    }
    updatePairingWorkspace([&](LearnPairingWorkspace& workspace) {
        decideConflict(workspace, conflictID, [](LearnConflict& conflict, LearnPairCandidate* candidate) {
            conflict.resolution = LearnPairStatus::ignored;
            if (candidate != nullptr) {
                candidate->status = LearnPairStatus::ignored;
            }
        });
    });
    resetInterpretationDisplay();
}

void LearnStore::deletePairing(const QUuid& pairCandidateID) {
    if (refuseUntilLoaded() || !pairingWorkspace_) {
        return;
    }
    const QList<LearnPairCandidate>& candidates = pairingWorkspace_->pairCandidates;
    const auto deleted = std::find_if(candidates.begin(), candidates.end(),
                                      [&](const LearnPairCandidate& c) { return c.id == pairCandidateID; });
    if (deleted == candidates.end()) {
        return;
    }
    const QUuid editedFileID = deleted->editedFileID;
    updatePairingWorkspace([&](LearnPairingWorkspace& workspace) {
        workspace.pairCandidates.removeIf([&](const LearnPairCandidate& c) {
            return c.id == pairCandidateID || c.editedFileID == editedFileID;
        });
        workspace.conflicts.removeIf([&](const LearnConflict& c) { return c.editedFileID == editedFileID; });
        workspace.state = workspace.derivedState();
    });
    resetInterpretationDisplay();
    setStatusMessage(QStringLiteral("Deleted pairing."));
}

void LearnStore::clearPairings() {
    if (refuseUntilLoaded() || !pairingWorkspace_) {
        return;
    }
    LearnPairingWorkspace workspace = workspaceOrNew(pairingWorkspace_);
    workspace.pairCandidates.clear();
    workspace.conflicts.clear();
    workspace.state = workspace.derivedState();
    workspace.updatedAt = now();
    setPairingWorkspace(std::move(workspace));
    persistDocument();
    resetInterpretationDisplay();
    setStatusMessage(QStringLiteral("Cleared pairings."));
}

} // namespace tavrin
