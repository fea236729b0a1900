/*
 * Shows one image at an owner-given display scale and lets the user pan it. The hidden scroll bars
 * hold the pan origin, and ZoomGeometry, built from the image size, scale and viewport size, gives
 * the ranges, clamping and centring. setInputs is the single entry point: a new asset resets to
 * the top-left, a scale or size change keeps a centre point, and each requested viewport is
 * applied once. Reduced levels are built off-thread into an ImagePyramid; painting picks a level
 * and draws it directly or through cached tiles, prefetched a few at a time. User pans report the
 * visible rectangle, while pinch and Alt+wheel only pass zoom requests upward for the owner to
 * turn into new inputs. MoveGuard's depth tells the view's own moves apart from the user's.
 */
#include "viewer/FullDefinitionZoomView.h"

#include "rendering/BackgroundWorker.h"
#include "viewer/ZoomWheelCatcher.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Points one wheel notch pans when the device gives no pixel distance.
constexpr double zoomWheelLineStep = 20;

// Halves round away from zero, so 12.5 becomes 13 and -12.5 becomes -13.
int roundedScrollValue(double value) { return static_cast<int>(std::lround(value)); }

} // namespace

// Marks a programmatic move: scroll-bar changes inside it report nothing.
class FullDefinitionZoomView::MoveGuard {
public:
    // A counter rather than a flag, so guards nested through moveTo inside updateScrollRanges
    // callers stay correct; scrollContentsBy reports only at depth 0.
    explicit MoveGuard(FullDefinitionZoomView& view) : view_(view) { ++view_.moveDepth_; }
    ~MoveGuard() { --view_.moveDepth_; }
    MoveGuard(const MoveGuard&) = delete;
    MoveGuard& operator=(const MoveGuard&) = delete;

private:
    FullDefinitionZoomView& view_;
};

FullDefinitionZoomView::FullDefinitionZoomView(QWidget* parent, const SchedulerFactory& schedulers)
    : QAbstractScrollArea(parent), wheelCatcher_(new ZoomWheelCatcher({}, this)),
      reportDebouncer_(viewportReportDelay, PendingAction::endsWithOwner, schedulers), prefetchScheduler_(makeScheduler(schedulers)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keys belong to the screen's key catcher; clicks here must not take them away.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    // The catcher filters viewport events, which reach it before wheelEvent does.
    viewport()->installEventFilter(wheelCatcher_);
    wheelCatcher_->setOnWheelZoom([this](double delta) {
        // The callback is copied before the call, so replacing the callbacks from inside it stays
        // harmless.
        const auto callback = callbacks_.onWheelZoom;
        if (callback) {
            callback(delta);
        }
    });
    horizontalScrollBar()->setSingleStep(static_cast<int>(zoomWheelLineStep));
    verticalScrollBar()->setSingleStep(static_cast<int>(zoomWheelLineStep));
}

// The prefetch is cancelled and a running pyramid build is told through its flag to stop.
FullDefinitionZoomView::~FullDefinitionZoomView() {
    prefetchScheduler_->cancel();
    if (pyramidCancel_) {
        pyramidCancel_->store(true);
    }
}

void FullDefinitionZoomView::setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

void FullDefinitionZoomView::setBackgroundBrush(const QBrush& brush) {
    background_ = brush;
    // An opaque brush lets Qt skip erasing the viewport, since paintEvent fills it completely
    // first.
    const bool opaque = brush.style() != Qt::NoBrush && brush.isOpaque();
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    viewport()->update();
}

ZoomGeometry FullDefinitionZoomView::geometryNow() const {
    return ZoomGeometry{inputs_.imageSize, inputs_.displayScale, QSizeF(viewport()->size())};
}

