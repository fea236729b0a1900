// Style profiles and the folders of the Learn library.
#include "learn/workflow/LearnStore.h"

#include "catalog/LibraryFolderTree.h"
#include "core/Identifiers.h"
#include "learn/workflow/LearnFolderRemoval.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace tavrin {

namespace {

// The one message shown when removalReason finds any reason; the specific reason text that
// removalReason returns is not shown here.
const QString kFolderInUseText = QStringLiteral("That folder is still used by a profile or pair and cannot be removed.");

// Profile timestamps in this file are UTC; createProfile calls this twice, so createdAt and
// updatedAt can differ by a few milliseconds.
QDateTime now() { return QDateTime::currentDateTimeUtc(); }

// Looks records up by id through the store's index.
struct RecordLookup {
    // Both members are references, so a lookup is valid only while files_ and the index it was
    // made from stay unchanged; callers build one on the spot rather than keeping it.
    const QList<LearnFileRecord>& files;
    const QHash<QUuid, qsizetype>& indexByID;

    // The record with the id exists, has the type and lies in a folder overlapping the folder.
    bool usesFolder(const QUuid& id, const QString& folderPath, LearnFileType fileType) const {
        // An id missing from the index never counts as using the folder, such as a record already
        // dropped from the library.
        const auto found = indexByID.constFind(id);
        if (found == indexByID.constEnd()) {
            return false;
        }
        const LearnFileRecord& record = files[*found];
        // The folders only need to overlap, not match: with folderPath "/a", a record in "/a/b"
        // counts, and so does a record in "/" or "/a" itself.
        return record.fileType == fileType && LearnStore::pathsOverlap(record.folderPath, folderPath);
    }

    // Any one of the edited file, the matched raw file or the chosen raw file is enough; an empty
    // optional id is simply skipped.
    bool candidateUsesFolder(const LearnPairCandidate& candidate, const QString& folderPath,
                             LearnFileType fileType) const {
        // The selected original counts too: a pair whose chosen original left the library is lost.
        return usesFolder(candidate.editedFileID, folderPath, fileType) ||
               (candidate.rawFileID && usesFolder(*candidate.rawFileID, folderPath, fileType)) ||
               (candidate.selectedRawFileID && usesFolder(*candidate.selectedRawFileID, folderPath, fileType));
    }

    // The edited file, the chosen raw file or any listed raw candidate is enough; an empty
    // candidate list adds nothing.
    bool conflictUsesFolder(const LearnConflict& conflict, const QString& folderPath, LearnFileType fileType) const {
        if (usesFolder(conflict.editedFileID, folderPath, fileType) ||
            (conflict.selectedRawFileID && usesFolder(*conflict.selectedRawFileID, folderPath, fileType))) {
            return true;
        }
        return std::any_of(conflict.candidateRawFileIDs.begin(), conflict.candidateRawFileIDs.end(),
                           [&](const QUuid& id) { return usesFolder(id, folderPath, fileType); });
    }
};

// Every folder that encloses the standardised path under the folder rule below: each prefix that
// ends before a slash (the empty one included) and "/" for any other absolute path.
QStringList enclosingFolders(const QString& path) {
    QStringList folders;
    // Each prefix before a slash is taken. For "/a/b/c" the slashes at 0, 2 and 4 give "", "/a"
    // and "/a/b"; the path itself is never included, and "a/b" gives only "a".
    for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash >= 0; slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        folders.append(path.left(slash));
    }
    // The prefix before a leading slash is "" rather than "/", so "/" is added by hand. "/" itself
    // gets no "/" because a folder does not enclose itself.
    if (path.startsWith(QLatin1Char('/')) && path != QLatin1String("/")) {
        folders.append(QStringLiteral("/"));
    }
    return folders;
}

} // namespace

// MARK: The folder rule

