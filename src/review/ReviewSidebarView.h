#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavrin {

class AccessStore;
class AdvancedFiltersForm;
class AppStore;
class AssetsStore;
class FolderTreeView;
class ImportStore;
class LibraryStore;
class ReviewSidebarDraft;
class ReviewStore;
class SectionCard;
class SidebarAccountStatusView;

// The leading pane of Review: "Import Photos" with the running import's progress, the "Library"
// card (the counts, "All Photos" and the folder tree), the "Filters" card (the draft search and
// the saved filters) and the "Status" card. The draft starts afresh with each new pane and is
// reloaded from the applied search each time the pane comes on screen.
class ReviewSidebarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 220;
    static constexpr int idealWidth = 240;
    static constexpr int maximumWidth = 300;

    // The stores are the composition root's and outlive the pane.
    ReviewSidebarView(AppStore& appStore, AssetsStore& assetsStore, LibraryStore& libraryStore, ImportStore& importStore,
                      AccessStore& accessStore, ReviewStore& reviewStore, ReviewSidebarDraft& draft,
                      QWidget* parent = nullptr);

    ReviewSidebarDraft& draft() const { return draft_; }
    QPushButton* importButton() const { return importButton_; }
    // Present only while an import runs.
    QWidget* importProgressBlock() const { return progressBlock_; }
    QProgressBar* importProgressBar() const { return progressBar_; }
    QLabel* importProgressLabel() const { return progressLabel_; }
    QPushButton* allPhotosButton() const { return allPhotosButton_; }
    QLabel* allPhotosTitle() const { return allPhotosTitle_; }
    QLabel* allPhotosCount() const { return allPhotosCount_; }
    QLabel* visiblePhotosCount() const { return visibleCount_; }
    // Shown only from two selected assets on.
    QWidget* selectedPhotosRow() const { return selectedRow_; }
    QLabel* selectedPhotosCount() const { return selectedCount_; }
    // Hidden while the tree is empty.
    FolderTreeView* folderTree() const { return folderTree_; }
    QWidget* folderTreeDivider() const { return treeDivider_; }
    AdvancedFiltersForm* filtersForm() const { return filtersForm_; }
    SidebarAccountStatusView* statusView() const { return statusView_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshImport();
    void refreshCounts();
    void rebuildFolderTree();
    void refreshFolderTree();
    QWidget* makeCountRow(const QString& title, QLabel** titleLabel, QLabel** countLabel, QWidget* parent);

    AssetsStore& assetsStore_;
    LibraryStore& libraryStore_;
    ImportStore& importStore_;
    ReviewStore& reviewStore_;
    ReviewSidebarDraft& draft_;
    QScrollArea* scrollArea_;
    QPushButton* importButton_;
    QWidget* progressBlock_;
    QProgressBar* progressBar_;
    QLabel* progressLabel_;
    SectionCard* libraryCard_;
    QVBoxLayout* libraryColumn_;
    QPushButton* allPhotosButton_;
    QLabel* allPhotosTitle_ = nullptr;
    QLabel* allPhotosCount_ = nullptr;
    QLabel* visibleCount_ = nullptr;
    QWidget* selectedRow_;
    QLabel* selectedCount_ = nullptr;
    QWidget* treeDivider_;
    FolderTreeView* folderTree_;
    AdvancedFiltersForm* filtersForm_;
    SidebarAccountStatusView* statusView_;
};

} // namespace tavrin