QPointF FullDefinitionZoomView::scrollOrigin() const {
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF FullDefinitionZoomView::visibleRect() const {
    // The document is never smaller than the view, so the whole view shows document.
    return QRectF(scrollOrigin(), QSizeF(viewport()->size()));
}

void FullDefinitionZoomView::setInputs(const Inputs& next) {
    const bool firstInputs = !hasInputs_;
    const bool newAsset = firstInputs || next.assetID != inputs_.assetID;
    const bool scaleChanged = !firstInputs && next.displayScale != inputs_.displayScale;
    const bool sizeChanged = !firstInputs && next.imageSize != inputs_.imageSize;
    const bool viewportChanged = firstInputs || !(next.requestedViewport == inputs_.requestedViewport);
    // Worked out before inputs_ is replaced, so the centre comes from the old scale and origin; an
    // explicit zoom anchor wins.
    const QPointF centre = next.zoomAnchor.value_or(geometryNow().normalizedCentre(scrollOrigin()));

    const QImage previousImage = inputs_.image;
    inputs_ = next;
    hasInputs_ = true;
    // The pyramid is rebuilt only for a new asset or when the image's cacheKey differs, not when
    // just the scale changes.
    if (newAsset || previousImage.cacheKey() != next.image.cacheKey()) {
        setImage(next.image);
    }

    if (newAsset) {
        resetForNewAsset();
        // A view that is hidden or not yet shown applies or reports later, in showEvent.
        if (attached_ && isVisible()) {
            // A new asset is a new view: it starts at the top-left, applies its viewport, and
            // reports what it shows when it applied none.
            if (!applyRequestedViewport()) {
                reportVisibleRect();
            }
        }
        viewport()->update();
        updateCursor();
        return;
    }

    // Zooming from 0.5 to 1 around the centre (0.5, 0.5) recomputes the origin so that the same
    // image point stays in the middle; the report is debounced.
    if (scaleChanged || sizeChanged) {
        updateScrollRanges();
        moveTo(geometryNow().originCentringPoint(centre));
        scheduleViewportReport();
    }
    // Handled after the scale, so a new requested viewport overrides the kept centre.
    if (viewportChanged) {
        applyRequestedViewport();
    }
    viewport()->update();
    updateCursor();
}

void FullDefinitionZoomView::resetForNewAsset() {
    // Cancelled so that a report scheduled for the previous asset never fires for this one.
    reportDebouncer_.cancel();
    lastAppliedViewport_.reset();
    gestureBaseScale_.reset();
    pinching_ = false;
    magnification_ = 1;
    lastMagnification_ = 1;
    dragging_ = false;
    updateScrollRanges();
    // The move runs under MoveGuard, so the reset itself reports nothing.
    moveTo(QPointF(0, 0));
}

void FullDefinitionZoomView::setImage(const QImage& image) {
    // Tells a running build to stop; the invalidated ticket also makes any result already on its
    // way be ignored.
    if (pyramidCancel_) {
        pyramidCancel_->store(true);
        pyramidCancel_.reset();
    }
    pyramidBuilds_.invalidate();
    // The previous image's levels go at once, so two large pyramids never live together.
    pyramid_ = ImagePyramid(image);
    tiles_.clear();
    pyramidReady_ = false;
    // A null image starts no build; paintPlan then returns nothing because the pyramid is null.
    if (!image.isNull()) {
        startPyramidBuild();
    }
}

void FullDefinitionZoomView::startPyramidBuild() {
    // Each build takes a ticket, and only the latest ticket's result is kept.
    const LatestRequest::Ticket ticket = pyramidBuilds_.next();
    auto cancel = std::make_shared<std::atomic_bool>(false);
    pyramidCancel_ = cancel;
    async::publish(
        BackgroundWorker::shared().queue(), this,
        [image = pyramid_.base(), cancel] { return ImagePyramid::build(image, cancel.get()); },
        [ticket](FullDefinitionZoomView& view, async::Outcome<std::optional<ImagePyramid>> outcome) {
            // Stale, failed or empty results are dropped and leave the current pyramid as it is.
            if (!view.pyramidBuilds_.isLatest(ticket) || !outcome.isSuccess() || !outcome.value()) {
                return;
            }
            view.pyramid_ = std::move(*std::move(outcome).value());
            view.pyramidReady_ = true;
            // Cached tiles were cut from the old levels, so they go.
            view.tiles_.clear();
            view.pyramidCancel_.reset();
            view.viewport()->update();
            emit view.pyramidReady();
        });
}

void FullDefinitionZoomView::updateScrollRanges() {
    // Narrowing a range can clamp the scroll value; the guard keeps that clamp from counting as a
    // user move.
    const MoveGuard guard(*this);
    const ZoomGeometry geometry = geometryNow();
    const QPointF maximum = geometry.maximumOrigin();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    // A maximum origin of (1200.4, 0) gives a horizontal range of 0 to 1200 and a vertical range
    // of 0 to 0.
    horizontalScrollBar()->setRange(0, roundedScrollValue(maximum.x()));
    verticalScrollBar()->setRange(0, roundedScrollValue(maximum.y()));
}

bool FullDefinitionZoomView::moveTo(const QPointF& origin) {
    const MoveGuard guard(*this);
    // The bars clamp to their ranges, so this reports real movement only: at a maximum of 1200,
    // asking for 1300 from 1200 returns false.
    const QPoint before(horizontalScrollBar()->value(), verticalScrollBar()->value());
    horizontalScrollBar()->setValue(roundedScrollValue(origin.x()));
    verticalScrollBar()->setValue(roundedScrollValue(origin.y()));
    const QPoint after(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return before != after;
}

void FullDefinitionZoomView::panBy(const QPointF& delta) {
    // Clamped before moving, and a report is sent only when something moved.
    const QPointF target = geometryNow().clampedOrigin(scrollOrigin() + delta);
    if (moveTo(target)) {
        reportVisibleRect();
    }
}

bool FullDefinitionZoomView::applyRequestedViewport() {
    const std::optional<FullDefinitionViewport>& requested = inputs_.requestedViewport;
    // A request for another asset, or one arriving before the first show, is not applied.
    if (!requested || requested->assetID != inputs_.assetID || !attached_) {
        return false;
    }
    // Each request applies only once, so inputs that repeat an unchanged viewport do not snap back
    // over the user's pan.
    if (lastAppliedViewport_ && *lastAppliedViewport_ == *requested) {
        return false;
    }
    moveTo(geometryNow().originCentring(requested->normalizedVisibleRect));
    lastAppliedViewport_ = requested;
    return true;
}

void FullDefinitionZoomView::reapplyRequestedViewport() {
    // Forgetting the last request lets the same one be applied again at the new viewport size.
    lastAppliedViewport_.reset();
    if (!applyRequestedViewport() && attached_ && isVisible()) {
        // The visible area changed size and nothing moved it: say what shows now.
        reportVisibleRect();
    }
}

// Several scale steps in a row produce one report.
void FullDefinitionZoomView::scheduleViewportReport() {
    reportDebouncer_.schedule([this] { reportCurrentViewport(); });
}

void FullDefinitionZoomView::reportCurrentViewport() {
    // Checked when the debounce fires, not when it was scheduled.
    if (attached_ && isVisible()) {
        reportVisibleRect();
    }
}

void FullDefinitionZoomView::reportVisibleRect() {
    const auto callback = callbacks_.onViewportChange;
    if (callback) {
        callback(visibleRect(), QSizeF(viewport()->size()));
    }
}

void FullDefinitionZoomView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // A spontaneous show, such as a window restore, changes nothing.
    if (event->spontaneous()) {
        return;
    }
    updateScrollRanges();
    // attached_ stays true after later hides; hideEvent does not clear it.
    attached_ = true;
    // A viewport that arrived while hidden (a new asset) is applied now; one already applied is
    // skipped, and then the view says what it shows.
    if (!applyRequestedViewport()) {
        reportVisibleRect();
    }
}

void FullDefinitionZoomView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    if (!event->spontaneous()) {
        // A hidden view drops its pending report and ends any drag.
        reportDebouncer_.cancel();
        dragging_ = false;
    }
}

