/*
 * Crop editor geometry as pure functions in view points. It converts between normalised crop
 * rectangles and frames inside the image frame. It hit-tests a press into a drag role, and it
 * computes the frame each kind of drag produces. Free drags shift the named edges by the pointer
 * delta. Locked edge drags resize about the centre, and locked corner drags resize about the
 * opposite corner. normalizedCropRect clamps a frame to the image frame and minimum size before it
 * is turned back into a normalised rectangle.
 */
#include "develop/ui/CropResizeMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavrin::CropResizeMath {

namespace {

// A point on the right or bottom edge counts as outside, so neighbouring areas that share an edge
// never both claim it.
bool containsHalfOpen(const QRectF& r, const QPointF& p) {
    return r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
}

// Any role that is not a corner yields the bottom-left corner.
QPointF cornerOf(CropDragRole role, const QRectF& f) {
    switch (role) {
    case CropDragRole::topLeft: return f.topLeft();
    case CropDragRole::topRight: return f.topRight();
    case CropDragRole::bottomRight: return f.bottomRight();
    default: return f.bottomLeft();
    }
}

} // namespace

QSizeF minimumSize(const QRectF& imageFrame) {
    // For example, a 1000 by 600 image frame gives 80 by 48; a 400 by 300 one gives 48 by 48.
    return {std::max(imageFrame.width() * 0.08, 48.0), std::max(imageFrame.height() * 0.08, 48.0)};
}

QRectF cropFrame(const DevelopCropRect& rect, const QRectF& imageFrame) {
    // An image frame without area yields an empty rectangle.
    if (imageFrame.width() <= 0 || imageFrame.height() <= 0) {
        return {};
    }
    const DevelopCropRect c = rect.clamped();
    return {imageFrame.left() + imageFrame.width() * c.x, imageFrame.top() + imageFrame.height() * c.y,
            imageFrame.width() * c.width, imageFrame.height() * c.height};
}

std::optional<CropDragRole> dragRole(const QPointF& p, const QRectF& f, const QRectF& imageFrame) {
    if (!containsHalfOpen(imageFrame, p)) {
        return std::nullopt;
    }
    // Corners are tested first, so a press near a corner wins over an edge band and over a move.
    const std::pair<CropDragRole, QPointF> corners[] = {{CropDragRole::topLeft, f.topLeft()},
                                                        {CropDragRole::topRight, f.topRight()},
                                                        {CropDragRole::bottomRight, f.bottomRight()},
                                                        {CropDragRole::bottomLeft, f.bottomLeft()}};
    for (const auto& [role, corner] : corners) {
        // Each square is centred on the corner and reaches 12 points outside the crop frame.
        if (containsHalfOpen(QRectF(corner.x() - 12, corner.y() - 12, 24, 24), p)) {
            return role;
        }
    }
    // Each band is shortened by 12 points at both ends, so it never overlaps a corner square; a
    // crop under 24 points on an axis leaves no band on that axis.
    const double bandWidth = std::max(f.width() - 24, 0.0);
    const double bandHeight = std::max(f.height() - 24, 0.0);
    const std::pair<CropDragRole, QRectF> edges[] = {
        {CropDragRole::top, QRectF(f.left() + 12, f.top() - 10, bandWidth, 20)},
        {CropDragRole::bottom, QRectF(f.left() + 12, f.bottom() - 10, bandWidth, 20)},
        {CropDragRole::left, QRectF(f.left() - 10, f.top() + 12, 20, bandHeight)},
        {CropDragRole::right, QRectF(f.right() - 10, f.top() + 12, 20, bandHeight)}};
    for (const auto& [role, band] : edges) {
        if (containsHalfOpen(band, p)) {
            return role;
        }
    }
    // Inside the crop but away from every handle is a move; inside the image but outside the crop
    // is no role.
    if (containsHalfOpen(f, p)) {
        return CropDragRole::move;
    }
    return std::nullopt;
}

