/*
 * Builds, describes and finally carries out pending Learn deletions of three kinds. Each factory
 * fills only the fields its kind uses and leaves the rest at their defaults. That keeps equality
 * and id stable for the same target. id, title, message and button title are computed purely from
 * the fields, and confirm maps each kind to one store call.
 */
#include "learn/ui/LearnDeletionRequest.h"

#include "core/Identifiers.h"
#include "learn/workflow/LearnStore.h"

namespace tavrin {

LearnDeletionRequest LearnDeletionRequest::libraryFolder(const QString& folderPath, LearnFileType fileType) {
    LearnDeletionRequest request;
    request.kind = Kind::libraryFolder;
    request.folderPath = folderPath;
    request.fileType = fileType;
    return request;
}

LearnDeletionRequest LearnDeletionRequest::profileFolder(const QString& folderPath, const QUuid& profileID,
                                                         const QString& profileName) {
    LearnDeletionRequest request;
    request.kind = Kind::profileFolder;
    request.folderPath = folderPath;
    request.profileID = profileID;
    request.profileName = profileName;
    return request;
}

LearnDeletionRequest LearnDeletionRequest::profile(const QUuid& profileID, const QString& profileName) {
    LearnDeletionRequest request;
    request.kind = Kind::profile;
    request.profileID = profileID;
    request.profileName = profileName;
    return request;
}

// The id is built from the kind, the target and its scope only. profileName never enters it, so
// the same target gives the same id under any name.
QString LearnDeletionRequest::id() const {
    switch (kind) {
    case Kind::libraryFolder: return QStringLiteral("library:") + rawValue(fileType) + QLatin1Char(':') + folderPath;
    case Kind::profileFolder:
        return QStringLiteral("profile-folder:") + uuidText(profileID) + QLatin1Char(':') + folderPath;
    case Kind::profile: return QStringLiteral("profile:") + uuidText(profileID);
    }
    // Reached only when kind holds a value outside the enum, in which case the result is empty.
    // The same holds for title and message.
    return {};
}

QString LearnDeletionRequest::title() const {
    switch (kind) {
    case Kind::libraryFolder: return QStringLiteral("Remove folder from library?");
    case Kind::profileFolder: return QStringLiteral("Remove folder from profile?");
    case Kind::profile: return QStringLiteral("Delete profile?");
    }
    return {};
}

QString LearnDeletionRequest::message() const {
    switch (kind) {
    case Kind::libraryFolder:
        // Only LearnFileType::original reads "the original"; every other file type reads "the
        // edited".
        return QStringLiteral("This removes ") +
               (fileType == LearnFileType::original ? QStringLiteral("the original") : QStringLiteral("the edited")) +
               QStringLiteral(" folder '") + folderPath + QStringLiteral("' from the creative library.");
    case Kind::profileFolder:
        return QStringLiteral("This removes '") + folderPath + QStringLiteral("' from ") + profileName +
               QStringLiteral(" and clears all affected pair candidates and conflicts.");
    case Kind::profile: return QStringLiteral("This permanently deletes ") + profileName + QStringLiteral(" from Learn.");
    }
    return {};
}

QString LearnDeletionRequest::destructiveButtonTitle() const {
    // Both folder kinds share the "Remove Folder" title.
    return kind == Kind::profile ? QStringLiteral("Delete Profile") : QStringLiteral("Remove Folder");
}

void LearnDeletionRequest::confirm(LearnStore& store) const {
    // An out-of-range kind makes confirm do nothing.
    switch (kind) {
    case Kind::libraryFolder: store.removeLibraryFolder(folderPath, fileType); break;
    case Kind::profileFolder: store.removeFolderFromProfile(folderPath, profileID); break;
    case Kind::profile: store.deleteProfile(profileID); break;
    }
}

} // namespace tavrin
