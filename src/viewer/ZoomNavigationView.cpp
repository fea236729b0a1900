/*
 * Builds the zoom map card, a headline title over a fixed-height radar map, and feeds the map the
 * shown asset's thumbnail, its viewport rectangle and whether to draw it. setContent is the one
 * entry point for each update. It asks the thumbnail loader again only when the asset or the
 * refresh token changes. thumbnailArrived hands a finished load to the map only while it still
 * belongs to the shown asset. Viewport drags pass straight through to the map's callback.
 */
#include "viewer/ZoomNavigationView.h"

#include "core/Identifiers.h"
#include "widgets/Card.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin {

ZoomNavigationView::ZoomNavigationView(PreviewImageSource& source, QWidget* parent)
    : QWidget(parent), thumbnails_(source), title_(new QLabel(QStringLiteral("Zoom Map"), this)),
      map_(new RadarMapImage(this)) {
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textFont(TextStyle::headline));
    SharedColors::setForeground(title_, SharedColors::primaryText());
    map_->setFixedHeight(mapHeight);
    // A minimum width of 1 lets the layout narrow the map as far as the card allows without ever
    // giving it zero width.
    map_->setMinimumWidth(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    layout->addWidget(title_, 0, Qt::AlignLeft);
    layout->addWidget(map_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&thumbnails_, &CachedImageLoader::imageChanged, this,
            [this](const QUuid& assetID) { thumbnailArrived(assetID); });
}

void ZoomNavigationView::setOnViewportDrag(RadarMapImage::ViewportDrag onViewportDrag) {
    map_->setOnViewportDrag(std::move(onViewportDrag));
}

void ZoomNavigationView::setContent(const QUuid& refreshToken, const LibraryAsset& asset,
                                    const std::optional<FullDefinitionViewport>& viewport, bool showsViewport) {
    asset_ = asset;
    map_->setViewport(viewport ? std::optional<QRectF>(viewport->normalizedVisibleRect) : std::nullopt);
    map_->setShowsViewport(showsViewport);
    // The key joins the asset id and the refresh token, so a new token reloads the same asset's
    // thumbnail. The viewport and its visibility are updated on every call.
    const QString key = uuidText(asset.id) + QLatin1Char('-') + uuidText(refreshToken);
    if (key != loadKey_) {
        loadKey_ = key;
        // Only the shown asset's slot stays: a completion for another one finds none.
        thumbnails_.retainOnly({asset.id});
        thumbnails_.request(asset, ImageKind::thumbnail, key);
        // The map gets whatever the loader holds right now, possibly nothing; a later completion
        // reaches it through thumbnailArrived.
        map_->setThumbnail(thumbnails_.image(asset.id, ImageKind::thumbnail));
    }
}

void ZoomNavigationView::thumbnailArrived(const QUuid& assetID) {
    if (asset_ && asset_->id == assetID) {
        map_->setThumbnail(thumbnails_.image(assetID, ImageKind::thumbnail));
    }
}

void ZoomNavigationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Card::paint(painter, QRectF(rect()), CardLook::standard(cornerRadius));
}

} // namespace tavrin

#include "moc_ZoomNavigationView.cpp"
