#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Async.h"
#include "core/Debouncer.h"
#include "viewer/ImagePyramid.h"
#include "viewer/ZoomGeometry.h"
#include "viewer/ZoomTileCache.h"

#include <QAbstractScrollArea>
#include <QBrush>
#include <QImage>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNativeGestureEvent;

namespace tavrin {

class ZoomWheelCatcher;

// A large image at a given zoom scale, panned in both directions. It paints only the visible
// part, from a level of a reduced-copy pyramid built off the main thread. It owns no zoom: the
// owner decides the scale and the requested viewport and hands them back in; the view reports
// what is visible, the scales a pinch asks for, and Alt+wheel steps.
//
// The document is the image drawn at `displayScale`, centred in an area at least as large as
// the view (ZoomGeometry). Reports:
//   - every user pan reports the visible rectangle at once (one report per move, whichever
//     scroll bars it moves);
//   - a change of the display scale or the image size reports once, 16 ms after the last one;
//   - programmatic moves (applying a requested viewport, clamping, keeping the centre while the
//     scale changes) report nothing.
class FullDefinitionZoomView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds viewportReportDelay{16};
    static constexpr double minimumMagnificationDelta = 0.01;

    struct Callbacks {
        // The visible rectangle in document points and the size of the view.
        std::function<void(const QRectF& visibleRect, const QSizeF& viewSize)> onViewportChange;
        // A pinch asks for this scale (already bounded by the zoom bounds).
        std::function<void(double scale)> onZoomScaleChange;
        // The signed delta of an Alt+wheel event over the view.
        std::function<void(double delta)> onWheelZoom;
    };

    // Everything the owner decides, handed in together so that a new asset and its requested
    // viewport arrive as one change.
    struct Inputs {
        QUuid assetID;
        QImage image;       // drawn stretched over imageSize × displayScale
        QSizeF imageSize;   // the size the owner lays the image out at (pixels)
        double displayScale = 1;
        double minimumZoomScale = 0.1;
        double maximumZoomScale = 1;
        std::optional<FullDefinitionViewport> requestedViewport;
        // The image point (fractions of the image) that a new scale or image size keeps at the
        // view's centre. None: the point under the centre now. An owner easing the scale through
        // many frames hands the same point to each, so that the whole-pixel scroll position of
        // one frame never shifts the next and the last frame lands where one step would.
        std::optional<QPointF> zoomAnchor;
    };

    explicit FullDefinitionZoomView(QWidget* parent = nullptr, const SchedulerFactory& schedulers = {});
    ~FullDefinitionZoomView() override;

    void setCallbacks(Callbacks callbacks);
    // Applies the owner's inputs. A new asset identifier starts the view afresh (scrolled to the
    // top-left, no applied viewport, no pinch in progress), then applies that asset's requested
    // viewport. For the same asset: a new scale or image size keeps the image point at the
    // view's centre (or the inputs' zoom anchor there) and schedules a report; a new requested
    // viewport is applied.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }

    // Painted behind the image (for example a gradient in ObjectBoundingMode); with none the
    // view is transparent and its parent shows through.
    void setBackgroundBrush(const QBrush& brush);

    ZoomGeometry geometryNow() const;
    QPointF scrollOrigin() const;
    // The visible part of the document, in document points.
    QRectF visibleRect() const;
    std::optional<FullDefinitionViewport> lastAppliedViewport() const { return lastAppliedViewport_; }
    std::optional<double> gestureBaseScale() const { return gestureBaseScale_; }
    bool isPyramidReady() const { return pyramidReady_; }
    int pyramidLevelCount() const { return pyramid_.levelCount(); }
    qint64 pyramidBytes() const { return pyramid_.reducedLevelBytes(); }
    // The pyramid level the last paint drew from.
    int lastPaintedLevel() const { return lastPaintedLevel_; }
    const ZoomTileCache& tileCache() const { return tiles_; }

    // Pans by a distance in points as a user scroll does: one move, one report when it moved.
    void panBy(const QPointF& delta);

signals:
    // The reduced levels of the current image are ready (painting switches to them).
    void pyramidReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    class MoveGuard;

    void resetForNewAsset();
    void setImage(const QImage& image);
    void startPyramidBuild();
    void updateScrollRanges();
    // Moves both scroll bars as one programmatic move; reports nothing. Returns whether it moved.
    bool moveTo(const QPointF& origin);
    bool applyRequestedViewport();
    void reapplyRequestedViewport();
    void scheduleViewportReport();
    void reportCurrentViewport();
    void reportVisibleRect();
    void handleNativeGesture(QNativeGestureEvent* event);
    void magnificationChanged(double magnification);
    void magnificationEnded();
    void updateCursor();

    // How the image is drawn now: where (viewport coordinates, on whole device pixels), from
    // which level, and whether through the tile cache.
    struct PaintPlan {
        QRectF target;
        int levelIndex = 0;
        bool oneToOne = false;
        bool tiled = false;
    };
    std::optional<PaintPlan> paintPlan() const;
    void prefetchTiles();

    Callbacks callbacks_;
    Inputs inputs_;
    bool hasInputs_ = false;
    QBrush background_;
    ZoomWheelCatcher* wheelCatcher_;

    // Once shown the view applies requested viewports and reports; before, it only keeps them.
    bool attached_ = false;
    std::optional<FullDefinitionViewport> lastAppliedViewport_;
    std::optional<double> gestureBaseScale_;
    Debouncer<> reportDebouncer_;
    int moveDepth_ = 0;
    QSize handledViewSize_{-1, -1};

    // Pinch: the magnification since the gesture began, and the one last acted on.
    bool pinching_ = false;
    double magnification_ = 1;
    double lastMagnification_ = 1;

    // Pan by dragging.
    bool dragging_ = false;
    QPointF dragLast_;

    ImagePyramid pyramid_;
    bool pyramidReady_ = false;
    LatestRequest pyramidBuilds_;
    std::shared_ptr<std::atomic_bool> pyramidCancel_;
    int lastPaintedLevel_ = -1;
    ZoomTileCache tiles_;
    std::unique_ptr<SingleShotScheduler> prefetchScheduler_;
};

} // namespace tavrin
