/*
 * Builds one level of the folder tree and finds folders by path. The constructor stacks a node
 * view for each given folder, all at this level, with no margins and 2 apart, and keeps them in
 * order for findNodeView.
 */
#include "review/FolderTreeView.h"

#include "review/FolderTreeNodeView.h"

#include <QVBoxLayout>

namespace tavrin {

FolderTreeView::FolderTreeView(AssetsStore* assetsStore, LibraryStore* libraryStore,
                               const QList<LibraryFolderNode>& nodes, int level, QWidget* parent)
    : QWidget(parent), level_(level) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (const LibraryFolderNode& node : nodes) {
        auto* view = new FolderTreeNodeView(assetsStore, libraryStore, node, level, this);
        layout->addWidget(view);
        nodeViews_.append(view);
    }
}

FolderTreeNodeView* FolderTreeView::findNodeView(const QString& path) const {
    for (FolderTreeNodeView* view : nodeViews_) {
        if (view->node().path == path) {
            return view;
        }
        // Depth-first: a match inside an open folder is returned before later siblings are
        // checked; a closed folder has no children view and is skipped.
        if (FolderTreeView* children = view->childrenView()) {
            if (FolderTreeNodeView* found = children->findNodeView(path)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace tavrin

#include "moc_FolderTreeView.cpp"
