#include "learn/ui/LearnSelectableFolderTree.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHeaderView>
#include <QTreeWidgetItemIterator>

namespace tavrin {

LearnSelectableFolderTree::LearnSelectableFolderTree(std::function<void(const QString&)> onToggleSelection,
                                                     QWidget* parent)
    : QTreeWidget(parent), onToggleSelection_(std::move(onToggleSelection)) {
    setColumnCount(3);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(20);
    setUniformRowHeights(true);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setFont(textFont(TextStyle::callout));
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    header()->resizeSection(0, 28);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
    header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    setMinimumHeight(200);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (onToggleSelection_) {
            onToggleSelection_(item->data(1, kPathRole).toString());
        }
    });
}

void LearnSelectableFolderTree::setNodes(const QList<LibraryFolderNode>& nodes, const QSet<QString>& selectedPaths) {
    setUpdatesEnabled(false);
    clear();
    addNodes(nullptr, nodes, selectedPaths);
    expandAll();
    setUpdatesEnabled(true);
}

void LearnSelectableFolderTree::addNodes(QTreeWidgetItem* parent, const QList<LibraryFolderNode>& nodes,
                                         const QSet<QString>& selectedPaths) {
    const QIcon ticked = Icons::tinted(QStringLiteral("checkmark.circle.fill"), SharedColors::green());
    const QIcon unticked = Icons::tinted(QStringLiteral("circle"), SharedColors::secondaryText());
    for (const LibraryFolderNode& node : nodes) {
        const bool isTicked = selectedPaths.contains(node.path);
        const QColor tint = isTicked ? SharedColors::green() : SharedColors::accent();
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setIcon(0, isTicked ? ticked : unticked);
        item->setData(0, kTickedRole, isTicked);
        item->setIcon(1, Icons::tinted(node.children.isEmpty() ? QStringLiteral("folder") : QStringLiteral("folder.fill"), tint));
        item->setText(1, node.name);
        item->setData(1, kPathRole, node.path);
        item->setToolTip(1, plainToolTip(node.path));
        item->setForeground(1, isTicked ? SharedColors::primaryText() : SharedColors::secondaryText());
        item->setText(2, QString::number(node.assetCount));
        item->setForeground(2, SharedColors::secondaryText());
        item->setFont(2, textFont(TextStyle::caption2, QFont::DemiBold));
        addNodes(item, node.children, selectedPaths);
    }
}

QTreeWidgetItem* LearnSelectableFolderTree::itemForPath(const QString& path) const {
    for (QTreeWidgetItemIterator it(const_cast<LearnSelectableFolderTree*>(this)); *it; ++it) {
        if ((*it)->data(1, kPathRole).toString() == path) {
            return *it;
        }
    }
    return nullptr;
}

} // namespace tavrin
