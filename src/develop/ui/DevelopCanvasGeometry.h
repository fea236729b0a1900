#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <optional>

namespace tavrin {

// The canvas's scale and viewport arithmetic, kept apart from the widget so that it can be
// checked without one. Sizes are in points; image sizes in pixels.
namespace DevelopCanvasGeometry {

// The scale at which the whole image fits: 1 without an image (an empty size) or when the image
// is smaller than the container, 0.25 for a container without area, never below 0.1.
double fitScale(const std::optional<QSize>& imageSize, const QSizeF& container);
// fit + (1 − fit) × ratio, the ratio clamped to 0…1; 1 without an image.
double displayScale(const std::optional<QSize>& imageSize, const QSizeF& container, double zoomRatio);
// The zoom ratio a pinch to `scale` asks for; 0 when the image already fits at 1:1.
double zoomRatioForScale(double scale, double fit);
// One Alt+wheel step: ±0.03 by the sign of the delta, clamped to 0…1; a zero delta keeps it.
double wheelZoomRatio(double ratio, double delta);
// The visible part of the image, normalised to 0…1, for a visible rectangle of a view that
// draws the image centred at `scale`; none when nothing of the image is visible.
std::optional<QRectF> normalisedViewport(const QRectF& visible, const QSizeF& viewSize, const QSize& imageSize,
                                         double scale);

} // namespace DevelopCanvasGeometry

} // namespace tavrin
