#pragma once

#include "learn/data/LearnDocument.h"

#include <QString>
#include <QUuid>

namespace tavrin {

class LearnStore;

// A Learn deletion waiting for the user's confirmation. Every Learn section raises its deletions
// as one of these through the Learn mode view, which asks once and then calls the store.
struct LearnDeletionRequest {
    enum class Kind {
        libraryFolder, // an imported folder of originals or edited files leaves the library
        profileFolder, // a source folder is detached from a profile
        profile,       // a profile is deleted
    };

    Kind kind = Kind::libraryFolder;
    QString folderPath;                          // libraryFolder, profileFolder
    LearnFileType fileType = LearnFileType::original; // libraryFolder
    QUuid profileID;                             // profileFolder, profile
    QString profileName;                         // profileFolder, profile; used only in the texts

    static LearnDeletionRequest libraryFolder(const QString& folderPath, LearnFileType fileType);
    static LearnDeletionRequest profileFolder(const QString& folderPath, const QUuid& profileID,
                                              const QString& profileName);
    static LearnDeletionRequest profile(const QUuid& profileID, const QString& profileName);

    // "library:edited:/path", "profile-folder:<ID>:/path", "profile:<ID>".
    QString id() const;
    QString title() const;
    // Paths and names are joined in verbatim; the dialog shows the text as plain text.
    QString message() const;
    QString destructiveButtonTitle() const;
    // Calls the store operation the request confirms.
    void confirm(LearnStore& store) const;

    bool operator==(const LearnDeletionRequest& other) const = default;
};

} // namespace tavrin
