/*
 * Shows the library's folder tree in a QTreeView over its own QStandardItemModel. There is one
 * item per folder, with its path, count, has-children, ticked, removable and removal-tip data
 * stored in custom roles. The owner drives the state: it passes in the expanded, ticked and
 * selected paths, and learns of clicks only through the activate, toggle and remove callbacks,
 * which receive a path. The nested Delegate works out each row's areas from the Options, and
 * painting, hit testing and the rect getters all use those same areas. With fitsRows, the view
 * sizes itself to its visible rows instead of scrolling.
 */
#include "widgets/FolderTreeView.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QAbstractItemDelegate>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolTip>

namespace tavrin {

namespace {

// Pixel sizes of a row's parts, placed by Delegate::areas.
constexpr int chevronCell = 20;
constexpr int chevronSize = 10;
constexpr int chevronGap = 4;
constexpr int tickSize = 12;
constexpr int tickGap = 8;
constexpr int symbolGap = 6;
// After the folder symbol when a tick precedes it.
constexpr int tickedSymbolGap = 8;
constexpr int countGap = 6;
constexpr int trailingMargin = 4;
constexpr int removeCell = 28;
constexpr int removeSize = 16;
constexpr int minimumRowHeight = 20;
constexpr int verticalPadding = 4;
constexpr int compactVerticalPadding = 1;
// How far a compact row's contents stay from its edges.
constexpr int compactInset = 3;
// Between the rows of a tree that fits its rows.
constexpr int rowGap = 2;

} // namespace

// Draws one folder row; where its areas lie is FolderTreeView's to say.
class FolderTreeView::Delegate final : public QAbstractItemDelegate {
public:
    // Rects in viewport coordinates for one row. An area that the options turn off stays a null
    // QRect, which contains no point, so clicks on it never hit.
    struct RowAreas {
        QRect chevron;
        QRect tick;
        QRect symbol;
        QRect name;
        QRect count;
        QRect remove;
    };

    explicit Delegate(FolderTreeView& view) : QAbstractItemDelegate(&view), view_(view) {}

    QFont nameFont() const { return textFont(TextStyle::callout); }
    // A count in parentheses is regular weight in the row colour. A bare count is semibold in the
    // secondary colour (see paint).
    QFont countFont() const {
        return view_.options_.countInParentheses ? textFont(TextStyle::caption2) : textFont(TextStyle::caption2, QFont::DemiBold);
    }

    // The row is the taller of the name line and the symbol, plus padding on both sides. It is at
    // least 20 pixels unless compact, plus a 2-pixel gap when fitting rows. For a 16-pixel line:
    // 24 normally, 18 compact, and 26 or 20 with fitsRows.
    int rowHeight() const {
        const FolderTreeView::Options& options = view_.options_;
        const int tallest = std::max(QFontMetrics(nameFont()).height(), options.symbolSize);
        const int padding = options.compact ? compactVerticalPadding : verticalPadding;
        const int content = std::max(options.compact ? 0 : minimumRowHeight, tallest + 2 * padding);
        return content + (options.fitsRows ? rowGap : 0);
    }