void FullDefinitionZoomView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The area and its viewport both announce a resize; act once per new viewport size.
    if (viewport()->size() == handledViewSize_) {
        return;
    }
    handledViewSize_ = viewport()->size();
    updateScrollRanges();
    if (attached_) {
        reapplyRequestedViewport();
    }
    updateCursor();
}

// The offsets are ignored: painting reads the scroll-bar values directly.
void FullDefinitionZoomView::scrollContentsBy(int, int) {
    viewport()->update();
    if (moveDepth_ == 0) {
        // A move of one scroll bar that did not come through this view (the bar's own
        // actions): still one user move.
        reportVisibleRect();
    }
}

void FullDefinitionZoomView::wheelEvent(QWheelEvent* event) {
    // Alt+wheel never gets here: the catcher on the viewport takes it.
    QPointF delta = event->pixelDelta();
    if (delta.isNull()) {
        // A -120 notch at 3 wheel lines gives (0, -60); panBy(-delta) then moves the origin down
        // by 60.
        delta = QPointF(event->angleDelta()) / 120.0 * zoomWheelLineStep * QApplication::wheelScrollLines();
    }
    // Shift turns the wheel sideways only when the device gave no horizontal part of its own.
    if (event->modifiers().testFlag(Qt::ShiftModifier) && delta.x() == 0) {
        delta = QPointF(delta.y(), 0); // Shift turns a plain wheel sideways
    }
    if (event->inverted()) {
        delta = -delta;
    }
    panBy(-delta);
    event->accept();
}

