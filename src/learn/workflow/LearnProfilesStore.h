#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace tavrin {

// The edited-photo folders ticked in the profiles section. The ticked folders reach the Learn store
// only when the user attaches them to a profile. Main thread only; every assignment notifies.
class LearnProfilesStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> selectedEditedFolderPaths READ selectedEditedFolderPaths WRITE
                   setSelectedEditedFolderPaths NOTIFY selectedEditedFolderPathsChanged)

public:
    explicit LearnProfilesStore(QObject* parent = nullptr);

    const QSet<QString>& selectedEditedFolderPaths() const { return selectedEditedFolderPaths_; }
    // "Clear selection" assigns the empty set.
    void setSelectedEditedFolderPaths(const QSet<QString>& paths);

    // Removes the path when it is ticked, else ticks it.
    void toggleEditedFolderSelection(const QString& path);
    // The ticked folders in ascending order, as "Add selected folders" hands them to the Learn store.
    QStringList sortedSelectedEditedFolderPaths() const;

signals:
    void selectedEditedFolderPathsChanged();

private:
    QSet<QString> selectedEditedFolderPaths_;
};

} // namespace tavrin
