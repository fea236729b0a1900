/*
 * Pure scale and viewport arithmetic for the develop canvas. fitScale gives the lower bound of the
 * zoom, displayScale blends linearly from it to 1:1 by a zoom ratio, and zoomRatioForScale inverts
 * that blend for pinch gestures. normalisedViewport maps a visible rectangle of the view back to
 * fractions of the image.
 */
#include "develop/ui/DevelopCanvasGeometry.h"

#include <algorithm>

namespace tavrin::DevelopCanvasGeometry {

double fitScale(const std::optional<QSize>& imageSize, const QSizeF& container) {
    if (!imageSize) {
        return 1.0;
    }
    if (imageSize->width() < 1 || imageSize->height() < 1 || container.width() <= 0 || container.height() <= 0) {
        return 0.25;
    }
    // The smaller of the two ratios fits both sides: a 4000 × 3000 image in an 800 × 800 container
    // gives min(0.2, 0.267) = 0.2.
    const double m = std::min(container.width() / imageSize->width(), container.height() / imageSize->height());
    if (m > 1) {
        return 1.0;
    }
    // Very large images are never shown smaller than a tenth of their size, even if they then
    // overflow the container.
    if (m <= 0.1) {
        return 0.1;
    }
    return m;
}

double displayScale(const std::optional<QSize>& imageSize, const QSizeF& container, double zoomRatio) {
    if (!imageSize) {
        return 1.0;
    }
    const double fit = fitScale(imageSize, container);
    const double r = std::clamp(zoomRatio, 0.0, 1.0);
    // Linear blend: with fit 0.2 and ratio 0.5 the scale is 0.2 + 0.8 × 0.5 = 0.6.
    return fit + (1 - fit) * r;
}

double zoomRatioForScale(double scale, double fit) {
    // When the image already fits at 1:1 there is no zoom range, and dividing by 1 − fit would be
    // by zero or a negative number.
    if (fit >= 1) {
        return 0;
    }
    const double bounded = std::clamp(scale, fit, 1.0);
    // Inverse of displayScale: scale 0.6 with fit 0.2 gives (0.6 − 0.2) / 0.8 = 0.5; scales
    // outside fit…1 are first pulled into it.
    return std::clamp((bounded - fit) / (1 - fit), 0.0, 1.0);
}

double wheelZoomRatio(double ratio, double delta) {
    if (delta == 0) {
        return ratio;
    }
    return std::clamp(ratio + (delta > 0 ? 0.03 : -0.03), 0.0, 1.0);
}

std::optional<QRectF> normalisedViewport(const QRectF& visible, const QSizeF& viewSize, const QSize& imageSize,
                                         double scale) {
    if (imageSize.width() < 1 || imageSize.height() < 1 || scale <= 0) {
        return std::nullopt;
    }
    const double dw = imageSize.width() * scale;
    const double dh = imageSize.height() * scale;
    // An image smaller than the view is drawn centred, so the content area is the larger of the
    // two and the image's offsets are half the slack on each axis.
    const double contentWidth = std::max(viewSize.width(), dw);
    const double contentHeight = std::max(viewSize.height(), dh);
    const QRectF image((contentWidth - dw) / 2, (contentHeight - dh) / 2, dw, dh);
    const QRectF shown = visible.intersected(image);
    if (shown.isEmpty() || shown.width() <= 0 || shown.height() <= 0) {
        return std::nullopt;
    }
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // Each value is a fraction of the drawn image; clamping absorbs rounding just outside 0…1.
    return QRectF(unit((shown.left() - image.left()) / image.width()), unit((shown.top() - image.top()) / image.height()),
                  unit(shown.width() / image.width()), unit(shown.height() / image.height()));
}

} // namespace tavrin::DevelopCanvasGeometry
