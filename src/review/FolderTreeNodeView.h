#pragma once

#include "catalog/LibraryFilters.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tavrin {

class AssetsStore;
class FolderTreeView;
class LibraryStore;
class MiddleElidedLabel;

// One folder of the sidebar's tree: the row (a chevron when the folder has sub-folders, the
// folder symbol, its name and its count) and, while the folder is open, the next level 8 further
// in. The row itself sits level × 8 in, so a row at depth d starts 16 × d from the top level.
// Open folders are the library store's; the selected folder is the assets store's folder filter.
class FolderTreeNodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowIndentPerLevel = 8;
    static constexpr int childrenIndent = 8;
    static constexpr int disclosureSize = 20;

    FolderTreeNodeView(AssetsStore* assetsStore, LibraryStore* libraryStore, LibraryFolderNode node, int level,
                       QWidget* parent = nullptr);

    const LibraryFolderNode& node() const { return node_; }
    int level() const { return level_; }
    bool isExpanded() const;
    bool isSelected() const;
    bool hasChildren() const { return !node_.children.isEmpty(); }

    // The chevron button, or null for a folder without sub-folders (a blank cell stands there).
    QToolButton* disclosureButton() const { return disclosureButton_; }
    // The blank or chevron cell at the row's start.
    QWidget* disclosureCell() const { return disclosureCell_; }
    QPushButton* folderButton() const { return folderButton_; }
    MiddleElidedLabel* nameLabel() const { return nameLabel_; }
    QLabel* countLabel() const { return countLabel_; }
    QLabel* symbolLabel() const { return symbolLabel_; }
    // The nested level, present only while the folder is open.
    FolderTreeView* childrenView() const { return childrenView_; }
    // The symbol names currently shown ("chevron.down"/"chevron.right", "folder"/"folder.fill").
    QString chevronSymbol() const;
    QString folderSymbol() const;
    QColor rowColor() const;

    // The chevron: opens a closed folder, closes an open one.
    void toggleExpanded();
    // The row: the folder becomes the folder filter and the window reloads from its start.
    void selectFolder();

private:
    void refreshExpansion();
    void refreshSelection();

    QPointer<AssetsStore> assetsStore_;
    QPointer<LibraryStore> libraryStore_;
    LibraryFolderNode node_;
    int level_;
    QWidget* disclosureCell_ = nullptr;
    QToolButton* disclosureButton_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QLabel* symbolLabel_ = nullptr;
    MiddleElidedLabel* nameLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    FolderTreeView* childrenView_ = nullptr;
    bool shownExpanded_ = false;
};

} // namespace tavrin
