#pragma once

#include "import/PreviewCacheService.h"

#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavrin {

// The drawing of the zoom map: the thumbnail fitted into the map over a dark gradient, and,
// when asked to, the viewport as an orange-to-red rectangle. A drag that starts anywhere on the
// map moves the rectangle by the drag's distance; each new rectangle is reported, normalised to
// the image, and never leaves it. The map stores no viewport itself.
class RadarMapImage : public QWidget {
    Q_OBJECT
public:
    using ViewportDrag = std::function<void(const QRectF& normalizedRect)>;

    static constexpr double cornerRadius = 12;
    static constexpr double viewportCornerRadius = 6;
    static constexpr double viewportLineWidth = 2.5;
    static constexpr double minimumViewportSide = 2;

    explicit RadarMapImage(QWidget* parent = nullptr);

    void setThumbnail(const std::optional<DecodedImage>& thumbnail);
    // The asset's normalised viewport (fractions 0…1 of the image, origin top-left).
    void setViewport(const std::optional<QRectF>& normalizedRect);
    void setShowsViewport(bool shows);
    void setOnViewportDrag(ViewportDrag onViewportDrag) { onViewportDrag_ = std::move(onViewportDrag); }

    const std::optional<DecodedImage>& thumbnail() const { return thumbnail_; }
    bool isDragging() const { return dragStartViewport_.has_value(); }
    // Whether the rectangle is drawn and can be dragged: shown, with a viewport and a thumbnail.
    bool viewportIsActive() const;

    // The thumbnail fitted and centred in the map; the whole map when either has no size.
    static QRectF fittedImageRect(const QSizeF& mapSize, const QSizeF& thumbnailSize);
    // Where a normalised rectangle lies on the map.
    static QRectF mapRect(const QRectF& normalizedRect, const QRectF& fitted);
    // The rectangle after a drag of `translation` points from `start`: same size, kept inside the
    // image (a rectangle larger than the image stays at 0 on that axis).
    static QRectF draggedViewport(const QRectF& start, const QPointF& translation, const QRectF& fitted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragChanged(const QPointF& position);
    QRectF currentFittedRect() const;

    std::optional<DecodedImage> thumbnail_;
    std::optional<QRectF> viewport_;
    bool showsViewport_ = false;
    ViewportDrag onViewportDrag_;
    std::optional<QRectF> dragStartViewport_;
    QPointF dragOrigin_;
};

} // namespace tavrin
