/*
 * A sideways QListView that shows FilmstripModel's cards through FilmstripItemDelegate, with Qt's
 * selection, editing, dragging, focus and scroll bars switched off. Mouse presses and releases are
 * resolved by hitAt into a card, its pick button or its reject button, and a matching release is
 * reported through FilmstripCallbacks. A scroll run, started by a new scroll token or the first
 * non-spontaneous show, captures the primary selection and retries until the strip is laid out, up
 * to three attempts. If the card is not fully visible, the run animates the horizontal offset to
 * centre it. Resizes keep each item as tall as the viewport, and every show, resize or scroll
 * emits visibleRectChanged.
 */
#include "viewer/FilmstripView.h"

#include "viewer/FilmstripItemDelegate.h"
#include "viewer/FilmstripModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>

namespace tavrin {

namespace {

constexpr double wheelLineStep = 20;

} // namespace

// The model and delegate are children of the view, and the delegate reads the same model the view
// shows.
FilmstripView::FilmstripView(PreviewImageSource& source, QWidget* parent, const SchedulerFactory& schedulers)
    : QListView(parent), model_(new FilmstripModel(source, this)), delegate_(new FilmstripItemDelegate(*model_, this)),
      runScheduler_(makeScheduler(schedulers)), scrollAnimation_(new QVariantAnimation(this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setSpacing(0); // the delegate's item rectangles carry the row's padding and gaps
    setUniformItemSizes(false);
    setMovement(QListView::Static);
    // Selection lives in the model through setSelection, not in Qt's selection model, so clicks
    // never select anything by themselves.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAutoScroll(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // One scroll-bar step equals one wheel line, 20 points.
    horizontalScrollBar()->setSingleStep(static_cast<int>(wheelLineStep));

    scrollAnimation_->setDuration(static_cast<int>(scrollAnimationDuration.count()));
    // Close to a spring of half a second with little overshoot.
    scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame sets the scroll bar; QAbstractScrollArea turns that into scrollContentsBy, which
    // emits visibleRectChanged.
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { horizontalScrollBar()->setValue(value.toInt()); });
}

// Cancelled first so that a pending attempt never runs against a destroyed view.
FilmstripView::~FilmstripView() { runScheduler_->cancel(); }

void FilmstripView::setAssets(const QList<LibraryAsset>& assets) { model_->setAssets(assets); }

void FilmstripView::setSelection(const std::optional<QUuid>& primary, const QSet<QUuid>& selected) {
    model_->setSelection(primary, selected);
}

void FilmstripView::setRefreshToken(const QUuid& token) { model_->setRefreshToken(token); }

void FilmstripView::setScrollRequestToken(const std::optional<QUuid>& token) {
    // An equal token, including both being empty, starts no run.
    if (token == scrollRequestToken_) {
        return;
    }
    scrollRequestToken_ = token;
    startScrollRun();
}

QRect FilmstripView::visibleContentRect() const {
    return QRect(QPoint(horizontalOffset(), verticalOffset()), viewport()->size());
}

// rectForIndex gives an invalid rectangle before layout, which becomes none here so the run
// retries.
std::optional<QRect> FilmstripView::itemFrame(const QUuid& id) const {
    const int row = model_->rowOf(id);
    if (row < 0 || !isVisible()) {
        return std::nullopt;
    }
    const QRect item = rectForIndex(model_->index(row));
    if (!item.isValid()) {
        return std::nullopt;
    }
    return FilmstripItemDelegate::cardRect(item, row, model_->rowCount());
}

bool FilmstripView::isScrollRunPending() const { return runScheduler_->isPending(); }

bool FilmstripView::isScrollAnimating() const { return scrollAnimation_->state() == QAbstractAnimation::Running; }

// For a frame at x = 400 with width 144, the centre is 472; in a 600-point viewport 472 - 300 =
// 172, then clamped to the bar's range.
int FilmstripView::centredOffset(const QRect& frame) const {
    const double centre = frame.x() + frame.width() / 2.0;
    const int offset = static_cast<int>(std::lround(centre - viewport()->width() / 2.0));
    return std::clamp(offset, 0, std::max(0, horizontalScrollBar()->maximum()));
}

void FilmstripView::startScrollRun() {
    // A new run replaces the one before it, also one still waiting for its next attempt.
    runScheduler_->cancel();
    // The target is fixed now: a later selection change does not retarget this run, but a new
    // token does.
    runTarget_ = model_->primary();
    runScheduler_->schedule(std::chrono::milliseconds(0), [this] { attempt(1); });
}

// If attempt 1 finds no layout it retries after 50 ms; if attempt 2 also fails it retries after
// 100 ms; a third failure ends the run unscrolled.
void FilmstripView::attempt(int number) {
    if (!runTarget_) {
        finishRun(false);
        return;
    }
    const std::optional<QRect> frame = itemFrame(*runTarget_);
    const QRect visible = visibleContentRect();
    if (!frame || visible.width() <= 0 || visible.height() <= 0) {
        // Not laid out yet: try again a little later, three attempts in all.
        if (number >= 3) {
            finishRun(false);
            return;
        }
        const std::chrono::milliseconds delay = number == 1 ? secondAttemptDelay : thirdAttemptDelay;
        runScheduler_->schedule(delay, [this, number] { attempt(number + 1); });
        return;
    }
    // Only full containment counts, so a card cut off at an edge still scrolls.
    if (visible.contains(*frame) || model_->rowOf(*runTarget_) < 0) {
        finishRun(false); // already in view: nothing moves
        return;
    }
    animateTo(centredOffset(*frame));
    // Reports true as soon as the animation starts, not when it ends.
    finishRun(true);
}

void FilmstripView::finishRun(bool scrolled) {
    runTarget_.reset();
    emit scrollRunFinished(scrolled);
}

void FilmstripView::animateTo(int offset) {
    // Stopped before the start value is read, so a running animation hands over from the current
    // position without a jump.
    scrollAnimation_->stop();
    scrollAnimation_->setStartValue(horizontalScrollBar()->value());
    scrollAnimation_->setEndValue(offset);
    scrollAnimation_->start();
}

FilmstripView::Hit FilmstripView::hitAt(const QPoint& position) const {
    // Items span the strip's height; find the column, then test the card itself.
    const QModelIndex index = indexAt(QPoint(position.x(), std::clamp(position.y(), 0, std::max(0, rowHeight_ - 1))));
    if (!index.isValid()) {
        return {};
    }
    // visualRect is in viewport coordinates, as the event position is, whereas rectForIndex is in
    // row coordinates.
    const QRect card = FilmstripItemDelegate::cardRect(visualRect(index), index.row(), model_->rowCount());
    if (!card.contains(position)) {
        return {}; // the row's padding between and around the cards
    }
    // Pick is tested before reject, so pick wins where the two rectangles meet.
    if (FilmstripItemDelegate::pickButtonRect(card).contains(position)) {
        return {index.row(), Target::pick};
    }
    if (FilmstripItemDelegate::rejectButtonRect(card).contains(position)) {
        return {index.row(), Target::reject};
    }
    return {index.row(), Target::card};
}

void FilmstripView::mousePressEvent(QMouseEvent* event) {
    // A press with any other button clears pressed_, so its release reports nothing.
    pressed_ = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit{};
    event->accept();
}

void FilmstripView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A card answers single clicks only: the second click of a double click is one more click.
    mousePressEvent(event);
}

