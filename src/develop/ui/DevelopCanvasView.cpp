#include "develop/ui/DevelopCanvasView.h"

#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/CropEditingDevelopImage.h"
#include "develop/ui/DevelopCanvasGeometry.h"
#include "develop/ui/DevelopImageFade.h"
#include "viewer/FullDefinitionZoomView.h"
#include "widgets/Card.h"

#include <QPainter>

namespace tavrin {

namespace {
constexpr double canvasCornerRadius = 24;
}

DevelopCanvasView::DevelopCanvasView(DevelopStore& store, DevelopRenderSession& session, QWidget* parent)
    : QWidget(parent), store_(store), session_(session),
      zoomView_(new FullDefinitionZoomView(this)), cropEditor_(new CropEditingDevelopImage(this)),
      fade_(new DevelopImageFade(this)) {
    zoomView_->hide();
    cropEditor_->hide();
    CropEditingDevelopImage::Handlers handlers;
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
    callbacks.onViewportChange = [this](const QRectF& visible, const QSizeF& view) { recordViewport(visible, view); };
    callbacks.onZoomScaleChange = [this](double scale) { applyZoomScale(scale); };
    callbacks.onWheelZoom = [this](double delta) { applyWheelZoom(delta); };
    zoomView_->setCallbacks(std::move(callbacks));

    connect(&session_, &DevelopRenderSession::renderedImageChanged, this, &DevelopCanvasView::showRenderedImage);
    connect(&session_, &DevelopRenderSession::assetChanged, this, &DevelopCanvasView::updateContent);
    connect(&store_, &DevelopStore::developZoomRatioChanged, this, &DevelopCanvasView::updateContent);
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
    return QSize(image->width, image->height);
}

double DevelopCanvasView::fitScale() const { return DevelopCanvasGeometry::fitScale(imageSize(), QSizeF(size())); }

double DevelopCanvasView::displayScale() const {
    return DevelopCanvasGeometry::displayScale(imageSize(), QSizeF(size()), store_.developZoomRatio());
}

void DevelopCanvasView::recordViewport(const QRectF& visibleRect, const QSizeF& viewSize) {
    const std::optional<QSize> image = imageSize();
    const auto& asset = session_.asset();
    if (!image || !asset) {
        return;
    }
    const std::optional<QRectF> rect =
        DevelopCanvasGeometry::normalisedViewport(visibleRect, viewSize, *image, displayScale());
    if (rect) {
        store_.storeDevelopViewport(FullDefinitionViewport{asset->id, *rect});
    }
}

void DevelopCanvasView::applyZoomScale(double scale) {
    store_.setDevelopZoomRatio(DevelopCanvasGeometry::zoomRatioForScale(scale, fitScale()));
}

void DevelopCanvasView::applyWheelZoom(double delta) {
    if (delta == 0) {
        return;
    }
    store_.setDevelopZoomRatio(DevelopCanvasGeometry::wheelZoomRatio(store_.developZoomRatio(), delta));
}

void DevelopCanvasView::updateDisplayScale() {
    if (!shown_) {
        return;
    }
    const double scale = displayScale();
    if (scale != publishedScale_) {
        publishedScale_ = scale;
        store_.setDevelopZoomScale(scale);
    }
}

void DevelopCanvasView::showRenderedImage() {
    // A new render of the photo on screen eases in over the previous one; a new photo, the crop
    // editor or no image at all change at once.
    const auto& asset = session_.asset();
    const bool eases = isVisible() && zoomView_->isVisible() && session_.renderedImage() && asset &&
                       zoomView_->inputs().assetID == asset->id && !store_.isEditingDevelopCrop();
    const QPixmap previous = eases ? grab() : QPixmap();
    updateContent();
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
    updateDisplayScale();
    const auto& image = session_.renderedImage();
    const auto& asset = session_.asset();
    if (!image || !asset) {
        zoomView_->hide();
        cropEditor_->hide();
        update();
        return;
    }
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
        crop.imageSize = QSize(image->width, image->height);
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
    inputs.imageSize = QSizeF(image->width, image->height);
    inputs.displayScale = displayScale();
    inputs.minimumZoomScale = fitScale();
    inputs.maximumZoomScale = 1.0;
    inputs.requestedViewport = store_.developViewport(asset->id);
    zoomView_->setGeometry(rect());
    zoomView_->setInputs(inputs);
    zoomView_->show();
    update();
}

void DevelopCanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Card::paint(painter, QRectF(rect()),
                CardLook{QColor::fromRgbF(0.11f, 0.12f, 0.14f), QColor::fromRgbF(1, 1, 1, 0.08f), canvasCornerRadius,
                         QColor::fromRgbF(0.05f, 0.06f, 0.08f)});
}

void DevelopCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    zoomView_->setGeometry(rect());
    cropEditor_->setGeometry(rect());
    updateContent();
}

void DevelopCanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        updateDisplayScale();
        session_.renderUnlessShown();
    }
}

} // namespace tavrin

#include "moc_DevelopCanvasView.cpp"
