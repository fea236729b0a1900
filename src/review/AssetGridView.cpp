/*
 * Shows the model's cards in a grid laid out by GridLayout and painted by GridCellDelegate. Layout
 * works in content coordinates; the vertical scroll bar's value is the offset to viewport
 * coordinates, and each method converts between the two. Scrolling is either a jump or an eased
 * run of the bar's value. Mouse input goes through hitAt to the callbacks in callbacks_, and Qt's
 * own selection and editing are switched off. A running AI-analysis spinner drives a timer that
 * repaints only the badges in view.
 */
#include "review/AssetGridView.h"

#include "review/AssetGridModel.h"
#include "review/GridCellDelegate.h"
#include "review/ThumbnailAIAnalysisBadge.h"
#include "viewer/CachedImageLoader.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QTimer>
#include <algorithm>

namespace tavrin {

AssetGridView::AssetGridView(PreviewImageSource& source, QWidget* parent)
    : QAbstractItemView(parent), model_(new AssetGridModel(this)), thumbnails_(new CachedImageLoader(source, this)),
      delegate_(new GridCellDelegate(*model_, *thumbnails_, this)), spinnerTimer_(new QTimer(this)),
      scrollEase_(new QVariantAnimation(this)),
      resizeSettle_(std::chrono::milliseconds(resizeSettleMilliseconds), PendingAction::endsWithOwner),
      metadataRowHeight_(GridCellDelegate::metadataRowHeight()) {
    // Selection lives in the model's selected set, shown by the delegate, not in Qt's selection
    // model.
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus); // the grid's key catcher keeps the keyboard
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so that a scroll bar coming and going never changes the column count.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    // A thumbnail that has loaded repaints its card; an id with no row gives -1, which updateRow
    // ignores.
    connect(thumbnails_, &CachedImageLoader::imageChanged, this,
            [this](const QUuid& id) { updateRow(model_->rowOf(id)); });
    // Rows whose flags or paths changed repaint; a new window lays out again.
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                for (int row = first.row(); row <= last.row(); ++row) {
                    updateRow(row);
                }
            });
    // After a reset, cached thumbnails of assets that left the window are dropped, and the layout
    // is rebuilt for the new row count.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        QSet<QUuid> ids;
        for (const LibraryAsset& asset : model_->assets()) {
            ids.insert(asset.id);
        }
        thumbnails_->retainOnly(ids);
        relayout();
    });
    scrollEase_->setDuration(scrollEaseMilliseconds);
    scrollEase_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation moves the bar, and the bar's movement scrolls the viewport through
    // scrollContentsBy.
    connect(scrollEase_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    // Every scroll of the user's own (wheel, a drag or click on the bar) reaches the bar as an
    // action; it never waits for an eased scroll.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, scrollEase_, &QVariantAnimation::stop);
    spinnerTimer_->setInterval(ThumbnailAIAnalysisBadge::spinnerFrameMilliseconds);
    connect(spinnerTimer_, &QTimer::timeout, this, &AssetGridView::updateSpinner);
    // Lays out the empty model so layout_ and the scroll range are valid before any assets arrive.
    relayout();
}

AssetGridView::~AssetGridView() = default;

void AssetGridView::setAssets(const QList<LibraryAsset>& assets) {
    model_->setAssets(assets);
    // New assets may carry an analysis state, so the spinner is checked again.
    updateSpinner();
}

void AssetGridView::setSelection(const QSet<QUuid>& selected) { model_->setSelection(selected); }

void AssetGridView::setAnalysisInProgress(const QSet<QUuid>& inProgress) {
    model_->setAnalysisInProgress(inProgress);
    updateSpinner();
}

void AssetGridView::setThumbnailSize(double size) {
    // The size is compared exactly; the same value repeated does nothing.
    if (size == thumbnailSize_) {
        return;
    }
    thumbnailSize_ = size;
    // A slider drag sends a size per movement: the cards are stretched until it rests.
    relayout(true);
    resizeSettle_.schedule([this] { settleResize(); });
}

void AssetGridView::settleResize() {
    // Cancelling first means a direct call also drops any pending settle.
    resizeSettle_.cancel();
    if (delegate_->isResizing()) {
        delegate_->finishResizing();
        viewport()->update();
    }
}

void AssetGridView::setRefreshToken(const QUuid& token) {
    if (token == thumbnails_->refreshToken()) {
        return;
    }
    thumbnails_->setRefreshToken(token);
    delegate_->clearCardCache();
    viewport()->update();
}