void FullDefinitionZoomView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A drag starts only when the image is larger than the view on some axis; the press is
        // accepted either way.
        const QPointF maximum = geometryNow().maximumOrigin();
        if (maximum.x() > 0 || maximum.y() > 0) {
            dragging_ = true;
            dragLast_ = event->position();
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void FullDefinitionZoomView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPointF position = event->position();
        // The last position minus the current one: dragging right moves the origin left, so the
        // image follows the pointer.
        panBy(dragLast_ - position);
        dragLast_ = position;
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void FullDefinitionZoomView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        updateCursor();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void FullDefinitionZoomView::updateCursor() {
    // While dragging, the closed hand set at press stays.
    if (dragging_) {
        return;
    }
    const QPointF maximum = geometryNow().maximumOrigin();
    if (maximum.x() > 0 || maximum.y() > 0) {
        viewport()->setCursor(Qt::OpenHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

bool FullDefinitionZoomView::viewportEvent(QEvent* event) {
    // Native gestures are handled here and never reach the base class.
    if (event->type() == QEvent::NativeGesture) {
        handleNativeGesture(static_cast<QNativeGestureEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void FullDefinitionZoomView::handleNativeGesture(QNativeGestureEvent* event) {
    switch (event->gestureType()) {
    // Each gesture starts its accumulated factor at 1.
    case Qt::BeginNativeGesture:
        pinching_ = true;
        magnification_ = 1;
        lastMagnification_ = 1;
        break;
    case Qt::ZoomNativeGesture:
        // A zoom step without a begin starts a fresh gesture.
        if (!pinching_) {
            pinching_ = true;
            magnification_ = 1;
            lastMagnification_ = 1;
        }
        // Steps multiply: two steps of 0.05 give 1.05 × 1.05 = 1.1025.
        magnification_ *= 1.0 + event->value();
        // Like a magnification gesture with a minimum delta: tiny changes wait for more.
        if (std::abs(magnification_ - lastMagnification_) >= minimumMagnificationDelta) {
            lastMagnification_ = magnification_;
            magnificationChanged(magnification_);
        }
        break;
    case Qt::EndNativeGesture:
        pinching_ = false;
        magnificationEnded();
        break;
    default:
        break;
    }
    event->accept();
}

void FullDefinitionZoomView::magnificationChanged(double magnification) {
    // The base scale is taken at the gesture's first change and kept until it ends; a base of 0.5
    // times 1.1025 asks for 0.55125, clamped to the minimum and maximum zoom scales.
    if (!gestureBaseScale_) {
        gestureBaseScale_ = inputs_.displayScale;
    }
    const double scale =
        std::min(inputs_.maximumZoomScale, std::max(inputs_.minimumZoomScale, magnification * *gestureBaseScale_));
    const auto callback = callbacks_.onZoomScaleChange;
    if (callback) {
        callback(scale);
    }
}

void FullDefinitionZoomView::magnificationEnded() { gestureBaseScale_.reset(); }

// Works out where the image lands in viewport coordinates, which pyramid level to draw, and
// whether that level draws at 1:1 or through tiles.
std::optional<FullDefinitionZoomView::PaintPlan> FullDefinitionZoomView::paintPlan() const {
    if (pyramid_.isNull()) {
        return std::nullopt;
    }
    const double dpr = viewport()->devicePixelRatioF();
    PaintPlan plan;
    plan.target = geometryNow().imageRect().translated(-scrollOrigin());
    // The negated test also rejects NaN sizes.
    if (!(plan.target.width() > 0) || !(plan.target.height() > 0)) {
        return std::nullopt;
    }
    // On whole device pixels, so that 1:1 is a plain copy and never a half-pixel blur.
    plan.target.moveTopLeft(
        QPointF(std::round(plan.target.x() * dpr) / dpr, std::round(plan.target.y() * dpr) / dpr));
    // The level is chosen by the drawn width in device pixels.
    plan.levelIndex = pyramid_.levelForDrawnWidth(plan.target.width() * dpr);
    const QImage& level = pyramid_.level(plan.levelIndex);
    // The number of level pixels per device pixel; 1 on both axes means a plain copy.
    const double sx = level.width() / (plan.target.width() * dpr);
    const double sy = level.height() / (plan.target.height() * dpr);
    plan.oneToOne = std::abs(sx - 1.0) < 1e-6 && std::abs(sy - 1.0) < 1e-6;
    // Resampling packed 24-bit pixels costs several times more than 32-bit ones: such levels are
    // resampled into cached tiles, so that a pan redraws only what scrolls in.
    const bool wordPixels =
        level.format() == QImage::Format_RGB32 || level.format() == QImage::Format_ARGB32_Premultiplied;
    // A 1:1 level is always drawn directly, whatever its format.
    plan.tiled = !plan.oneToOne && !wordPixels;
    return plan;
}

void FullDefinitionZoomView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (background_.style() != Qt::NoBrush) {
        painter.fillRect(viewport()->rect(), background_);
    }
    const std::optional<PaintPlan> plan = paintPlan();
    if (!plan) {
        return;
    }
    // Only the exposed part of the image is drawn.
    const QRectF visible = plan->target.intersected(QRectF(event->rect()));
    if (visible.isEmpty()) {
        return;
    }
    const double dpr = viewport()->devicePixelRatioF();
    const QImage& level = pyramid_.level(plan->levelIndex);
    lastPaintedLevel_ = plan->levelIndex;
    if (plan->tiled) {
        tiles_.paint(painter, level, plan->target, visible, dpr);
        // After a tiled paint, prefetching is scheduled for the next turn of the event loop.
        prefetchScheduler_->schedule(std::chrono::milliseconds(0), [this] { prefetchTiles(); });
        return;
    }
    // Here the scale is level pixels per logical point, because the painter works in logical
    // coordinates.
    const double sx = level.width() / plan->target.width();
    const double sy = level.height() / plan->target.height();
    const QRectF source((visible.x() - plan->target.x()) * sx, (visible.y() - plan->target.y()) * sy,
                        visible.width() * sx, visible.height() * sy);
    // Smoothing is used only when resampling; a 1:1 copy stays sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !plan->oneToOne);
    painter.drawImage(visible, level, source);
}

void FullDefinitionZoomView::prefetchTiles() {
    // Planned afresh, because the view may have moved or zoomed since this was scheduled; it stops
    // once the plan is no longer tiled or the view is hidden.
    const std::optional<PaintPlan> plan = paintPlan();
    if (!plan || !plan->tiled || !isVisible()) {
        return;
    }
    // A couple of tiles per turn of the event loop, so that input is never kept waiting.
    constexpr int tilesPerTurn = 2;
    if (tiles_.prefetch(pyramid_.level(plan->levelIndex), plan->target, QRectF(viewport()->rect()),
                        viewport()->devicePixelRatioF(), tilesPerTurn)) {
        // It reschedules itself for as long as prefetch returns true.
        prefetchScheduler_->schedule(std::chrono::milliseconds(0), [this] { prefetchTiles(); });
    }
}

} // namespace tavrin

#include "moc_FullDefinitionZoomView.cpp"