    // Lays the row out from both ends: chevron, tick and symbol from the left, then remove cell
    // and count from the right. The name gets what is left, never a negative width. Example: a
    // 200-pixel row, a chevron, a 16-pixel symbol and a count 14 wide. The symbol sits at 24 and
    // the name runs from 46 to 200-4-14-6 = 176, so it is 130 wide.
    RowAreas areas(const QRect& row, const QModelIndex& index) const {
        const FolderTreeView::Options& options = view_.options_;
        // The row gap is cut from the bottom so that every area is centred in the visible part of
        // the row.
        const QRect content(row.left(), row.top(), row.width(), row.height() - (options.fitsRows ? rowGap : 0));
        const auto centred = [&](int x, int side) {
            return QRect(x, content.top() + (content.height() - side) / 2, side, side);
        };
        RowAreas made;
        int x = content.left() + (options.compact ? compactInset : 0);
        if (!options.everyLevelShown) {
            made.chevron = QRect(x, content.top() + (content.height() - chevronCell) / 2, chevronCell, chevronCell);
            x += chevronCell + chevronGap;
        }
        if (options.ticks) {
            made.tick = centred(x, tickSize);
            x += tickSize + tickGap;
        }
        made.symbol = centred(x, options.symbolSize);
        x += options.symbolSize + (options.ticks ? tickedSymbolGap : symbolGap);
        // right is one past the last pixel, because QRect::right() is inclusive.
        int right = content.right() + 1 - (options.compact ? compactInset : trailingMargin);
        if (options.removeButtons) {
            made.remove = QRect(right - removeCell, content.top(), removeCell, content.height());
            right -= removeCell;
        }
        const int countWidth = QFontMetrics(countFont()).horizontalAdvance(view_.countText(index));
        made.count = QRect(right - countWidth, content.top(), countWidth, content.height());
        right -= countWidth + countGap;
        made.name = QRect(x, content.top(), std::max(0, right - x), content.height());
        return made;
    }

    // The name shortened in the middle to the room it has, so both of its ends stay.
    QString shownName(const RowAreas& at, const QModelIndex& index) const {
        return QFontMetrics(nameFont()).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                   at.name.width());
    }

    // Only the height is used. Because the view was given uniform row heights, it can take one
    // row's height for every row.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(0, rowHeight()); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const FolderTreeView::Options& options = view_.options_;
        const RowAreas at = areas(option.rect, index);
        const QColor color = view_.rowColor(index);
        // Pixmaps are made at the paint device's pixel ratio, or at 1 when there is no device.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const bool ticked = index.data(tickedRole).toBool();
        painter->save();
        if (const std::optional<Icon> chevron = view_.chevronSymbol(index)) {
            // center() of a 20-pixel cell at 0 is 9, so the 10-pixel chevron starts at 9-4 = 5 and
            // spans 5 to 14, centred on 10.
            painter->drawPixmap(at.chevron.center() - QPoint(chevronSize / 2 - 1, chevronSize / 2 - 1),
                                Icons::pixmap(*chevron, chevronSize, color, dpr));
        }
        if (!at.tick.isNull()) {
            painter->drawPixmap(at.tick.topLeft(),
                                Icons::pixmap(ticked ? Icon::checkmarkCircleFilled : Icon::circle,
                                              tickSize, ticked ? SharedColors::green() : SharedColors::secondaryText(), dpr));
        }
        // The symbol uses Options.symbolTint when that colour is valid, otherwise the row colour.
        // In a ticking tree, a ticked row turns it green regardless.
        QColor tint = options.symbolTint.isValid() ? options.symbolTint : color;
        if (options.ticks && ticked) {
            tint = SharedColors::green();
        }
        painter->drawPixmap(at.symbol.topLeft(), Icons::pixmap(view_.folderSymbol(index), options.symbolSize, tint, dpr));
        painter->setFont(nameFont());
        painter->setPen(color);
        painter->drawText(at.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName(at, index));
        painter->setFont(countFont());
        painter->setPen(options.countInParentheses ? color : SharedColors::secondaryText());
        painter->drawText(at.count, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, view_.countText(index));
        // With removeButtons on, every row shows the trash. It is red only where removal is
        // allowed; the rest stay in the secondary colour, and pressRemove ignores them.
        if (!at.remove.isNull()) {
            const bool removable = index.data(removableRole).toBool();
            const QPixmap trash = Icons::pixmap(Icon::trash, removeSize,
                                                removable ? SharedColors::red() : SharedColors::secondaryText(), dpr);
            painter->drawPixmap(at.remove.center() - QPoint(removeSize / 2 - 1, removeSize / 2 - 1), trash);
        }
        painter->restore();
    }