bool LearnStore::pathsOverlap(const QString& a, const QString& b) {
    // Both sides are standardised first, so every comparison below works on that form.
    const QString x = standardizedPath(a);
    const QString y = standardizedPath(b);
    if (x == y) {
        return true;
    }
    // "/" is the only standardised path that ends in a slash: everything lies below it.
    const auto below = [](const QString& inner, const QString& outer) {
        if (outer == QLatin1String("/")) {
            return inner.startsWith(outer);
        }
        // Checking the character after the prefix keeps sibling names apart. With outer "/a/b",
        // inner "/a/bc" fails because inner[4] is 'c', while "/a/b/c" passes. The size check keeps
        // that index in range.
        return inner.size() > outer.size() && inner.startsWith(outer) && inner[outer.size()] == QLatin1Char('/');
    };
    // The test runs both ways, so the result is the same whichever path is the enclosing one.
    return below(x, y) || below(y, x);
}

// Each call builds a new lookup over the current files and index.
bool LearnStore::pairCandidateUsesFolder(const LearnPairCandidate& candidate, const QString& folderPath,
                                         LearnFileType fileType) const {
    return RecordLookup{files_, recordIndexByID()}.candidateUsesFolder(candidate, folderPath, fileType);
}

bool LearnStore::conflictUsesFolder(const LearnConflict& conflict, const QString& folderPath,
                                    LearnFileType fileType) const {
    return RecordLookup{files_, recordIndexByID()}.conflictUsesFolder(conflict, folderPath, fileType);
}

bool LearnStore::pairingWorkspaceUsesFolder(const LearnPairingWorkspace& workspace, const QString& folderPath,
                                            LearnFileType fileType) const {
    // A workspace source folder that overlaps counts whatever the file type is; fileType only
    // filters the record checks further down.
    if (std::any_of(workspace.sourceFolderPaths.begin(), workspace.sourceFolderPaths.end(),
                    [&](const QString& source) { return pathsOverlap(source, folderPath); })) {
        return true;
    }
    const RecordLookup lookup{files_, recordIndexByID()};
    return std::any_of(workspace.pairCandidates.begin(), workspace.pairCandidates.end(),
                       [&](const LearnPairCandidate& c) { return lookup.candidateUsesFolder(c, folderPath, fileType); }) ||
           std::any_of(workspace.conflicts.begin(), workspace.conflicts.end(),
                       [&](const LearnConflict& c) { return lookup.conflictUsesFolder(c, folderPath, fileType); });
}

// MARK: Profiles

void LearnStore::createProfile(const QString& name) {
    // Like the other public changes in this file, this returns early without doing anything while
    // refuseUntilLoaded answers true.
    if (refuseUntilLoaded()) {
        return;
    }
    const QString trimmed = name.trimmed();
    // A blank or whitespace-only name is ignored and posts no status message.
    if (trimmed.isEmpty()) {
        return;
    }
    // Names are unique regardless of case: an existing "Portraits" blocks "portraits" and "
    // PORTRAITS ", since the input is trimmed first.
    const bool taken = std::any_of(profiles_.begin(), profiles_.end(), [&](const LearnProfile& profile) {
        return profile.name.compare(trimmed, Qt::CaseInsensitive) == 0;
    });
    if (taken) {
        setStatusMessage(QStringLiteral("A profile named %1 already exists.").arg(trimmed));
        return;
    }
    LearnProfile profile;
    profile.id = makeUuid();
    profile.name = trimmed;
    profile.createdAt = now();
    profile.updatedAt = now();
    // A new list is built and passed to setProfiles rather than changing profiles_ in place, so
    // the change goes through the setter.
    QList<LearnProfile> profiles = profiles_;
    profiles.append(profile);
    setProfiles(std::move(profiles));
    // The new profile is selected before persisting, so the saved document holds both the profile
    // and the selection.
    setSelectedProfileID(profile.id);
    persistDocument();
    setStatusMessage(QStringLiteral("Created style profile %1.").arg(trimmed));
}

// No check is made that the id names an existing profile; nullopt clears the selection.
void LearnStore::selectProfile(const std::optional<QUuid>& profileID) {
    if (refuseUntilLoaded()) {
        return;
    }
    setSelectedProfileID(profileID);
    persistDocument();
}

