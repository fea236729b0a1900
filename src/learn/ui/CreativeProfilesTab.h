#pragma once

#include "core/Debouncer.h"
#include "learn/ui/LearnSectionView.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

class EmptyStateView;
class LearnProfileHeader;
class LearnProfileRow;
class FolderTreeView;

// The profiles section: create and pick style profiles on the left; on the right the shown
// profile's overview, the edited folder tree to tick and attach folders from, and its folders.
class CreativeProfilesTab : public QWidget {
    Q_OBJECT
public:
    CreativeProfilesTab(LearnStore& store, LearnLibraryStore& libraryStore, LearnProfilesStore& profilesStore,
                        LearnDeletionRequester requestDeletion, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return nameField_; }
    QPushButton* createButton() const { return create_; }
    QLabel* noProfilesLabel() const { return noProfiles_; }
    QList<LearnProfileRow*> profileRows() const;
    bool showsProfile() const;
    EmptyStateView* emptyState() const { return empty_; }
    LearnProfileHeader* header() const { return header_; }
    FolderTreeView* folderTree() const { return tree_; }
    QToolButton* addFoldersButton() const { return addFolders_; }
    QToolButton* clearSelectionButton() const { return clearSelection_; }
    // The attached folders' rows: their paths, and their remove buttons.
    QStringList attachedFolderPaths() const;
    QList<QToolButton*> removeFolderButtons() const;

private:
    void scheduleRefresh();
    void refresh();
    void refreshTree();
    void createProfile();

    LearnStore& store_;
    LearnProfilesStore& profilesStore_;
    LearnDeletionRequester requestDeletion_;
    // Many store changes in one turn of the event loop make one refresh on the next.
    Debouncer<> refreshSoon_{std::chrono::milliseconds(0), PendingAction::endsWithOwner};

    QLineEdit* nameField_;
    QPushButton* create_;
    QLabel* noProfiles_;
    QWidget* profileList_;
    QStackedWidget* rightStack_;
    EmptyStateView* empty_;
    QWidget* profilePage_;
    QVBoxLayout* headerSlot_;
    LearnProfileHeader* header_ = nullptr;
    FolderTreeView* tree_;
    QToolButton* addFolders_;
    QToolButton* clearSelection_;
    QWidget* folderRows_;
    QLabel* noFolders_;
    QList<QToolButton*> removeButtons_;
    QStringList attachedPaths_;
};

} // namespace tavrin