QRectF clampedFrame(const QRectF& g, const QRectF& F) {
    const QSizeF minimum = minimumSize(F);
    // The size is raised to the minimum and capped at the image frame; a size is never reduced
    // except to fit the frame.
    const double w = std::min(F.width(), std::max(g.width(), minimum.width()));
    const double h = std::min(F.height(), std::max(g.height(), minimum.height()));
    // The origin is pushed right of F's left edge, then pulled back so the right edge fits. For
    // example, with F from 0 to 1000, a left of 950 and a width of 200 gives x = min(800, 950) =
    // 800.
    const double x = std::min(std::max(F.right() - w, F.left()), std::max(g.left(), F.left()));
    const double y = std::min(std::max(F.bottom() - h, F.top()), std::max(g.top(), F.top()));
    return {x, y, w, h};
}

QRectF freeResizedFrame(CropDragRole role, const QRectF& f, const QPointF& delta, const QRectF& F) {
    if (role == CropDragRole::move) {
        // A move keeps the size; clampedFrame slides the frame back inside.
        return clampedFrame(f.translated(delta), F);
    }
    const QSizeF minimum = minimumSize(F);
    double minX = f.left();
    double maxX = f.right();
    double minY = f.top();
    double maxY = f.bottom();
    if (role == CropDragRole::topLeft || role == CropDragRole::left || role == CropDragRole::bottomLeft) {
        // The left edge follows the delta but stops at F's left and at least the minimum width
        // before the fixed right edge. For example, with f from 100 to 400, a minimum of 48 and
        // delta.x of +300, it gives min(352, 400) = 352.
        minX = std::min(f.right() - minimum.width(), std::max(F.left(), f.left() + delta.x()));
    }
    if (role == CropDragRole::topRight || role == CropDragRole::right || role == CropDragRole::bottomRight) {
        maxX = std::max(f.left() + minimum.width(), std::min(F.right(), f.right() + delta.x()));
    }
    if (role == CropDragRole::topLeft || role == CropDragRole::top || role == CropDragRole::topRight) {
        minY = std::min(f.bottom() - minimum.height(), std::max(F.top(), f.top() + delta.y()));
    }
    if (role == CropDragRole::bottomLeft || role == CropDragRole::bottom || role == CropDragRole::bottomRight) {
        maxY = std::max(f.top() + minimum.height(), std::min(F.bottom(), f.bottom() + delta.y()));
    }
    // Edges the role does not name keep their start values.
    return {minX, minY, maxX - minX, maxY - minY};
}

QRectF lockedEdgeFrame(CropDragRole role, const QRectF& f, const QPointF& p, const QRectF& F, double ratio) {
    const QSizeF minimum = minimumSize(F);
    // A floor on the ratio keeps the divisions below away from zero.
    const double r = std::max(ratio, 0.0001);
    const QPointF c = f.center();
    // These are the largest half sizes that keep the fixed centre inside F.
    const double maxHalfW = std::min(c.x() - F.left(), F.right() - c.x());
    const double maxHalfH = std::min(c.y() - F.top(), F.bottom() - c.y());
    // This is the smallest half width that meets both the minimum width and, through the ratio,
    // the minimum height.
    const double minHalfW = std::max(minimum.width() / 2, r * minimum.height() / 2);
    const bool vertical = role == CropDragRole::top || role == CropDragRole::bottom;
    // For a top or bottom edge, the pointer's vertical distance from the centre is turned into a
    // half width through the ratio; for left or right it is used directly.
    const double want = vertical ? r * std::max(std::abs(p.y() - c.y()), minimum.height() / 2)
                                 : std::max(std::abs(p.x() - c.x()), minimum.width() / 2);
    // The wish is capped by the room on both axes, then raised to the minimum, which wins if the
    // two conflict. For example, with r = 1.5, centre (500, 300), F of 1000 by 600 and pointer x =
    // 800, want = 300 and the caps are 450 and 500, so the frame is 200..800 by 100..500.
    const double halfW = std::max(minHalfW, std::min({r * maxHalfH, maxHalfW, want}));
    const double halfH = halfW / r;
    return {c.x() - halfW, c.y() - halfH, 2 * halfW, 2 * halfH};
}

