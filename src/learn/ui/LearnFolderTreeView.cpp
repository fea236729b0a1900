/*
 * Renders a recursive list of library folder nodes as a three-column QTreeWidget: the name with a
 * folder icon, the asset count, and a remove icon. setNodes rebuilds every item and expands them
 * all. For each node the removalReason callback is asked once, and its answer is stored on the
 * item. Later clicks and pressRemove check that stored flag without asking again. itemForPath and
 * pressRemove read the path and the flag back from the item data roles.
 */
#include "learn/ui/LearnFolderTreeView.h"

#include "learn/ui/LearnWidgets.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHeaderView>
#include <QTreeWidgetItemIterator>

namespace tavrin {

LearnFolderTreeView::LearnFolderTreeView(QColor accent, LearnFileType fileType, OnRemove onRemove,
                                         RemovalReason removalReason, QWidget* parent)
    : QTreeWidget(parent), accent_(accent), fileType_(fileType), onRemove_(std::move(onRemove)),
      removalReason_(std::move(removalReason)) {
    setColumnCount(3);
    learnview::showAllLevels(this);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(16, 16));
    setFont(textFont(TextStyle::callout));
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(countColumn, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(removeColumn, QHeaderView::Fixed);
    header()->resizeSection(removeColumn, 28);
    // Only clicks on the remove column act; clicks on the name or count columns do nothing here.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == removeColumn) {
            pressRemove(item);
        }
    });
}

void LearnFolderTreeView::setNodes(const QList<LibraryFolderNode>& nodes) {
    // Painting is suspended while the items are cleared and rebuilt, so the tree repaints once at
    // the end.
    setUpdatesEnabled(false);
    clear();
    addNodes(nullptr, nodes);
    expandAll();
    setUpdatesEnabled(true);
}

void LearnFolderTreeView::addNodes(QTreeWidgetItem* parent, const QList<LibraryFolderNode>& nodes) {
    // Made once per view: a big tree would otherwise draw the same symbols for every node.
    if (folderIcon_.isNull()) {
        folderIcon_ = Icons::tinted(QStringLiteral("folder"), accent_);
        folderFillIcon_ = Icons::tinted(QStringLiteral("folder.fill"), accent_);
        removeIcon_ = Icons::tinted(QStringLiteral("trash"), SharedColors::red());
        usedIcon_ = Icons::tinted(QStringLiteral("trash"), SharedColors::secondaryText());
    }
    const QIcon& folderIcon = folderIcon_;
    const QIcon& folderFillIcon = folderFillIcon_;
    const QIcon& removeIcon = removeIcon_;
    const QIcon& usedIcon = usedIcon_;
    const QFont countFont = textFont(TextStyle::caption2, QFont::DemiBold);
    for (const LibraryFolderNode& node : nodes) {
        // Top-level nodes attach to the tree itself; all others attach to their parent item.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(nameColumn, node.name);
        item->setToolTip(nameColumn, plainToolTip(node.path));
        item->setData(nameColumn, kPathRole, node.path);
        // Nodes with children get the filled folder icon, and leaves get the outline.
        item->setIcon(nameColumn, node.children.isEmpty() ? folderIcon : folderFillIcon);
        item->setText(countColumn, QString::number(node.assetCount));
        item->setFont(countColumn, countFont);
        item->setForeground(countColumn, SharedColors::secondaryText());
        item->setTextAlignment(countColumn, Qt::AlignRight | Qt::AlignVCenter);
        // Without a removalReason callback every folder is removable. Any returned reason marks
        // the node as in use.
        const std::optional<QString> reason = removalReason_ ? removalReason_(node.path, fileType_) : std::nullopt;
        item->setIcon(removeColumn, reason ? usedIcon : removeIcon);
        // The flag reflects the moment of building and changes only on the next setNodes.
        item->setData(removeColumn, kRemovableRole, !reason.has_value());
        item->setToolTip(removeColumn, plainToolTip(reason ? *reason : QStringLiteral("Remove folder from library")));
        // Recursion depth follows folder depth.
        addNodes(item, node.children);
    }
}

QTreeWidgetItem* LearnFolderTreeView::itemForPath(const QString& path) const {
    // Visits the items in pre-order and returns the first one whose stored path matches. The
    // const_cast is needed because the iterator takes a non-const tree.
    for (QTreeWidgetItemIterator it(const_cast<LearnFolderTreeView*>(this)); *it; ++it) {
        if ((*it)->data(nameColumn, kPathRole).toString() == path) {
            return *it;
        }
    }
    return nullptr;
}

void LearnFolderTreeView::pressRemove(QTreeWidgetItem* item) {
    // Removal needs a non-null item, the stored removable flag and a set callback.
    if (item && item->data(removeColumn, kRemovableRole).toBool() && onRemove_) {
        onRemove_(item->data(nameColumn, kPathRole).toString(), fileType_);
    }
}

} // namespace tavrin

#include "moc_LearnFolderTreeView.cpp"