void LearnStore::deleteProfile(const QUuid& profileID) {
    if (refuseUntilLoaded()) {
        return;
    }
    const bool known = std::any_of(profiles_.begin(), profiles_.end(),
                                   [&](const LearnProfile& profile) { return profile.id == profileID; });
    if (!known) {
        return; // the views offer existing profiles only; an unknown one changes and posts nothing
    }
    // If several profiles share the id, all of them are dropped, but only the first one's model
    // folder is removed.
    std::optional<LearnProfile> deleted;
    QList<LearnProfile> remaining;
    for (const LearnProfile& profile : profiles_) {
        if (profile.id == profileID) {
            if (!deleted) {
                deleted = profile;
            }
        } else {
            remaining.append(profile);
        }
    }
    setProfiles(std::move(remaining));
    if (selectedProfileID_ == profileID) {
        // When the selected profile is deleted, the selection falls back to the first remaining
        // profile, or to none when no profile remains.
        setSelectedProfileID(profiles_.isEmpty() ? std::nullopt : std::optional<QUuid>(profiles_.first().id));
    }
    // Model files are removed only after the profile has left the list, and a null optional skips
    // the removal.
    removeTrainedModelFiles(deleted);
    resetInterpretationDisplay();
    persistDocument();
    setStatusMessage(QStringLiteral("Deleted style profile."));
}

// Removes the profile's own folder under the training-models folder, as the store's provider
// names it. The model path stored with the profile never decides what is removed: it is read
// from the database, and its folder could be anywhere.
void LearnStore::removeTrainedModelFiles(const std::optional<LearnProfile>& profile) {
    if (!profile) {
        return;
    }
    QString folder;
    try {
        // The provider may throw; any exception is caught and leaves the files in place.
        folder = trainingModelDirectoryProvider_(profile->id);
    } catch (...) {
        return; // ignored, like a failing removal
    }
    const QString name = uuidText(profile->id);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    // Removal happens only when the folder's last component is exactly the profile's uuid text.
    // For "/models/<uuid>" the parent is "/models". A missing slash (-1) or a folder directly
    // under the root (slash at 0) is refused.
    if (slash <= 0 || folder.mid(slash + 1) != name) {
        return;
    }
    removeLearnChildFolder(folder.left(slash), name);
}

// An unknown id changes and persists nothing. Only the first profile with the id is changed.
// Status messages and display resets are left to the callers.
void LearnStore::updateProfile(const QUuid& profileID, const std::function<void(LearnProfile&)>& change) {
    if (refuseUntilLoaded()) {
        return;
    }
    const auto found = std::find_if(profiles_.cbegin(), profiles_.cend(),
                                    [&](const LearnProfile& profile) { return profile.id == profileID; });
    if (found == profiles_.cend()) {
        return;
    }
    QList<LearnProfile> profiles = profiles_;
    // The copy has the same order as profiles_, so an index measured on profiles_ points at the
    // same profile in the copy.
    change(profiles[std::distance(profiles_.cbegin(), found)]);
    setProfiles(std::move(profiles));
    persistDocument();
}

void LearnStore::mergeProfileFolders(LearnProfile& profile, const QStringList& folderPaths) {
    // Duplicates are caught by exact string only, so both "/a" and "/a/b" can be kept; updatedAt
    // moves even when nothing new is added.
    for (const QString& path : folderPaths) {
        if (!profile.sourceFolderPaths.contains(path)) {
            profile.sourceFolderPaths.append(path);
        }
    }
    std::sort(profile.sourceFolderPaths.begin(), profile.sourceFolderPaths.end());
    profile.updatedAt = now();
}