void AssetGridView::relayout(bool resizing) {
    layout_ = GridLayout(viewport()->width(), thumbnailSize_, model_->rowCount(), metadataRowHeight_);
    // Stays in resizing mode while the delegate already is, so a plain relayout during a slider
    // drag does not end the stretch.
    delegate_->setLayout(layout_, resizing || delegate_->isResizing());
    updateGeometries();
    viewport()->update();
    emit visibleRectChanged(visibleContentRect());
}

void AssetGridView::updateGeometries() {
    const int content = layout_.contentSize().height();
    QScrollBar* bar = verticalScrollBar();
    // Example: content 2000 high in a 600-high viewport gives a range of 0 to 1400; content
    // shorter than the viewport gives 0 to 0.
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    // A quarter of a row's pitch, at least 1: a cell of 200 with spacing of 20 scrolls 55 per
    // step.
    bar->setSingleStep(std::max(1, (layout_.cellHeight() + layout_.spacing()) / 4));
    QAbstractItemView::updateGeometries();
}

QRect AssetGridView::visibleContentRect() const {
    return QRect(QPoint(0, verticalOffset()), viewport()->size());
}

std::optional<QRect> AssetGridView::itemFrame(const QUuid& id) const {
    const int row = model_->rowOf(id);
    if (row < 0) {
        return std::nullopt;
    }
    return layout_.itemRect(row);
}

void AssetGridView::scrollToFrame(const QRect& frame, QPointF anchor, ScrollMotion motion) {
    // The target is a content offset; the running ease is stopped before its end value is
    // replaced, so the old run cannot keep moving the bar.
    const int target = GridLayout::scrollOffset(frame, anchor, viewport()->height(), layout_.contentSize().height());
    scrollEase_->stop();
    const int from = verticalScrollBar()->value();
    // A jump, or a target already reached, sets the bar without an animation.
    if (motion == ScrollMotion::jump || from == target) {
        verticalScrollBar()->setValue(target);
        return;
    }
    scrollEase_->setStartValue(from);
    scrollEase_->setEndValue(target);
    scrollEase_->start();
}

bool AssetGridView::isScrollEasing() const { return scrollEase_->state() == QAbstractAnimation::Running; }

int AssetGridView::scrollTarget() const {
    // Where the view will come to rest: the ease's end while it runs, else the bar's value.
    return isScrollEasing() ? scrollEase_->endValue().toInt() : verticalScrollBar()->value();
}

QRect AssetGridView::visualRect(const QModelIndex& index) const {
    if (!index.isValid()) {
        return QRect();
    }
    // Layout rectangles are in content coordinates; the offset turns them into viewport
    // coordinates.
    return layout_.itemRect(index.row()).translated(0, -verticalOffset());
}

void AssetGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    const QRect frame = layout_.itemRect(index.row());
    const QRect visible = visibleContentRect();
    // EnsureVisible does nothing when the whole card is already in view.
    if (hint == EnsureVisible && visible.contains(frame)) {
        return;
    }
    QPointF anchor = GridLayout::centre;
    // EnsureVisible aligns to the nearer edge: a card above the view goes to the top, one below or
    // cut off at the bottom goes to the bottom. PositionAtCenter keeps the centre.
    if (hint == PositionAtTop || (hint == EnsureVisible && frame.top() < visible.top())) {
        anchor = GridLayout::top;
    } else if (hint == PositionAtBottom || hint == EnsureVisible) {
        anchor = GridLayout::bottom;
    }
    scrollToFrame(frame, anchor);
}

QModelIndex AssetGridView::indexAt(const QPoint& point) const {
    const int row = layout_.indexAt(point + QPoint(0, verticalOffset()));
    return row < 0 ? QModelIndex() : model_->index(row);
}

// Keyboard navigation is not handled here; the current index is returned unchanged.
QModelIndex AssetGridView::moveCursor(CursorAction, Qt::KeyboardModifiers) { return currentIndex(); }

int AssetGridView::horizontalOffset() const { return 0; }

int AssetGridView::verticalOffset() const { return verticalScrollBar()->value(); }

bool AssetGridView::isIndexHidden(const QModelIndex&) const { return false; }

// Rubber-band selection is not used; it does nothing.
void AssetGridView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion AssetGridView::visualRegionForSelection(const QItemSelection&) const { return QRegion(); }

void AssetGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Only the cards in the dirty rectangle, moved into content coordinates, are painted.
    const QRect dirty = event->rect().translated(0, verticalOffset());
    const auto [first, last] = layout_.itemsIntersecting(dirty);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row <= last; ++row) {
        option.rect = layout_.itemRect(row).translated(0, -verticalOffset());
        delegate_->paint(&painter, option, model_->index(row));
    }
}

void AssetGridView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    // relayout changes the bar's range; setting the old offset again afterwards keeps the view
    // where it was, within the new range.
    const int oldOffset = verticalOffset();
    relayout();
    verticalScrollBar()->setValue(oldOffset);
}