private:
    FolderTreeView& view_;
};

// The view itself never selects, edits, expands on its own or takes focus. The delegate draws all
// state, and the owner drives that state through the setters and callbacks.
FolderTreeView::FolderTreeView(Options options, QWidget* parent)
    : QTreeView(parent), options_(options), model_(new QStandardItemModel(this)), delegate_(new Delegate(*this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(options_.indentation);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only a compact tree fills its viewport background; otherwise the rows sit on whatever the
    // parent paints.
    viewport()->setAutoFillBackground(options_.compact);
    setAutoFillBackground(false);
    // A tree that fits its rows never scrolls; its height comes from sizeHint and is fixed.
    if (options_.fitsRows) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

// Rebuilds the model from scratch with updates off until all rows exist. Expansion is then
// reapplied from expandedPaths_. The removal callback is read only while building, so call
// setRemovalReason before setNodes for it to take effect.
void FolderTreeView::setNodes(const QList<LibraryFolderNode>& nodes) {
    setUpdatesEnabled(false);
    model_->clear();
    addNodes(model_->invisibleRootItem(), nodes);
    applyExpansion();
    setUpdatesEnabled(true);
    fitToRows();
}

// Appends each folder and then, recursively, its children under it. A folder is removable when no
// reason callback is set or the callback returns nothing. A returned reason becomes the remove
// button's tooltip; otherwise the default tooltip is used.
void FolderTreeView::addNodes(QStandardItem* parent, const QList<LibraryFolderNode>& nodes) {
    for (const LibraryFolderNode& node : nodes) {
        auto* item = new QStandardItem(node.name);
        item->setEditable(false);
        item->setData(node.path, pathRole);
        item->setData(node.assetCount, countRole);
        item->setData(!node.children.isEmpty(), hasChildrenRole);
        item->setData(tickedPaths_.contains(node.path), tickedRole);
        const std::optional<QString> reason = removalReason_ ? removalReason_(node.path) : std::nullopt;
        item->setData(!reason.has_value(), removableRole);
        item->setData(reason.value_or(QStringLiteral("Remove folder from library")), removalTipRole);
        parent->appendRow(item);
        addNodes(item, node.children);
    }
}

// Changes only the open state of the existing rows, then lets a fitted tree take its new height.
void FolderTreeView::setExpandedPaths(const QSet<QString>& paths) {
    expandedPaths_ = paths;
    applyExpansion();
    fitToRows();
}

void FolderTreeView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
    // A row draws its own chevron: the style's branch arrow in the indentation would be a second
    // one beside every nested folder with sub-folders.
}

// With every level shown, the whole tree opens and expandedPaths_ is ignored. Otherwise each row
// at every depth is set from the set, so any path missing from it is closed.
void FolderTreeView::applyExpansion() {
    if (options_.everyLevelShown) {
        expandAll();
        return;
    }
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            const QModelIndex index = model_->index(row, 0, parent);
            // Without sub-folders there is nothing to open, whatever the owner's set says.
            setExpanded(index, index.data(hasChildrenRole).toBool() &&
                                   expandedPaths_.contains(index.data(pathRole).toString()));
            walk(index);
        }
    };
    walk(QModelIndex());
}

// Only repaints, because the selection changes row colours, not the layout.
void FolderTreeView::setSelectedPath(const QString& path) {
    if (path == selectedPath_) {
        return;
    }
    selectedPath_ = path;
    viewport()->update();
}

// Updates the ticked role on every existing item in place. QStandardItem::setData makes the model
// signal the change, so the rows repaint without a rebuild.
void FolderTreeView::setTickedPaths(const QSet<QString>& paths) {
    tickedPaths_ = paths;
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem* item = parent->child(row);
            item->setData(tickedPaths_.contains(item->data(pathRole).toString()), tickedRole);
            walk(item);
        }
    };
    walk(model_->invisibleRootItem());
}

