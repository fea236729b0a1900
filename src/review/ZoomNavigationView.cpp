/*
 * Shows a titled card holding a map of the current asset's thumbnail with its visible viewport
 * rectangle. setContent updates the viewport on every call but reloads the thumbnail only when the
 * asset or the refresh token changes. A load shows the cached image at once, then the decoded one,
 * and drops any result that a later load has superseded. paintEvent draws the rounded card behind
 * the title and map.
 */
#include "review/ZoomNavigationView.h"

#include "core/Identifiers.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tavrin {

ZoomNavigationView::ZoomNavigationView(PreviewImageSource& source, QWidget* parent)
    : QWidget(parent), source_(source), title_(new QLabel(QStringLiteral("Zoom Map"), this)),
      map_(new RadarMapImage(this)) {
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textFont(TextStyle::headline));
    SharedColors::setForeground(title_, SharedColors::primaryText());
    map_->setFixedHeight(mapHeight);
    // A minimum width of 1 lets the map shrink with the card while its height stays fixed.
    map_->setMinimumWidth(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    layout->addWidget(title_, 0, Qt::AlignLeft);
    layout->addWidget(map_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ZoomNavigationView::setOnViewportDrag(RadarMapImage::ViewportDrag onViewportDrag) {
    map_->setOnViewportDrag(std::move(onViewportDrag));
}

void ZoomNavigationView::setContent(const QUuid& refreshToken, const LibraryAsset& asset,
                                    const std::optional<FullDefinitionViewport>& viewport, bool showsViewport) {
    asset_ = asset;
    map_->setViewport(viewport ? std::optional<QRectF>(viewport->normalizedVisibleRect) : std::nullopt);
    map_->setShowsViewport(showsViewport);
    // For asset A and token T the key is "A-T": a repeated call with the same pair skips the load,
    // while a new token reloads the same asset.
    const QString key = uuidText(asset.id) + QLatin1Char('-') + uuidText(refreshToken);
    if (key != loadKey_) {
        loadKey_ = key;
        loadThumbnail();
    }
}

void ZoomNavigationView::loadThumbnail() {
    // Taking a new ticket makes the callbacks of all earlier loads stale.
    const LatestRequest::Ticket ticket = loads_.next();
    // The cached thumbnail shows at once, before the decode finishes.
    map_->setThumbnail(source_.cachedImage(*asset_, ImageKind::thumbnail));
    // The QPointer lets the callback notice that the view was destroyed before the decode
    // finished.
    QPointer<ZoomNavigationView> self(this);
    source_.requestDecodedImage(*asset_, ImageKind::thumbnail, [self, ticket](WorkResult<DecodedImage> result) {
        if (!self || !self->loads_.isLatest(ticket)) {
            return; // another asset or refresh took over
        }
        // A failed decode clears the map's thumbnail.
        self->map_->setThumbnail(result.isSuccess() ? std::optional<DecodedImage>(result.value()) : std::nullopt);
    });
}

void ZoomNavigationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels and is not clipped at the
    // edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(SharedColors::controlBackground());
    painter.setPen(QPen(SharedColors::white(0.06), 1));
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
}

} // namespace tavrin

#include "moc_ZoomNavigationView.cpp"