LockedResult lockedFrame(CropDragRole role, const QRectF& f, const QPointF& p, const QRectF& F, double ratio) {
    const double r = std::max(ratio, 0.0001);
    QPointF anchor;
    switch (role) {
    // The corner opposite the dragged one stays fixed.
    case CropDragRole::topLeft: anchor = f.bottomRight(); break;
    case CropDragRole::topRight: anchor = f.bottomLeft(); break;
    case CropDragRole::bottomRight: anchor = f.topLeft(); break;
    default: anchor = f.topRight(); break;
    }
    const double dx = std::abs(p.x() - anchor.x());
    const double dy = std::abs(p.y() - anchor.y());
    const QSizeF minimum = minimumSize(F);
    std::vector<LockedResult> candidates;
    // Two candidates, at the ratio and at its inverse, let a corner drag turn a landscape crop
    // into a portrait one and back.
    for (const double k : {r, 1 / r}) {
        // The side is taken from the pointer relative to the anchor, so dragging past the anchor
        // flips the frame to the other side.
        const bool right = anchor.x() <= p.x();
        const bool down = anchor.y() <= p.y();
        const double availW = right ? F.right() - anchor.x() : anchor.x() - F.left();
        const double availH = down ? F.bottom() - anchor.y() : anchor.y() - F.top();
        // With no room on the pointer's side of the anchor, this candidate is skipped.
        if (availW <= 0 || availH <= 0) {
            continue;
        }
        // The width is the larger of the pointer's span and the minimum, capped by the room at
        // this ratio. For example, with k = 1.5, anchor (100, 100), pointer (400, 250) and F of
        // 1000 by 600, it is max(300, 225, 80, 72) = 300, capped by 750 and 900, so h = 200.
        const double w = std::min(std::min(k * availH, availW),
                                  std::max(std::max(dx, k * dy), std::max(minimum.width(), k * minimum.height())));
        const double h = w / k;
        const double x = right ? anchor.x() : anchor.x() - w;
        const double y = down ? anchor.y() : anchor.y() - h;
        candidates.push_back({QRectF(x, y, w, h), k});
    }
    if (candidates.empty()) {
        // Without room on either axis, the start frame is kept at the locked ratio.
        return {f, r};
    }
    if (candidates.size() == 1) {
        return candidates.front();
    }
    // This is the shape the pointer spans; a flat span with no height counts as infinitely wide.
    const double q = dy > 0.0001 ? dx / dy : std::numeric_limits<double>::max();
    const double qBounded = std::max(q, 0.0001);
    // The log makes the distance symmetric, so 2:1 and 1:2 are equally far from a square. For
    // example, with q = 2 and r = 1.5, |log 0.75| ≈ 0.29 beats |log(1/3)| ≈ 1.10, so the ratio r
    // is kept.
    auto distance = [&](const LockedResult& c) { return std::abs(std::log(std::max(c.aspectRatio, 0.0001) / qBounded)); };
    const double d0 = distance(candidates[0]);
    const double d1 = distance(candidates[1]);
    // Near-ties, as when r is 1 and both candidates match, go to the candidate whose dragged
    // corner lies closer to the pointer; an exact tie keeps ratio r.
    if (std::abs(d0 - d1) > 0.0001) {
        return d0 < d1 ? candidates[0] : candidates[1];
    }
    auto squared = [&](const LockedResult& c) {
        const QPointF corner = cornerOf(role, c.frame) - p;
        return corner.x() * corner.x() + corner.y() * corner.y();
    };
    return squared(candidates[1]) < squared(candidates[0]) ? candidates[1] : candidates[0];
}

DevelopCropRect normalizedCropRect(const QRectF& frame, const QRectF& F) {
    if (F.width() <= 0 || F.height() <= 0) {
        // An image frame without area cannot be normalised, so the whole image is returned.
        return DevelopCropRect::full();
    }
    // For example, with F = (100, 50, 800, 600), the frame (300, 200, 400, 300) becomes (0.25,
    // 0.25, 0.5, 0.5).
    const QRectF c = clampedFrame(frame, F);
    return DevelopCropRect{(c.left() - F.left()) / F.width(), (c.top() - F.top()) / F.height(), c.width() / F.width(),
                           c.height() / F.height()}
        .clamped();
}

} // namespace tavrin::CropResizeMath
