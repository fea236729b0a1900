// Pairing: the store's side of the pairing run (LearnPairingJob) and the user's decisions on the
// single workspace.
#include "learn/workflow/LearnStore.h"

#include "core/Error.h"
#include "learn/workflow/LearnPairingJob.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

namespace tavrin {

namespace {

// UTC time is used both to create a workspace and to stamp updatedAt.
QDateTime pairingNow() { return QDateTime::currentDateTimeUtc(); }

// The store's workspace, or a new one, with the fixed identity.
LearnPairingWorkspace workspaceOrNew(const std::optional<LearnPairingWorkspace>& current) {
    return LearnPairingJob::workspaceOrNew(current, pairingNow());
}

// Applies `decide` to the first conflict with the id and the first candidate of its edited file
// (null when it has none), then derives the state; a conflict that is not listed changes nothing.
void decideConflict(LearnPairingWorkspace& workspace, const QUuid& conflictID,
                    const std::function<void(LearnConflict&, LearnPairCandidate*)>& decide) {
    // Only the first conflict with the id is decided, and only the first candidate of its edited
    // file is passed. The state is re-derived after every decision so it matches the changed
    // conflicts.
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

QSet<QUuid> LearnStore::undecidedPairCandidateIDs() const {
    // Each unresolved conflict marks its edited file, and every candidate of that file counts as
    // undecided. Example: an unresolved conflict on edited E with candidates c1 and c2 makes both
    // undecided.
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
    // Pairing needs no running busy job and at least one imported file of the edited type.
    return !isBusy_ && std::any_of(files_.begin(), files_.end(), [](const LearnFileRecord& record) {
               return record.fileType == LearnFileType::edited;
           });
}

void LearnStore::repairAfterLibraryChange() {
    // Re-pairing after a library change is skipped silently when the store is not loaded, is busy,
    // or has no edited files.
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
    // The source folders are derived from the edited files; if there are none, the user is told to
    // import edited files first.
    const QStringList sourceFolders = LearnPairingJob::editedSourceFolders(files_);
    if (sourceFolders.isEmpty()) {
        setStatusMessage(kImportEditedFirstText);
        return;
    }
    beginBusyJob();
    // The progress total is the number of source folders, kept at least 1.
    setPairingProgress(LearnProgressState{0, std::max<qint64>(sourceFolders.size(), 1),
                                          QStringLiteral("Pairing original and edited files")});
    // The current workspace is passed so the job can build on it. sourceFolders is captured by
    // value so the callback still has it when the job ends.
    pairingJob_->start(files_, pairingWorkspace_, sourceFolders,
                       [this, sourceFolders](async::Outcome<LearnPairingResult> outcome) {
                           applyPairingResult(std::move(outcome), sourceFolders);
                       });
}

void LearnStore::applyPairingResult(async::Outcome<LearnPairingResult> outcome, const QStringList& sourceFolders) {
    if (!outcome.isSuccess()) {
        endBusyJob();
        setPairingProgress(std::nullopt);
        setStatusMessage(describeException(outcome.error()));
        return;
    }
    // The new workspace is built from the previous workspace, the job result, the same source
    // folders and the current time. It is then persisted, and the interpretation display is reset
    // because the pairs may have changed.
    setPairingWorkspace(
        LearnPairingJob::pairedWorkspace(pairingWorkspace_, std::move(outcome).value(), sourceFolders, pairingNow()));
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
    // Each user decision works on a copy of the workspace, or on a new one with the fixed identity
    // when none exists, then stamps updatedAt, stores the copy and persists it.
    LearnPairingWorkspace workspace = workspaceOrNew(pairingWorkspace_);
    mutation(workspace);
    workspace.updatedAt = pairingNow();
    setPairingWorkspace(std::move(workspace));
    persistDocument();
}

void LearnStore::chooseConflictOriginal(const QUuid& conflictID, const std::optional<QUuid>& rawFileID) {
    if (refuseUntilLoaded()) {
        return;
    }
    // The decision lambdas capture by reference; the mutation runs within updatePairingWorkspace
    // before this call returns.
    updatePairingWorkspace([&](LearnPairingWorkspace& workspace) {
        decideConflict(workspace, conflictID, [&](LearnConflict& conflict, LearnPairCandidate* candidate) {
            // A manual choice writes the selected raw file to both the conflict and its candidate.
            // The candidate's rawFileID and status are set as well, so the candidate now carries
            // the user's choice.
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
            // An ignored candidate is skipped by interpretablePairCandidates, so it is never
            // interpreted.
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
    // The edited file ID is copied before updatePairingWorkspace replaces pairingWorkspace_, which
    // `deleted` points into.
    const QUuid editedFileID = deleted->editedFileID;
    updatePairingWorkspace([&](LearnPairingWorkspace& workspace) {
        // Every candidate and conflict of the same edited file is removed, not only the chosen
        // candidate. Example: edited E with candidates c1 and c2 and one conflict; deleting c1
        // removes all three.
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
    // The existing workspace keeps its identity while its candidates and conflicts are emptied,
    // and it is stored and persisted the same way updatePairingWorkspace does.
    LearnPairingWorkspace workspace = workspaceOrNew(pairingWorkspace_);
    workspace.pairCandidates.clear();
    workspace.conflicts.clear();
    workspace.state = workspace.derivedState();
    workspace.updatedAt = pairingNow();
    setPairingWorkspace(std::move(workspace));
    persistDocument();
    resetInterpretationDisplay();
    setStatusMessage(QStringLiteral("Cleared pairings."));
}

} // namespace tavrin