void FilmstripView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void FilmstripView::mouseReleaseEvent(QMouseEvent* event) {
    // Copied and cleared first, so every release ends the press, whatever it then reports.
    const Hit pressed = pressed_;
    pressed_ = Hit{};
    event->accept();
    if (event->button() != Qt::LeftButton || pressed.target == Target::none) {
        return;
    }
    const Hit released = hitAt(event->position().toPoint());
    // A click needs the same row and target at press and release; the bound check covers assets
    // replaced in between.
    if (released.row != pressed.row || released.target != pressed.target || released.row >= model_->rowCount()) {
        return;
    }
    const LibraryAsset asset = model_->assetAt(released.row); // a callback may replace the assets
    // The callbacks are copied too, since one of them may call setCallbacks while running.
    const FilmstripCallbacks callbacks = callbacks_;
    switch (released.target) {
    case Target::pick:
        if (callbacks.onPicked) {
            callbacks.onPicked(asset);
        }
        break;
    case Target::reject:
        if (callbacks.onRejected) {
            callbacks.onRejected(asset);
        }
        break;
    case Target::card:
        if (callbacks.onSelectedChanged) {
            // With multi-selection off the modifiers are dropped, so Shift or Ctrl clicks act as
            // plain clicks.
            const Qt::KeyboardModifiers modifiers = allowsMultiSelection_ ? event->modifiers() : Qt::NoModifier;
            callbacks.onSelectedChanged(asset, modifiers);
        }
        break;
    case Target::none:
        break;
    }
}

void FilmstripView::contextMenuEvent(QContextMenuEvent* event) {
    const Hit hit = hitAt(event->pos());
    if (hit.target == Target::none || hit.row >= model_->rowCount()) {
        // Ignored, so a right click on padding goes on to the parent.
        event->ignore();
        return;
    }
    const LibraryAsset asset = model_->assetAt(hit.row);
    const auto callback = callbacks_.onContextMenu;
    if (callback) {
        callback(asset, event->globalPos());
    }
    event->accept();
}

void FilmstripView::wheelEvent(QWheelEvent* event) {
    // The strip only scrolls sideways: whichever wheel axis moves most moves it.
    QPointF delta = event->pixelDelta();
    if (delta.isNull()) {
        // With no pixel delta, a 120-unit notch at 3 wheel lines gives 120 / 120 × 20 × 3 = 60
        // points.
        delta = QPointF(event->angleDelta()) / 120.0 * wheelLineStep * QApplication::wheelScrollLines();
    }
    const double amount = std::abs(delta.x()) >= std::abs(delta.y()) ? delta.x() : delta.y();
    if (amount != 0) {
        scrollAnimation_->stop();
        QScrollBar* bar = horizontalScrollBar();
        // A manual scroll stops any run animation first; a positive delta moves the offset toward
        // the start.
        bar->setValue(bar->value() - static_cast<int>(std::lround(amount)));
    }
    event->accept();
}

void FilmstripView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    // Only the first programmatic show starts a run; restoring a minimised window is spontaneous
    // and does not.
    if (!event->spontaneous() && !shownOnce_) {
        shownOnce_ = true;
        startScrollRun();
    }
    emit visibleRectChanged(visibleContentRect());
}

void FilmstripView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (viewport()->height() != rowHeight_) {
        // Items are as tall as the strip so that every card sits centred in its own item.
        rowHeight_ = viewport()->height();
        // The delegate must know the new height before doItemsLayout asks it for size hints again.
        delegate_->setRowHeight(rowHeight_);
        doItemsLayout();
    }
    emit visibleRectChanged(visibleContentRect());
}

void FilmstripView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // The base class moves the viewport contents first, so the emitted rectangle holds the new
    // offset.
    emit visibleRectChanged(visibleContentRect());
}

} // namespace tavrin

#include "moc_FilmstripView.cpp"