void AssetGridView::scrollContentsBy(int dx, int dy) {
    QAbstractItemView::scrollContentsBy(dx, dy);
    // Scrolling moves the visible rectangle, so listeners are told after the base class has
    // scrolled.
    emit visibleRectChanged(visibleContentRect());
}

void AssetGridView::updateRow(int row) {
    // Out-of-range rows, including -1 from an unknown id, are ignored.
    if (row >= 0 && row < model_->rowCount()) {
        viewport()->update(layout_.itemRect(row).translated(0, -verticalOffset()));
    }
}

void AssetGridView::updateSpinner() {
    // Spinners turn only on cards in view; the timer runs while one is there.
    bool spinning = false;
    // A hidden grid counts as having no spinner, so its timer stops.
    if (isVisible()) {
        const auto [first, last] = layout_.itemsIntersecting(visibleContentRect());
        for (int row = first; row <= last; ++row) {
            const auto badge = ThumbnailAIAnalysisBadge::forAsset(model_->assetAt(row), model_->analysisInProgress());
            if (badge && badge->state == AIAnalysisState::inProgress) {
                spinning = true;
                // The badge rectangle is relative to a card; moving it to the card's viewport
                // position repaints just the badge.
                viewport()->update(delegate_->aiBadgeRect().translated(visualRect(model_->index(row)).topLeft()));
            }
        }
    }
    // start would restart the timer's interval, so it is called only when the timer is stopped.
    if (spinning && !spinnerTimer_->isActive()) {
        spinnerTimer_->start();
    } else if (!spinning) {
        spinnerTimer_->stop();
    }
}

AssetGridView::Hit AssetGridView::hitAt(const QPoint& viewportPoint) const {
    const QPoint content = viewportPoint + QPoint(0, verticalOffset());
    const int row = layout_.indexAt(content);
    if (row < 0) {
        return {};
    }
    const QPoint inCard = content - layout_.itemRect(row).topLeft();
    // The flag buttons are tested before the thumbnail because they sit on it; a point in none of
    // the rectangles still hits the card.
    if (layout_.pickButtonRect().contains(inCard)) {
        return {row, Target::pick};
    }
    if (layout_.rejectButtonRect().contains(inCard)) {
        return {row, Target::reject};
    }
    if (layout_.thumbnailRect().contains(inCard)) {
        return {row, Target::thumbnail};
    }
    return {row, Target::card};
}

void AssetGridView::mousePressEvent(QMouseEvent* event) {
    // Every press is accepted and handled here alone; the base class's press handling never runs.
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.row < 0) {
        return;
    }
    // The asset is copied so that a callback gets a value that a model change during the callback
    // cannot disturb.
    const LibraryAsset asset = model_->assetAt(hit.row);
    switch (hit.target) {
    case Target::pick:
        if (callbacks_.onPicked) {
            callbacks_.onPicked(asset);
        }
        break;
    case Target::reject:
        if (callbacks_.onRejected) {
            callbacks_.onRejected(asset);
        }
        break;
    case Target::card:
    case Target::thumbnail:
        if (callbacks_.onTap) {
            callbacks_.onTap(asset.id, event->modifiers());
        }
        break;
    case Target::none:
        break;
    }
}

// Accepted without calling the base class, so its drag and selection handling never starts.
void AssetGridView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void AssetGridView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void AssetGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Hit hit = hitAt(event->position().toPoint());
    // A quick second click on a flag arrives as a double click; passing it on as a press makes it
    // one more toggle, e.g. two fast clicks on pick toggle it twice.
    if (hit.row < 0 || (hit.target != Target::card && hit.target != Target::thumbnail)) {
        // A second click on a flag button is one more toggle, not an open.
        if (hit.row >= 0) {
            mousePressEvent(event);
        }
        return;
    }
    if (callbacks_.onDoubleTap) {
        callbacks_.onDoubleTap(model_->assetAt(hit.row).id);
    }
}

void AssetGridView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is for the card under the pointer; the selection stays as it is.
    const Hit hit = hitAt(event->pos());
    // Ignoring lets the event go on to the parent when there is no card or no handler.
    if (hit.row < 0 || !callbacks_.onContextMenu) {
        event->ignore();
        return;
    }
    event->accept();
    // The flag buttons belong to the card, not the picture they sit on.
    const bool onThumbnail = hit.target == Target::thumbnail;
    // The global position lets the handler open its menu at the pointer.
    callbacks_.onContextMenu(model_->assetAt(hit.row), onThumbnail, event->globalPos());
}

} // namespace tavrin

#include "moc_AssetGridView.cpp"