void FolderTreeView::setRemovalReason(std::function<std::optional<QString>(const QString&)> reason) {
    removalReason_ = std::move(reason);
}

void FolderTreeView::setOnActivated(std::function<void(const QString&)> onActivated) {
    onActivated_ = std::move(onActivated);
}

void FolderTreeView::setOnToggleExpanded(std::function<void(const QString&)> onToggleExpanded) {
    onToggleExpanded_ = std::move(onToggleExpanded);
}

void FolderTreeView::setOnRemove(std::function<void(const QString&)> onRemove) { onRemove_ = std::move(onRemove); }

// Returns the first item anywhere in the tree whose path matches exactly, searched recursively.
QModelIndex FolderTreeView::indexForPath(const QString& path) const {
    const QModelIndexList found =
        model_->match(model_->index(0, 0), pathRole, path, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

// Walks the rows with indexBelow, which skips the children of closed folders, giving the number of
// rows the tree lays out.
int FolderTreeView::rowCountShown() const {
    int count = 0;
    for (QModelIndex index = model_->index(0, 0); index.isValid(); index = indexBelow(index)) {
        ++count;
    }
    return count;
}

// A path counts as shown only if it exists and every one of its ancestors is open.
bool FolderTreeView::isPathShown(const QString& path) const {
    const QModelIndex index = indexForPath(path);
    if (!index.isValid()) {
        return false;
    }
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent()) {
        if (!isExpanded(above)) {
            return false;
        }
    }
    return true;
}

// For example, a count of 7 shows as "(7)" with countInParentheses and as "7" otherwise.
QString FolderTreeView::countText(const QModelIndex& index) const {
    const QString number = QString::number(index.data(countRole).toInt());
    return options_.countInParentheses ? QStringLiteral("(%1)").arg(number) : number;
}

Icon FolderTreeView::folderSymbol(const QModelIndex& index) const {
    // With symbolByLevel, nested folders get the filled symbol and top-level folders the plain
    // one. Otherwise, folders that have sub-folders get the filled symbol.
    const bool filled = options_.symbolByLevel ? index.parent().isValid() : index.data(hasChildrenRole).toBool();
    return filled ? Icon::folderFilled : Icon::folder;
}

// There is no chevron when every level is always shown, or when the folder has no sub-folders.
// Otherwise it points down while the folder is open.
std::optional<Icon> FolderTreeView::chevronSymbol(const QModelIndex& index) const {
    if (options_.everyLevelShown || !index.data(hasChildrenRole).toBool()) {
        return std::nullopt;
    }
    return isExpanded(index) ? Icon::chevronDown : Icon::chevronRight;
}

// Ticking trees colour rows by tick. Trees showing every level draw all rows in the primary
// colour. Other trees highlight only the selected path.
QColor FolderTreeView::rowColor(const QModelIndex& index) const {
    if (options_.ticks) {
        return index.data(tickedRole).toBool() ? SharedColors::primaryText() : SharedColors::secondaryText();
    }
    if (options_.everyLevelShown) {
        return SharedColors::primaryText();
    }
    return isPathSelected(index.data(pathRole).toString()) ? SharedColors::primaryText() : SharedColors::secondaryText();
}

void FolderTreeView::activate(const QModelIndex& index) {
    // The callback is copied first, so it keeps running even if it replaces the view's callbacks
    // while running. The path argument is read before the call.
    const auto callback = onActivated_;
    if (index.isValid() && callback) {
        callback(index.data(pathRole).toString());
    }
}

void FolderTreeView::toggleExpanded(const QModelIndex& index) {
    const auto callback = onToggleExpanded_;
    // Only folders with sub-folders report a toggle. The row opens or closes only when the owner
    // answers with setExpandedPaths.
    if (index.isValid() && index.data(hasChildrenRole).toBool() && callback) {
        callback(index.data(pathRole).toString());
    }
}

void FolderTreeView::pressRemove(const QModelIndex& index) {
    const auto callback = onRemove_;
    if (index.isValid() && index.data(removableRole).toBool() && callback) {
        callback(index.data(pathRole).toString());
    }
}

// The rect getters recompute the delegate's areas from the row's visual rect, so they match what
// paint drew. An invalid index gives a null rect.
QRect FolderTreeView::chevronRect(const QModelIndex& index) const {
    return index.isValid() ? delegate_->areas(visualRect(index), index).chevron : QRect();
}

QRect FolderTreeView::removeButtonRect(const QModelIndex& index) const {
    return index.isValid() ? delegate_->areas(visualRect(index), index).remove : QRect();
}

QRect FolderTreeView::nameRect(const QModelIndex& index) const {
    return index.isValid() ? delegate_->areas(visualRect(index), index).name : QRect();
}

QRect FolderTreeView::countRect(const QModelIndex& index) const {
    return index.isValid() ? delegate_->areas(visualRect(index), index).count : QRect();
}

QString FolderTreeView::shownName(const QModelIndex& index) const {
    return index.isValid() ? delegate_->shownName(delegate_->areas(visualRect(index), index), index) : QString();
}

// Only a left press remembers its row. The base view is never called, so it neither selects nor
// expands.
void FolderTreeView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                 : QPersistentModelIndex();
    event->accept();
}

void FolderTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A row answers single clicks only: the second click of a double click is one more click.
    mousePressEvent(event);
}

void FolderTreeView::mouseReleaseEvent(QMouseEvent* event) {
    // The pressed row is read into a plain index before it is cleared.
    const QModelIndex pressed = pressed_;
    pressed_ = QPersistentModelIndex();
    event->accept();
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Nothing happens for other buttons, releases off the rows, or a release on a different row
    // from the press. Otherwise, the chevron of a folder with sub-folders toggles, the remove cell
    // removes, and anywhere else activates.
    if (event->button() != Qt::LeftButton || !index.isValid() || index != pressed) {
        return;
    }
    // The callbacks may rebuild the rows: everything is read first.
    if (chevronRect(index).contains(at) && index.data(hasChildrenRole).toBool()) {
        toggleExpanded(index);
    } else if (removeButtonRect(index).contains(at)) {
        pressRemove(index);
    } else {
        activate(index);
    }
}

// Tooltips are answered here: over the remove cell, the row's removal tip; elsewhere, its full
// path, which the elided name may hide. Off the rows, any tip is hidden. Returning true keeps the
// base view from showing its own tooltip.
bool FolderTreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            const bool onRemove = removeButtonRect(index).contains(help->pos());
            const QString tip = onRemove ? index.data(removalTipRole).toString() : index.data(pathRole).toString();
            QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// The base view recomputes the scroll range after every layout. A fitted tree then resets it to
// nothing, so the wheel cannot scroll its rows.
void FolderTreeView::updateGeometries() {
    QTreeView::updateGeometries();
    if (options_.fitsRows) {
        verticalScrollBar()->setRange(0, 0);
    }
}

void FolderTreeView::fitToRows() {
    if (options_.fitsRows) {
        updateGeometry();
    }
}

QSize FolderTreeView::sizeHint() const {
    if (!options_.fitsRows) {
        return QTreeView::sizeHint();
    }
    const int rows = rowCountShown();
    // For example, 3 rows of 26 give 76, leaving out the gap below the last row; no rows give 0.
    return QSize(QTreeView::sizeHint().width(), rows == 0 ? 0 : rows * delegate_->rowHeight() - rowGap);
}

// A fitted tree can shrink in width only, never below the height of its rows.
QSize FolderTreeView::minimumSizeHint() const {
    if (!options_.fitsRows) {
        return QTreeView::minimumSizeHint();
    }
    return QSize(0, sizeHint().height());
}

} // namespace tavrin

#include "moc_FolderTreeView.cpp"
