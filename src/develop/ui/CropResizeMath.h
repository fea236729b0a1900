#pragma once

#include "core/DevelopAdjustments.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace tavrin {

// What a drag in the crop editor moves: the whole frame, a corner or an edge.
enum class CropDragRole { move, topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

// The crop editor's geometry as pure functions, in view points. F is the image frame (the image
// as drawn), f the crop frame inside it.
namespace CropResizeMath {

struct LockedResult {
    QRectF frame;
    double aspectRatio = 1;
};

// At least 8 % of the image frame and 48 points on each axis.
QSizeF minimumSize(const QRectF& imageFrame);
// The crop frame of a normalised rectangle (normalised first); a zero rectangle without area.
QRectF cropFrame(const DevelopCropRect& rect, const QRectF& imageFrame);
// The role a press at `point` takes: none outside the image frame; corner squares of 24 points,
// then edge bands of 20 points that leave 12 points free at each end, then the inside. Ranges
// are half-open.
std::optional<CropDragRole> dragRole(const QPointF& point, const QRectF& cropFrame, const QRectF& imageFrame);
// Moved back inside the image frame (never shrunk), at least the minimum size.
QRectF clampedFrame(const QRectF& frame, const QRectF& imageFrame);
// A free drag: the named edges follow the pointer inside the image frame, held at the minimum
// size from the opposite edge.
QRectF freeResizedFrame(CropDragRole role, const QRectF& startFrame, const QPointF& delta, const QRectF& imageFrame);
// A locked edge drag: grows and shrinks about the centre, keeps the ratio, stops at the frame.
QRectF lockedEdgeFrame(CropDragRole role, const QRectF& startFrame, const QPointF& pointer, const QRectF& imageFrame,
                       double ratio);
// A locked corner drag about the opposite corner, at the ratio or its inverse, whichever is
// nearer to the shape the pointer spans.
LockedResult lockedFrame(CropDragRole role, const QRectF& startFrame, const QPointF& pointer,
                         const QRectF& imageFrame, double ratio);
// The frame as a normalised crop rectangle; the full frame when the image frame has no area.
DevelopCropRect normalizedCropRect(const QRectF& frame, const QRectF& imageFrame);

} // namespace CropResizeMath

} // namespace tavrin
