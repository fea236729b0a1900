#pragma once

#include "catalog/LibraryFilters.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tavrin {

class AssetsStore;
class FolderTreeNodeView;
class LibraryStore;

// One level of the sidebar's folder tree: a node view per folder, 2 apart, in the order given.
// A nested level exists only while its parent folder is open, so the widgets stay as many as
// the rows on screen.
class FolderTreeView : public QWidget {
    Q_OBJECT
public:
    FolderTreeView(AssetsStore* assetsStore, LibraryStore* libraryStore, const QList<LibraryFolderNode>& nodes,
                   int level, QWidget* parent = nullptr);

    int level() const { return level_; }
    const QList<FolderTreeNodeView*>& nodeViews() const { return nodeViews_; }
    // The node view of this path at this level or below (only folders shown at present).
    FolderTreeNodeView* findNodeView(const QString& path) const;

private:
    int level_;
    QList<FolderTreeNodeView*> nodeViews_;
};

} // namespace tavrin
