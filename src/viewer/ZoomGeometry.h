#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace tavrin {

// The scrolled document of a zoom view: the image drawn at a scale, centred in a document at
// least as large as the view. All rectangles are in points, origin top-left, y downward.
struct ZoomGeometry {
    QSizeF imageSize;  // the image's size as its owner knows it (pixels)
    double scale = 1;  // points per image pixel
    QSizeF viewSize;   // the visible area

    // imageSize × scale.
    QSizeF contentSize() const;
    // (max(content width, view width), max(content height, view height)).
    QSizeF documentSize() const;
    // Where the image lies in the document: centred when smaller than the view.
    QRectF imageRect() const;
    // The largest scroll origin: (max(W − vw, 0), max(H − vh, 0)).
    QPointF maximumOrigin() const;
    QPointF clampedOrigin(const QPointF& origin) const;
    // The clamped origin that centres the middle of a normalised image rectangle in the view.
    // Only the rectangle's centre counts; its size never changes the scale.
    QPointF originCentring(const QRectF& normalizedRect) const;
    // The visible rectangle (document coordinates) as fractions 0…1 of the image, each of the
    // four numbers clamped on its own. None when the image has no size, the scale is not
    // positive, or the rectangle misses the image.
    std::optional<QRectF> normalizedVisibleRect(const QRectF& visibleRect) const;
    // The point of the image (as fractions, clamped to 0…1) under the view's centre when the
    // document is scrolled to `origin`.
    QPointF normalizedCentre(const QPointF& origin) const;
    // The clamped origin that puts a normalised image point at the view's centre.
    QPointF originCentringPoint(const QPointF& normalizedPoint) const;
};

} // namespace tavrin
