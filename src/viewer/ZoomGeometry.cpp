/*
 * Computes the scrolled document of a zoom view from the image size, the scale and the view size.
 * Content size gives the document size, which places the image rect. That rect bounds the scroll
 * origin and converts between document points and fractions of the image. Nothing is cached: every
 * function derives its result afresh from the three fields.
 */
#include "viewer/ZoomGeometry.h"

#include <algorithm>

namespace tavrin {

namespace {

// Keeps each fraction within 0…1 when a visible edge or a centre lies past the image's bounds.
double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

} // namespace

QSizeF ZoomGeometry::contentSize() const { return QSizeF(imageSize.width() * scale, imageSize.height() * scale); }

QSizeF ZoomGeometry::documentSize() const {
    const QSizeF content = contentSize();
    return QSizeF(std::max(content.width(), viewSize.width()), std::max(content.height(), viewSize.height()));
}

QRectF ZoomGeometry::imageRect() const {
    const QSizeF content = contentSize();
    const QSizeF document = documentSize();
    // Example: a 400×300 content in an 800×600 view gives an 800×600 document, so the image sits
    // at (200, 150).
    return QRectF((document.width() - content.width()) / 2, (document.height() - content.height()) / 2,
                  content.width(), content.height());
}

QPointF ZoomGeometry::maximumOrigin() const {
    const QSizeF document = documentSize();
    return QPointF(std::max(document.width() - viewSize.width(), 0.0),
                   std::max(document.height() - viewSize.height(), 0.0));
}

QPointF ZoomGeometry::clampedOrigin(const QPointF& origin) const {
    const QPointF maximum = maximumOrigin();
    // The lower bound of 0 is applied first, then the maximum, so when content is no larger than
    // the view the maximum is 0 and every origin becomes 0.
    return QPointF(std::min(maximum.x(), std::max(origin.x(), 0.0)), std::min(maximum.y(), std::max(origin.y(), 0.0)));
}

QPointF ZoomGeometry::originCentring(const QRectF& normalizedRect) const {
    return originCentringPoint(normalizedRect.normalized().center());
}

QPointF ZoomGeometry::originCentringPoint(const QPointF& normalizedPoint) const {
    const QRectF image = imageRect();
    return clampedOrigin(QPointF(image.x() + image.width() * normalizedPoint.x() - viewSize.width() / 2,
                                 image.y() + image.height() * normalizedPoint.y() - viewSize.height() / 2));
}

std::optional<QRectF> ZoomGeometry::normalizedVisibleRect(const QRectF& visibleRect) const {
    // The negated comparisons also reject NaN sizes or scale.
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0) || !(scale > 0)) {
        return std::nullopt;
    }
    const QRectF image = imageRect();
    const QRectF visible = visibleRect.normalized().intersected(image);
    if (visible.isEmpty() || visible.width() <= 0 || visible.height() <= 0) {
        return std::nullopt;
    }
    // Example: with the image rect at (0, 0, 1000, 500), the visible rect (250, 100, 500, 200)
    // gives (0.25, 0.2, 0.5, 0.4).
    return QRectF(clamp01((visible.left() - image.left()) / image.width()),
                  clamp01((visible.top() - image.top()) / image.height()), clamp01(visible.width() / image.width()),
                  clamp01(visible.height() / image.height()));
}

QPointF ZoomGeometry::normalizedCentre(const QPointF& origin) const {
    const QRectF image = imageRect();
    // With no image size or scale yet, the image's middle is reported.
    if (!(image.width() > 0) || !(image.height() > 0)) {
        return QPointF(0.5, 0.5);
    }
    return QPointF(clamp01((origin.x() + viewSize.width() / 2 - image.left()) / image.width()),
                   clamp01((origin.y() + viewSize.height() / 2 - image.top()) / image.height()));
}

} // namespace tavrin