void LearnStore::addFoldersToProfile(const QStringList& folderPaths, const QUuid& profileID) {
    // An empty list returns before the load check and posts nothing.
    if (folderPaths.isEmpty() || refuseUntilLoaded()) {
        return;
    }
    const bool known = std::any_of(profiles_.begin(), profiles_.end(),
                                   [&](const LearnProfile& profile) { return profile.id == profileID; });
    if (!known) {
        return; // the views offer existing profiles only; an unknown one changes and posts nothing
    }
    updateProfile(profileID, [&](LearnProfile& profile) { mergeProfileFolders(profile, folderPaths); });
    resetInterpretationDisplay();
    // The count is the number of paths requested, not the number newly added: adding two paths
    // when one is already present still reports "2 folders".
    const qsizetype count = folderPaths.size();
    setStatusMessage(QStringLiteral("Added %1 folder%2 to the profile.")
                         .arg(count)
                         .arg(count == 1 ? QString() : QStringLiteral("s")));
}

void LearnStore::removeFolderFromProfile(const QString& folderPath, const QUuid& profileID) {
    if (refuseUntilLoaded()) {
        return;
    }
    const bool known = std::any_of(profiles_.begin(), profiles_.end(),
                                   [&](const LearnProfile& profile) { return profile.id == profileID; });
    if (!known) {
        return;
    }
    updateProfile(profileID, [&](LearnProfile& profile) {
        QStringList kept;
        for (const QString& source : profile.sourceFolderPaths) {
            // Every source that overlaps is removed, both below and above the path. Removing
            // "/a/b" from ["/a", "/a/b/c", "/x"] leaves only ["/x"].
            if (!pathsOverlap(source, folderPath)) {
                kept.append(source);
            }
        }
        std::sort(kept.begin(), kept.end());
        profile.sourceFolderPaths = kept;
        profile.updatedAt = now();
    });
    // The lookup reads files_ and the index as they are before the workspace is changed.
    const RecordLookup lookup{files_, recordIndexByID()};
    // Workspace sources, pairs and conflicts that touch the removed folder are pruned too; for
    // pairs and conflicts, only edited records are checked against the folder.
    updatePairingWorkspace([&](LearnPairingWorkspace& workspace) {
        QStringList sources;
        for (const QString& source : workspace.sourceFolderPaths) {
            if (!pathsOverlap(source, folderPath)) {
                sources.append(source);
            }
        }
        workspace.sourceFolderPaths = sources;
        workspace.pairCandidates.removeIf([&](const LearnPairCandidate& candidate) {
            return lookup.candidateUsesFolder(candidate, folderPath, LearnFileType::edited);
        });
        workspace.conflicts.removeIf([&](const LearnConflict& conflict) {
            return lookup.conflictUsesFolder(conflict, folderPath, LearnFileType::edited);
        });
        // The state is derived again after pruning, since removed pairs and conflicts can change
        // it.
        workspace.state = workspace.derivedState();
    });
    resetInterpretationDisplay();
    setStatusMessage(QStringLiteral("Removed folder from the profile."));
}

// MARK: Library folders

const LearnStore::WorkspaceFolders& LearnStore::workspaceFolders(LearnFileType fileType) const {
    // The cache is valid for one pair of file and workspace revisions; a change to either rebuilds
    // both sets the next time they are asked for.
    const std::pair<quint64, quint64> revision{filesRevision_, pairingWorkspaceRevision_};
    if (workspaceFoldersRevision_ != revision) {
        workspaceOriginalFolders_ = {};
        workspaceEditedFolders_ = {};
        // With no workspace, both sets stay empty.
        if (pairingWorkspace_) {
            const QHash<QUuid, qsizetype>& indexByID = recordIndexByID();
            QSet<QUuid> seen;
            const auto add = [&](const QUuid& id) {
                const auto found = indexByID.constFind(id);
                // Unknown ids are skipped, and each id is added once even when several pairs or
                // conflicts refer to it.
                if (found == indexByID.constEnd() || seen.contains(id)) {
                    return;
                }
                seen.insert(id);
                const LearnFileRecord& record = files_[*found];
                WorkspaceFolders& folders =
                    record.fileType == LearnFileType::original ? workspaceOriginalFolders_ : workspaceEditedFolders_;
                const QString folder = standardizedPath(record.folderPath);
                // For a record in "/a/b", used gains "/a/b", and usedOrEnclosing gains "/a/b", "",
                // "/a" and "/".
                if (!folders.used.contains(folder)) {
                    folders.used.insert(folder);
                    folders.usedOrEnclosing.insert(folder);
                    for (const QString& enclosing : enclosingFolders(folder)) {
                        folders.usedOrEnclosing.insert(enclosing);
                    }
                }
            };
            // The same files as pairCandidateUsesFolder and conflictUsesFolder look at.
            for (const LearnPairCandidate& candidate : pairingWorkspace_->pairCandidates) {
                add(candidate.editedFileID);
                if (candidate.rawFileID) {
                    add(*candidate.rawFileID);
                }
                if (candidate.selectedRawFileID) {
                    add(*candidate.selectedRawFileID);
                }
            }
            for (const LearnConflict& conflict : pairingWorkspace_->conflicts) {
                add(conflict.editedFileID);
                if (conflict.selectedRawFileID) {
                    add(*conflict.selectedRawFileID);
                }
                for (const QUuid& id : conflict.candidateRawFileIDs) {
                    add(id);
                }
            }
        }
        workspaceFoldersRevision_ = revision;
    }
    // The reference points into the cache and is rebuilt in place at the next revision change.
    return fileType == LearnFileType::original ? workspaceOriginalFolders_ : workspaceEditedFolders_;
}

