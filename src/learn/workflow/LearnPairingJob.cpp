/*
 * Prepares and runs the pairing of edited files with their originals. Start trims the workspace to
 * the candidates the user has settled, pairs on the background queue with a copy of the service,
 * and reattaches the earlier pair and conflict identifiers before handing the outcome to the
 * caller on the main thread. The static helpers work out the edited source folders and, once a run
 * is done, build the workspace it leaves through pairedWorkspace and workspaceOrNew.
 */
#include "learn/workflow/LearnPairingJob.h"

#include "rendering/BackgroundWorker.h"

#include <QSet>
#include <algorithm>

namespace tavrin {

LearnPairingJob::LearnPairingJob(QObject* parent) : QObject(parent) {}

LearnPairingJob::~LearnPairingJob() = default;

bool LearnPairingJob::hasUnresolvedConflict(const LearnPairingWorkspace& workspace, const QUuid& editedFileID) {
    // One open conflict for the edited file is enough, even when other conflicts for the same file
    // have been decided.
    return std::any_of(workspace.conflicts.begin(), workspace.conflicts.end(), [&](const LearnConflict& conflict) {
        return conflict.editedFileID == editedFileID && conflict.isUnresolved();
    });
}

QStringList LearnPairingJob::editedSourceFolders(const QList<LearnFileRecord>& files) {
    QStringList sourceFolders;
    QSet<QString> seen;
    for (const LearnFileRecord& record : files) {
        // Original files are skipped and the set drops repeats; for example, folders B, A, B give
        // [A, B] after the sort.
        if (record.fileType == LearnFileType::edited && !seen.contains(record.folderPath)) {
            seen.insert(record.folderPath);
            sourceFolders.append(record.folderPath);
        }
    }
    std::sort(sourceFolders.begin(), sourceFolders.end());
    return sourceFolders;
}

LearnPairingWorkspace LearnPairingJob::workspaceOrNew(const std::optional<LearnPairingWorkspace>& current,
                                                      const QDateTime& now) {
    // The default id and name are set even on an existing workspace, so the result always carries
    // the fixed identity.
    LearnPairingWorkspace workspace = current ? *current : LearnPairingWorkspace::empty(now);
    workspace.id = LearnPairingWorkspace::defaultID();
    workspace.name = LearnPairingWorkspace::defaultName();
    return workspace;
}

LearnPairingWorkspace LearnPairingJob::pairedWorkspace(const std::optional<LearnPairingWorkspace>& current,
                                                       LearnPairingResult result, const QStringList& sourceFolders,
                                                       const QDateTime& now) {
    LearnPairingWorkspace workspace = workspaceOrNew(current, now);
    workspace.sourceFolderPaths = sourceFolders;
    workspace.pairCandidates = std::move(result.pairCandidates);
    workspace.conflicts = std::move(result.conflicts);
    // The state is worked out again from the new pairs and conflicts, and the earlier state is not
    // carried over.
    workspace.state = workspace.derivedState();
    workspace.updatedAt = now;
    return workspace;
}

void LearnPairingJob::start(const QList<LearnFileRecord>& files, const std::optional<LearnPairingWorkspace>& workspace,
                            const QStringList& sourceFolders,
                            std::function<void(async::Outcome<LearnPairingResult>)> finished) {
    LearnPairingWorkspace prepared = workspace ? *workspace : LearnPairingWorkspace::empty(QDateTime::currentDateTimeUtc());
    // An open conflict's candidate holds only the engine's guess, not a pair the user accepted:
    // its edit is paired afresh, which brings the conflict back instead of keeping the guess as a
    // pair. The pair and the conflict keep their identifiers, so its result stays attached.
    QList<LearnPairCandidate> kept;
    for (const LearnPairCandidate& candidate : prepared.pairCandidates) {
        // Ignored candidates and those without a chosen original are not kept either, so their
        // edits are paired again.
        if (candidate.status != LearnPairStatus::ignored && candidate.selectedRawFileID &&
            !hasUnresolvedConflict(prepared, candidate.editedFileID)) {
            kept.append(candidate);
        }
    }
    // These copies are taken before the trim so keepIdentities can match against every earlier
    // candidate and conflict, including the ones dropped from kept.
    const QList<LearnPairCandidate> previousCandidates = prepared.pairCandidates;
    const QList<LearnConflict> previousConflicts = prepared.conflicts;
    prepared.pairCandidates = kept;
    prepared.sourceFolderPaths = sourceFolders;
    prepared.name = LearnPairingWorkspace::defaultName();

    async::publish(
        BackgroundWorker::shared().queue(), this,
        [service = service_, files, prepared = std::move(prepared), kept = std::move(kept), previousCandidates,
         previousConflicts] {
            LearnPairingResult result = service.pair(files, prepared, kept);
            LearnPairingService::keepIdentities(result, previousCandidates, previousConflicts);
            return result;
        },
        [finished = std::move(finished)](LearnPairingJob&, async::Outcome<LearnPairingResult> outcome) {
            finished(std::move(outcome));
        });
}

} // namespace tavrin

#include "moc_LearnPairingJob.cpp"
