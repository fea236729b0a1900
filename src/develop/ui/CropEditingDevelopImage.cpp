/*
 * Shows the image with a crop overlay and turns mouse drags into crop rectangle changes. setInputs
 * stores the image, scale, crop and lock state and repaints. imageFrame and cropFrame derive view
 * geometry from those inputs, and every hit test and resize goes through CropResizeMath. A press
 * records the drag role, the starting frame and the press point. Each move recomputes the frame
 * from that start and reports a normalised rectangle through the handlers. inputs_ is never
 * changed by a drag, so the drawn crop moves only when the owner calls setInputs again.
 */
#include "develop/ui/CropEditingDevelopImage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace tavrin {

CropEditingDevelopImage::CropEditingDevelopImage(QWidget* parent) : QWidget(parent) {
    // Tracking moves without a button lets the cursor change over handles before any press.
    setMouseTracking(true);
    // Click focus is needed for keyPressEvent, so Return, Enter and Escape work only after the
    // widget has been clicked.
    setFocusPolicy(Qt::ClickFocus);
}

void CropEditingDevelopImage::setInputs(const Inputs& inputs) {
    inputs_ = inputs;
    update();
}

void CropEditingDevelopImage::setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

QRectF CropEditingDevelopImage::imageFrame() const {
    // For example, a 4000 by 3000 image at scale 0.2 in a 1000 by 700 widget is drawn as 800 by
    // 600 at (100, 50).
    if (inputs_.imageSize.width() > 0 && inputs_.imageSize.height() > 0) {
        const double w = inputs_.imageSize.width() * inputs_.displayScale;
        const double h = inputs_.imageSize.height() * inputs_.displayScale;
        return {(width() - w) / 2, (height() - h) / 2, w, h};
    }
    return QRectF(rect());
}

QRectF CropEditingDevelopImage::cropFrame() const { return CropResizeMath::cropFrame(inputs_.cropRect, imageFrame()); }

Qt::CursorShape CropEditingDevelopImage::cursorFor(std::optional<CropDragRole> role) {
    if (!role) {
        return Qt::ArrowCursor;
    }
    switch (*role) {
    case CropDragRole::move: return Qt::OpenHandCursor;
    case CropDragRole::top:
    case CropDragRole::bottom: return Qt::SizeVerCursor;
    case CropDragRole::left:
    case CropDragRole::right: return Qt::SizeHorCursor;
    // Corner roles fall through to the cross cursor.
    default: return Qt::CrossCursor;
    }
}

void CropEditingDevelopImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF F = imageFrame();
    if (!inputs_.image.isNull()) {
        painter.drawImage(F, inputs_.image);
    }
    // Without an image frame with area there is nothing to crop, so the shade, outline and handles
    // are skipped.
    if (F.width() <= 0 || F.height() <= 0) {
        return;
    }
    const QRectF f = cropFrame();
    QPainterPath shade;
    // Under odd-even filling the crop rectangle inside the image frame becomes a hole, so only the
    // area outside the crop is darkened.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(F);
    shade.addRect(f);
    painter.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.35f));

    // Held at least one point wide and tall about the crop centre, so a degenerate crop still
    // draws a visible outline.
    const QRectF line(f.center().x() - std::max(f.width(), 1.0) / 2, f.center().y() - std::max(f.height(), 1.0) / 2,
                      std::max(f.width(), 1.0), std::max(f.height(), 1.0));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35f), 2));
    // A dark copy one point lower is drawn first, so the white outline drawn next sits on a
    // shadow.
    painter.drawRoundedRect(line.translated(0, 1).adjusted(1, 1, -1, -1), 2, 2);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.95f), 2));
    painter.drawRoundedRect(line.adjusted(1, 1, -1, -1), 2, 2);

    // Eight handles: the four corners and the four edge midpoints, clockwise from the top left.
    const QPointF handles[] = {f.topLeft(),     QPointF(f.center().x(), f.top()),    f.topRight(),
                               QPointF(f.right(), f.center().y()), f.bottomRight(),
                               QPointF(f.center().x(), f.bottom()), f.bottomLeft(), QPointF(f.left(), f.center().y())};
    painter.setPen(Qt::NoPen);
    for (const QPointF& centre : handles) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
        // The shadow disc is half a point larger and one point lower than the white disc drawn
        // over it.
        painter.drawEllipse(centre + QPointF(0, 1), 5.5, 5.5);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 5, 5);
    }
}

