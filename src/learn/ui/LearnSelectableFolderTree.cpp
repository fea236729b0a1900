/*
 * A two-column tree of library folders, with the name and the asset count; each row's icon
 * combines a tick circle and a folder symbol. setNodes rebuilds every item from the node list and
 * the set of selected paths, and stores each folder's path and ticked state in item roles. A click
 * sends the stored path to the callback, and itemForPath finds a row by that path. The tree never
 * updates its own ticks, so a click shows no change until setNodes runs again with a new set.
 */
#include "learn/ui/LearnSelectableFolderTree.h"

#include "learn/ui/LearnWidgets.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidgetItemIterator>

namespace tavrin {

LearnSelectableFolderTree::LearnSelectableFolderTree(std::function<void(const QString&)> onToggleSelection,
                                                     QWidget* parent)
    : QTreeWidget(parent), onToggleSelection_(std::move(onToggleSelection)) {
    setColumnCount(2);
    // 38 by 16 fits the 12-pixel tick at x 0 and the 16-pixel folder at x 20, matching the badges
    // drawn in addNodes.
    setIconSize(QSize(38, 16));
    learnview::showAllLevels(this);
    setFrameShape(QFrame::NoFrame);
    setFont(textFont(TextStyle::callout));
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setMinimumHeight(200);
    // A click in either column reports the stored path, not the display name.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (onToggleSelection_) {
            onToggleSelection_(item->data(0, kPathRole).toString());
        }
    });
}

void LearnSelectableFolderTree::setNodes(const QList<LibraryFolderNode>& nodes, const QSet<QString>& selectedPaths) {
    // Painting is off while items are cleared and rebuilt, so a large tree repaints only once.
    setUpdatesEnabled(false);
    clear();
    addNodes(nullptr, nodes, selectedPaths);
    expandAll();
    setUpdatesEnabled(true);
}

void LearnSelectableFolderTree::addNodes(QTreeWidgetItem* parent, const QList<LibraryFolderNode>& nodes,
                                         const QSet<QString>& selectedPaths) {
    const qreal ratio = devicePixelRatioF();
    for (const LibraryFolderNode& node : nodes) {
        const bool isTicked = selectedPaths.contains(node.path);
        const QColor tint = isTicked ? SharedColors::green() : SharedColors::accent();
        // The tick and the folder badge side by side, so that both move in with the level; four
        // variants, made once per view.
        const int variant = (isTicked ? 2 : 0) + (node.children.isEmpty() ? 0 : 1);
        // Badges live as long as the widget and are never cleared, so they keep the device pixel
        // ratio of their first drawing.
        if (badges_[variant].isNull()) {
            QPixmap badge(QSize(38, 16) * ratio);
            badge.setDevicePixelRatio(ratio);
            badge.fill(Qt::transparent);
            QPainter painter(&badge);
            painter.drawPixmap(QPoint(0, 2), Icons::pixmap(isTicked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                                            12, isTicked ? SharedColors::green() : SharedColors::secondaryText(), ratio));
            painter.drawPixmap(QPoint(20, 0), Icons::pixmap(node.children.isEmpty() ? QStringLiteral("folder") : QStringLiteral("folder.fill"),
                                                             16, tint, ratio));
            painter.end();
            badges_[variant] = QIcon(badge);
        }
        // Top-level nodes attach to the tree itself and the others to their parent item.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setIcon(0, badges_[variant]);
        item->setData(0, kTickedRole, isTicked);
        item->setText(0, node.name);
        item->setData(0, kPathRole, node.path);
        item->setToolTip(0, plainToolTip(node.path));
        item->setForeground(0, isTicked ? SharedColors::primaryText() : SharedColors::secondaryText());
        item->setText(1, QString::number(node.assetCount));
        item->setForeground(1, SharedColors::secondaryText());
        item->setFont(1, textFont(TextStyle::caption2, QFont::DemiBold));
        // Recursion follows node.children depth-first, so child rows follow their parent in order.
        addNodes(item, node.children, selectedPaths);
    }
}

QTreeWidgetItem* LearnSelectableFolderTree::itemForPath(const QString& path) const {
    // The const_cast is needed because the iterator takes a non-const tree, and the loop only
    // reads. A pre-order walk returns the first item with that path, or null if none has it.
    for (QTreeWidgetItemIterator it(const_cast<LearnSelectableFolderTree*>(this)); *it; ++it) {
        if ((*it)->data(0, kPathRole).toString() == path) {
            return *it;
        }
    }
    return nullptr;
}

} // namespace tavrin

#include "moc_LearnSelectableFolderTree.cpp"
