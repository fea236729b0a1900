#include "review/ReviewPreviewViewContent.h"

#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/ReviewPreviewLoader.h"

#include <QPainter>

namespace tavrin {

ReviewPreviewViewContent::ReviewPreviewViewContent(ReviewPreviewStore* reviewPreviewStore, ReviewStore* reviewStore,
                                                   PreviewImageSource& source, const LibraryAsset& asset,
                                                   const SchedulerFactory& schedulers, QWidget* parent)
    : QWidget(parent), reviewPreviewStore_(reviewPreviewStore), reviewStore_(reviewStore),
      loader_(new ReviewPreviewLoader(source, schedulers, this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(loader_, &ReviewPreviewLoader::imagesChanged, this, [this] {
        update();
        emit displayChanged();
    });
    if (reviewStore_) {
        connect(reviewStore_, &ReviewStore::selectedAssetIDChanged, this, [this] {
            if (reviewStore_) {
                loader_->setSelectedAssetID(reviewStore_->selectedAssetID());
            }
        });
    }
    if (reviewPreviewStore_) {
        connect(reviewPreviewStore_, &ReviewPreviewStore::previewCacheRefreshTokenChanged, this,
                [this] { loader_->refresh(); });
    }
    setAsset(asset);
}

ReviewPreviewViewContent::~ReviewPreviewViewContent() = default;

void ReviewPreviewViewContent::setAsset(const LibraryAsset& asset) {
    const bool changed = !loader_->asset() || loader_->asset()->id != asset.id;
    asset_ = asset;
    loader_->setAsset(asset, reviewStore_ ? reviewStore_->selectedAssetID() : std::optional<QUuid>(asset.id));
    if (changed) {
        update();
        emit displayChanged();
    }
}

QImage ReviewPreviewViewContent::displayedImage() const {
    if (loader_->fullDefinitionImage() && !loader_->fullDefinitionImage()->image.isNull()) {
        return loader_->fullDefinitionImage()->image;
    }
    if (loader_->previewImage()) {
        return loader_->previewImage()->image;
    }
    return {};
}

std::optional<QString> ReviewPreviewViewContent::loadError() const {
    return loader_->loadError();
}

void ReviewPreviewViewContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QImage image = displayedImage();
    if (!image.isNull()) {
        QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        return;
    }
    if (const std::optional<QString> error = loadError()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, *error);
    }
}

} // namespace tavrin
