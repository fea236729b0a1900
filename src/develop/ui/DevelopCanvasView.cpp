/*
 * Drives Develop's image area from two sources: the render session supplies the image, asset and
 * error, and the store supplies the zoom ratio, stored viewports and crop state. updateContent is
 * where the error label, crop editor or zoom view is chosen and fed its inputs, and most signals
 * lead there. The zoom view reports back through callbacks that write the zoom ratio and visible
 * region into the store, and followStoredViewport ignores those echoes by comparing with the
 * region recorded last. showRenderedImage decides whether a new render fades in over a grab of the
 * previous frame.
 */
#include "develop/ui/DevelopCanvasView.h"

#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/CropEditingDevelopImage.h"
#include "develop/ui/DevelopCanvasGeometry.h"
#include "develop/ui/DevelopImageFade.h"
#include "viewer/FullDefinitionZoomView.h"
#include "widgets/Card.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <cmath>

namespace tavrin {

namespace {
// Corner radius of the card painted behind the canvas.
constexpr double canvasCornerRadius = 24;
}

DevelopCanvasView::DevelopCanvasView(DevelopStore& store, DevelopRenderSession& session, QWidget* parent)
    : QWidget(parent), store_(store), session_(session),
      zoomView_(new FullDefinitionZoomView(this)), cropEditor_(new CropEditingDevelopImage(this)),
      fade_(new DevelopImageFade(this)), error_(new QLabel(this)) {
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setFont(textFont(TextStyle::callout));
    SharedColors::setForeground(error_, SharedColors::secondaryText());
    error_->hide();
    zoomView_->hide();
    cropEditor_->hide();
    CropEditingDevelopImage::Handlers handlers;
    // Commit is passed on unconditionally, while cancel and draft changes are dropped once the
    // store has left crop editing, so reports that arrive after crop mode ended leave the store's
    // crop alone.
    handlers.onCommit = [this] { store_.commitCropEditing(); };
    handlers.onCancel = [this] {
        if (store_.isEditingDevelopCrop()) {
            store_.cancelCropEditing();
        }
    };
    handlers.onCropRectChange = [this](const DevelopCropRect& rect) {
        if (store_.isEditingDevelopCrop()) {
            store_.updateCropDraft(rect);
        }
    };
    handlers.onAspectRatioLockChange = [this](double ratio) { store_.setDevelopCropAspectRatioLock(ratio); };
    cropEditor_->setHandlers(std::move(handlers));
    FullDefinitionZoomView::Callbacks callbacks;
    // The zoom view's user input is routed to this class's public methods, which turn it into
    // store values.
    callbacks.onViewportChange = [this](const QRectF& visible, const QSizeF& view) { recordViewport(visible, view); };
    callbacks.onZoomScaleChange = [this](double scale) { applyZoomScale(scale); };
    callbacks.onWheelZoom = [this](double delta) { applyWheelZoom(delta); };
    zoomView_->setCallbacks(std::move(callbacks));

    // A new image goes through showRenderedImage so it can fade in; every other change calls
    // updateContent directly.
    connect(&session_, &DevelopRenderSession::renderedImageChanged, this, &DevelopCanvasView::showRenderedImage);
    connect(&session_, &DevelopRenderSession::assetChanged, this, &DevelopCanvasView::updateContent);
    connect(&session_, &DevelopRenderSession::renderErrorChanged, this, &DevelopCanvasView::updateContent);
    connect(&store_, &DevelopStore::developZoomRatioChanged, this, &DevelopCanvasView::updateContent);
    // A new viewport token goes to followStoredViewport, which filters out regions this canvas
    // stored itself.
    connect(&store_, &DevelopStore::viewportUpdateTokenChanged, this, &DevelopCanvasView::followStoredViewport);
    connect(&store_, &DevelopStore::isEditingDevelopCropChanged, this, &DevelopCanvasView::updateContent);
    connect(&store_, &DevelopStore::developCropDraftRectChanged, this, &DevelopCanvasView::updateContent);
    connect(&store_, &DevelopStore::isDevelopCropAspectRatioLockedChanged, this, &DevelopCanvasView::updateContent);
    connect(&store_, &DevelopStore::developCropAspectRatioLockChanged, this, &DevelopCanvasView::updateContent);
}

std::optional<QSize> DevelopCanvasView::imageSize() const {
    const auto& image = session_.renderedImage();
    if (!image) {
        return std::nullopt;
    }
    // A frame rendered during a slider drag is smaller than the picture: it is laid out at the
    // full picture's size, so the zoom and the visible region stay where they are.
    if (image->fullWidth > 0 && image->fullHeight > 0) {
        return QSize(image->fullWidth, image->fullHeight);
    }
    return QSize(image->width, image->height);
}

double DevelopCanvasView::fitScale() const { return DevelopCanvasGeometry::fitScale(imageSize(), QSizeF(size())); }

double DevelopCanvasView::displayScale() const {
    return DevelopCanvasGeometry::displayScale(imageSize(), QSizeF(size()), store_.developZoomRatio());
}

void DevelopCanvasView::recordViewport(const QRectF& visibleRect, const QSizeF& viewSize) {
    const std::optional<QSize> image = imageSize();
    const auto& asset = session_.asset();
    // Without an image there is nothing to map, and without an asset nothing to key the region by.
    if (!image || !asset) {
        return;
    }
    const std::optional<QRectF> rect =
        DevelopCanvasGeometry::normalisedViewport(visibleRect, viewSize, *image, displayScale());
    if (rect) {
        // Remembered before storing, so when the store signals the change back,
        // followStoredViewport sees the same value and leaves the view where it is.
        recordedViewport_ = FullDefinitionViewport{asset->id, *rect};
        store_.storeDevelopViewport(*recordedViewport_);
    }
}

void DevelopCanvasView::followStoredViewport() {
    // The zoom map (or a carried-over region) stored a region for the asset on screen: the
    // canvas moves there.
    const auto& asset = session_.asset();
    // A hidden zoom view, as during crop editing or before an image, has no viewport to move.
    if (!asset || !zoomView_->isVisible()) {
        return;
    }
    const std::optional<FullDefinitionViewport> stored = store_.developViewport(asset->id);
    // Nothing to do when the stored region is this canvas's own report or the one the zoom view
    // was already given.
    if (!stored || stored == recordedViewport_ || stored == zoomView_->inputs().requestedViewport) {
        return;
    }
    updateContent();
}

void DevelopCanvasView::applyZoomScale(double scale) {
    // A pinch scale becomes the store's 0…1 ratio against the current fit: with fit 0.25, scale
    // 0.625 gives 0.5. The store's zoom ratio signal then reaches updateContent.
    store_.setDevelopZoomRatio(DevelopCanvasGeometry::zoomRatioForScale(scale, fitScale()));
}

void DevelopCanvasView::applyWheelZoom(double delta) {
    // A zero delta would leave the ratio unchanged, so the store is not written at all.
    if (delta == 0) {
        return;
    }
    store_.setDevelopZoomRatio(DevelopCanvasGeometry::wheelZoomRatio(store_.developZoomRatio(), delta));
}

void DevelopCanvasView::updateDisplayScale() {
    // Frames during a slider drag are rendered at the size the picture has on screen (the whole
    // canvas before the first picture).
    const double pixelRatio = devicePixelRatioF();
    const std::optional<QSize> image = imageSize();
    // Before the first picture the whole canvas is used; afterwards the picture's size on screen,
    // e.g. a 4000 × 3000 image at scale 0.2 gives 800 × 600 points, or 1600 × 1200 device pixels
    // at a pixel ratio of 2.
    const QSizeF shownSize = image ? QSizeF(*image) * displayScale() : QSizeF(size());
    // Rounding up keeps the requested render from being a pixel short of the area it fills.
    session_.setDisplaySize(QSize(int(std::ceil(shownSize.width() * pixelRatio)),
                                  int(std::ceil(shownSize.height() * pixelRatio))));
    // The display size reaches the session even before the first show, but the zoom scale is
    // published only after it; showEvent then publishes it.
    if (!shown_) {
        return;
    }
    const double scale = displayScale();
    // publishedScale_ starts at −1, so the first scale is always published; later calls with an
    // unchanged scale do not write to the store.
    if (scale != publishedScale_) {
        publishedScale_ = scale;
        store_.setDevelopZoomScale(scale);
    }
}

void DevelopCanvasView::showRenderedImage() {
    // A new render of the photo on screen eases in over the previous one; a new photo, the crop
    // editor or no image at all change at once.
    const auto& asset = session_.asset();
    // The frames of a slider drag follow each other too fast to ease, and the full render of the
    // values on screen only sharpens them: it shows at once.
    const auto& shown = session_.shownRequest();
    // A non-empty maximumSize marks a reduced-size frame, which is treated like a frame of a drag.
    const bool dragFrame = store_.isDraggingDevelopAdjustment() || (shown && !shown->maximumSize.isEmpty());
    // Same asset, adjustments, original-render flag and crop flag means the new image only
    // sharpens the one on screen.
    const bool sameValues = shown && easedRequest_ && shown->assetID == easedRequest_->assetID &&
                            shown->adjustments == easedRequest_->adjustments &&
                            shown->isShowingOriginalRender == easedRequest_->isShowingOriginalRender &&
                            shown->isEditingCrop == easedRequest_->isEditingCrop;
    // Recorded whether or not this change eases, so the next comparison is against what is now
    // shown.
    easedRequest_ = shown;
    const bool eases = isVisible() && zoomView_->isVisible() && session_.renderedImage() && asset &&
                       zoomView_->inputs().assetID == asset->id && !store_.isEditingDevelopCrop() && !dragFrame &&
                       !sameValues;
    // The old frame must be grabbed before updateContent hands the zoom view the new image.
    const QPixmap previous = eases ? grab() : QPixmap();
    updateContent();
    // updateContent can hide the zoom view, so its visibility is checked again before fading over
    // it.
    if (eases && zoomView_->isVisible()) {
        fade_->start(previous);
    } else {
        fade_->stop();
    }
}

bool DevelopCanvasView::isEasingImageChange() const { return fade_->isFading(); }

void DevelopCanvasView::updateContent() {
    // A fading picture belongs to the layout it was taken from: any other change ends it.
    fade_->stop();
    // The session's render size and the published zoom scale are brought up to date on every
    // content change, including resizes and zoom ratio changes.
    updateDisplayScale();
    const auto& image = session_.renderedImage();
    const auto& asset = session_.asset();
    error_->setText(session_.renderError());
    error_->setGeometry(rect().adjusted(32, 32, -32, -32));
    // The error shows only while an asset has no image and the session reports a non-empty error.
    error_->setVisible(!image && asset && !session_.renderError().isEmpty());
    if (!image || !asset) {
        zoomView_->hide();
        cropEditor_->hide();
        update();
        return;
    }
    // The zoom view stays hidden during crop editing, so followStoredViewport ignores stored
    // regions until editing ends.
    if (store_.isEditingDevelopCrop()) {
        zoomView_->hide();
        const auto& shown = session_.shownRequest();
        if (!shown || !shown->isEditingCrop) {
            // The crop is drawn over the uncropped frame only; a cropped image waits for it.
            cropEditor_->hide();
            update();
            return;
        }
        CropEditingDevelopImage::Inputs crop;
        crop.image = image->image;
        // imageSize() is set here, since the rendered image was checked above.
        crop.imageSize = *imageSize();
        crop.displayScale = displayScale();
        crop.cropRect = store_.activeCropRect();
        crop.isAspectRatioLocked = store_.isDevelopCropAspectRatioLocked();
        crop.aspectRatioLock = store_.developCropAspectRatioLock();
        cropEditor_->setGeometry(rect());
        cropEditor_->setInputs(crop);
        cropEditor_->show();
        update();
        return;
    }
    cropEditor_->hide();
    FullDefinitionZoomView::Inputs inputs;
    inputs.assetID = asset->id;
    inputs.image = image->image;
    inputs.imageSize = QSizeF(*imageSize());
    inputs.displayScale = displayScale();
    // Zooming out stops at the fit scale and zooming in at 1:1, the same range displayScale spans.
    inputs.minimumZoomScale = fitScale();
    inputs.maximumZoomScale = 1.0;
    // The stored region lets the zoom view return to what was last seen on this asset;
    // followStoredViewport compares against this same value.
    inputs.requestedViewport = store_.developViewport(asset->id);
    zoomView_->setGeometry(rect());
    zoomView_->setInputs(inputs);
    zoomView_->show();
    update();
}

void DevelopCanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The canvas itself paints only its card background; the child views draw the picture over it.
    Card::paint(painter, QRectF(rect()),
                CardLook{QColor::fromRgbF(0.11f, 0.12f, 0.14f), QColor::fromRgbF(1, 1, 1, 0.08f), canvasCornerRadius,
                         QColor::fromRgbF(0.05f, 0.06f, 0.08f)});
}

void DevelopCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    zoomView_->setGeometry(rect());
    cropEditor_->setGeometry(rect());
    error_->setGeometry(rect().adjusted(32, 32, -32, -32));
    // A resize changes the fit scale and thus the display scale, so content and render size are
    // recomputed.
    updateContent();
}

void DevelopCanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show publishes the zoom scale held back in updateDisplayScale and calls
    // renderUnlessShown on the session; later shows do nothing here.
    if (!shown_) {
        shown_ = true;
        updateDisplayScale();
        session_.renderUnlessShown();
    }
}

} // namespace tavrin

#include "moc_DevelopCanvasView.cpp"
