#pragma once

#include "catalog/LibraryAsset.h"
#include "core/SingleShotScheduler.h"
#include "review/ReviewPreviewScales.h"

#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QVariantAnimation;

namespace tavrin {

class AIAnalysisStore;
class AssetContextMenuView;
class AssetsStore;
class FullDefinitionZoomView;
class PreviewImageSource;
class ReviewActions;
class ReviewPreviewLoader;
class ReviewPreviewStore;
class ReviewStore;

// The Review preview's image area for one asset, over a dark diagonal gradient: a status column
// (busy indicator and text) until an image is loaded, then the preview fitted into the area, then
// the zoom view over the full-definition image, drawn at the fitted preview's size until the
// shared zoom ratio rises above 0.
//
// The area joins the zoom view and the review preview store: the ratio
// becomes the channel state and the zoom scale; pinches and Alt+wheel steps become a new ratio;
// what the zoom view shows is stored as the asset's normalised viewport (which the zoom map
// draws), and a stored viewport comes back as the one the view scrolls to. Loading goes through
// ReviewPreviewLoader: a new asset drops the previous asset's images at once, so nothing of
// another asset is ever painted; a zoom or viewport change loads only what is missing; a new
// cache refresh token reloads both images.
//
// A new ratio set from outside (the zoom toolbar's buttons and slider) is eased in on screen
// with a damped spring, holding the image point under the view's centre where it was, from the
// size drawn when it began to exactly the size the new ratio settles at; the user's own
// Alt+wheel steps and pinches apply at once, and a wheel, click, pinch or new asset ends a
// running ease at its target.
class ReviewPreviewViewContent : public QWidget {
    Q_OBJECT
public:
    // The stores are the composition root's and outlive the area; `source` too.
    ReviewPreviewViewContent(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore,
                             ReviewPreviewStore& reviewPreviewStore, ReviewStore& reviewStore,
                             ReviewActions& reviewActions, PreviewImageSource& source, const LibraryAsset& asset,
                             const SchedulerFactory& schedulers = {}, QWidget* parent = nullptr);
    ~ReviewPreviewViewContent() override;

    void setAsset(const LibraryAsset& asset);
    const LibraryAsset& asset() const { return asset_; }

    // What the area shows for its current size, images and store state.
    ReviewPreviewLayout layoutNow() const;
    // The image painted now: the full-definition image while the zoom view shows, else the
    // preview; null when neither is loaded.
    QImage displayedImage() const;
    std::optional<QString> loadError() const;
    // The status column's text, and whether the column shows.
    QString statusText() const;
    bool showsStatus() const;
    ReviewPreviewLoader& loader() const { return *loader_; }
    // Created with the first full-definition image; visible only while one is loaded.
    FullDefinitionZoomView* zoomView() const { return zoomView_; }
    // Where the fitted preview is drawn, in the area's coordinates (empty unless it shows).
    QRectF previewImageRect() const;

    // The background's two colours, top-left to bottom-right.
    static QColor gradientStartColor();
    static QColor gradientEndColor();
    static QBrush backgroundBrush();

    // Opens the asset's context menu at a global position (right-click does this).
    AssetContextMenuView* openContextMenu(const QPoint& globalPosition);

    // How long a new ratio takes to settle on screen.
    static constexpr int zoomEaseMilliseconds = 600;
    // The spring's position (0 at the start, 1 at the target) at a fraction of the ease's time.
    static double zoomEaseProgress(double fraction);
    bool isZoomEasing() const;
    // The ratio the screen is drawn at now (between two ratios while an ease runs).
    double shownZoomRatio() const { return shownRatio_; }
    // Ends a running ease at its target.
    void finishZoomEase();
    // Off: a new ratio is drawn at once (for comparisons).
    void setZoomEaseEnabled(bool enabled);

signals:
    // The image, status or error on screen changed (after a repaint was requested).
    void displayChanged();
    void contextMenuOpened(AssetContextMenuView* menu);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `settled`: as the store's state stands, without a running ease.
    ReviewPreviewLayout::Inputs layoutInputs(bool settled) const;
    ReviewPreviewLayout settledLayout() const;
    ReviewPreviewScales::Inputs scaleInputs(const ReviewPreviewLayout& layout) const;
    void applyLayout();
    void applyZoomRatio(double ratio);
    void applyGestureZoomScale(double scale);
    void applyWheelZoom(double delta);
    void reportViewport(const QRectF& visibleRect, const QSizeF& viewSize);
    void ensureZoomView();
    void zoomRatioChanged();
    void settleZoomEase();

    AssetsStore& assetsStore_;
    AIAnalysisStore& aiAnalysisStore_;
    ReviewPreviewStore& reviewPreviewStore_;
    ReviewStore& reviewStore_;
    ReviewActions& reviewActions_;
    SchedulerFactory schedulers_;
    ReviewPreviewLoader* loader_;
    LibraryAsset asset_;

    QWidget* statusColumn_;
    QProgressBar* busyIndicator_;
    QLabel* statusLabel_;
    FullDefinitionZoomView* zoomView_ = nullptr;
    // The layout the screen was last built from: reports are normalised with its image size and
    // scale, the preview is drawn from it.
    ReviewPreviewLayout shown_;
    // The ease of a new ratio: the ratio drawn while it runs, the one last drawn, the image point
    // it holds at the view's centre, and whether the change under way is the user's own.
    QVariantAnimation* zoomEase_;
    bool zoomEaseEnabled_ = true;
    std::optional<double> easedRatio_;
    // Where the ease began: its ratio and the width the image was drawn at. Its frames run from
    // that width to the width the target settles at, so that the first frame is the screen as
    // it was and the last one is the settled screen exactly, whatever scale each end is drawn
    // from (the fitted preview's or the full-definition image's own, whose smallest scale may
    // be larger than the fit).
    double easeFromRatio_ = 0;
    double easeFromWidth_ = 0;
    std::optional<QPointF> easeAnchor_;
    bool easeReportOwed_ = false;
    double shownRatio_ = 0;
    bool userZoom_ = false;
};

} // namespace tavrin