std::optional<QString> LearnStore::removalReason(const QString& folderPath, LearnFileType fileType) const {
    const QString folder = standardizedPath(folderPath);
    // Profiles are checked before the workspace and regardless of fileType; the first profile with
    // an overlapping source names the reason.
    for (const LearnProfile& profile : profiles_) {
        for (const QString& source : profile.sourceFolderPaths) {
            if (pathsOverlap(source, folder)) {
                return QStringLiteral("Used by profile %1.").arg(profile.name);
            }
        }
    }
    if (!pairingWorkspace_) {
        return std::nullopt;
    }
    // The workspace's own source folders block removal whatever the file type is.
    const bool sourceOverlaps =
        std::any_of(pairingWorkspace_->sourceFolderPaths.begin(), pairingWorkspace_->sourceFolderPaths.end(),
                    [&](const QString& source) { return pathsOverlap(source, folder); });
    // A record's folder overlaps this one when it is this folder, lies below it or encloses it.
    const WorkspaceFolders& used = workspaceFolders(fileType);
    // With a used folder "/a/b": querying "/a/b" or "/a" hits usedOrEnclosing, and querying
    // "/a/b/c" hits here, because "/a/b" is one of its enclosing folders.
    const auto liesInUsedFolder = [&] {
        const QStringList enclosing = enclosingFolders(folder);
        return std::any_of(enclosing.begin(), enclosing.end(), [&](const QString& f) { return used.used.contains(f); });
    };
    if (sourceOverlaps || used.usedOrEnclosing.contains(folder) || liesInUsedFolder()) {
        return QStringLiteral("Used by the current pairing workspace.");
    }
    return std::nullopt;
}

void LearnStore::removeLibraryFolder(const QString& folderPath, LearnFileType fileType) {
    if (refuseUntilLoaded()) {
        return;
    }
    const QString folder = standardizedPath(folderPath);
    // Any reason blocks the removal; the reason's text is replaced by the one fixed message.
    if (removalReason(folder, fileType)) {
        setStatusMessage(kFolderInUseText);
        return;
    }
    QList<LearnFileRecord> kept;
    kept.reserve(files_.size());
    for (const LearnFileRecord& record : files_) {
        // Only records of the given type are dropped, and overlap works both ways: removing "/a/b"
        // also drops records whose folder is "/a" or "/".
        if (record.fileType != fileType || !pathsOverlap(record.folderPath, folder)) {
            kept.append(record);
        }
    }
    // The files are replaced first, then the display is reset and the document saved, and only
    // after that is repairAfterLibraryChange run against the reduced library.
    setFiles(std::move(kept));
    resetInterpretationDisplay();
    persistDocument();
    repairAfterLibraryChange();
    setStatusMessage(QStringLiteral("Removed folder from the creative library."));
}

} // namespace tavrin