void CropEditingDevelopImage::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const std::optional<CropDragRole> role = CropResizeMath::dragRole(p, cropFrame(), imageFrame());
    // A press that hits no role starts no drag.
    if (!role) {
        return;
    }
    // The start frame and start point are kept so every move is measured from the press and not
    // from the previous move.
    drag_ = DragState{*role, cropFrame(), p};
    setCursor(cursorFor(role));
}

void CropEditingDevelopImage::mouseMoveEvent(QMouseEvent* event) {
    // Resizing only while the left button is held; otherwise a move just updates the cursor for
    // what lies under it.
    if (drag_ && (event->buttons() & Qt::LeftButton)) {
        handleDrag(event->position());
        return;
    }
    setCursor(cursorFor(CropResizeMath::dragRole(event->position(), cropFrame(), imageFrame())));
}

void CropEditingDevelopImage::mouseReleaseEvent(QMouseEvent* event) {
    // Any button release ends the drag.
    drag_.reset();
    setCursor(cursorFor(CropResizeMath::dragRole(event->position(), cropFrame(), imageFrame())));
}

void CropEditingDevelopImage::handleDrag(const QPointF& p) {
    const QRectF F = imageFrame();
    const QPointF delta = p - drag_->startPoint;
    const std::optional<double> ratio = inputs_.aspectRatioLock;
    const CropDragRole role = drag_->role;
    QRectF frame;
    // Moves, unlocked crops and locks without a ratio all use the free resize, so a locked move
    // keeps its size and simply slides.
    if (role == CropDragRole::move || !inputs_.isAspectRatioLocked || !ratio) {
        frame = CropResizeMath::freeResizedFrame(role, drag_->startFrame, delta, F);
    } else if (role == CropDragRole::topLeft || role == CropDragRole::topRight || role == CropDragRole::bottomRight ||
               role == CropDragRole::bottomLeft) {
        // A corner drag may switch to the inverse ratio; that change is reported when it differs
        // from the lock by more than 0.0001.
        const CropResizeMath::LockedResult result = CropResizeMath::lockedFrame(role, drag_->startFrame, p, F, *ratio);
        frame = result.frame;
        if (std::abs(result.aspectRatio - *ratio) > 0.0001 && handlers_.onAspectRatioLockChange) {
            handlers_.onAspectRatioLockChange(result.aspectRatio);
        }
    } else {
        // Locked edge drags use the absolute pointer position, not the delta.
        frame = CropResizeMath::lockedEdgeFrame(role, drag_->startFrame, p, F, *ratio);
    }
    if (handlers_.onCropRectChange) {
        // The new rectangle is only reported; the drawn crop waits for new inputs from the owner.
        handlers_.onCropRectChange(CropResizeMath::normalizedCropRect(frame, F));
    }
}

void CropEditingDevelopImage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (handlers_.onCommit) {
            handlers_.onCommit();
        }
        return;
    case Qt::Key_Escape:
        if (handlers_.onCancel) {
            handlers_.onCancel();
        }
        return;
    // Other keys go to the base class so they can propagate.
    default: QWidget::keyPressEvent(event);
    }
}

void CropEditingDevelopImage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
}

void CropEditingDevelopImage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding drops any drag, so a later move cannot continue from a stale start frame.
    drag_.reset();
}

} // namespace tavrin

#include "moc_CropEditingDevelopImage.cpp"
