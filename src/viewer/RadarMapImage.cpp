/*
 * Paints a small map of the whole image: the thumbnail fitted and centred over a dark gradient
 * inside a rounded clip, with the current viewport drawn as a framed rectangle, or a placeholder
 * when there is no thumbnail. The viewport arrives in fractions of the image, and mapRect places
 * it over the fitted thumbnail rectangle. Dragging with the left button moves it: the press
 * records the mouse origin, each move calls dragChanged, which reports a shifted, clamped copy of
 * the drag's starting rectangle through the callback, and the release ends the drag. The widget
 * never moves its own viewport; it only reports.
 */
#include "viewer/RadarMapImage.h"

#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavrin {

namespace {

constexpr int radarPlaceholderSymbolSize = 18;
constexpr int placeholderSpacing = 8;

} // namespace

RadarMapImage::RadarMapImage(QWidget* parent) : QWidget(parent) {
    // Not opaque: the corners outside the rounded clip stay unpainted, so the parent shows through
    // there.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
}

void RadarMapImage::setThumbnail(const std::optional<DecodedImage>& thumbnail) {
    thumbnail_ = thumbnail;
    update();
}

void RadarMapImage::setViewport(const std::optional<QRectF>& normalizedRect) {
    viewport_ = normalizedRect;
    update();
}

void RadarMapImage::setShowsViewport(bool shows) {
    showsViewport_ = shows;
    if (!shows) {
        // Hiding the viewport also ends any drag in progress.
        dragStartViewport_.reset();
    }
    update();
}

bool RadarMapImage::viewportIsActive() const {
    // A drag needs all three: the frame shown, a rectangle to show and a thumbnail to place it on.
    return showsViewport_ && viewport_.has_value() && thumbnail_.has_value();
}

QRectF RadarMapImage::fittedImageRect(const QSizeF& mapSize, const QSizeF& thumbnailSize) {
    const double mw = mapSize.width();
    const double mh = mapSize.height();
    const double iw = thumbnailSize.width();
    const double ih = thumbnailSize.height();
    if (iw > 0 && ih > 0 && mw > 0 && mh > 0) {
        // Aspect fit: the smaller ratio fills one side and centres along the other. A 200×100 map
        // with a 400×400 thumbnail gives s = 0.25 and the rectangle (50, 0, 100, 100).
        const double s = std::min(mw / iw, mh / ih);
        return QRectF((mw - iw * s) / 2, (mh - ih * s) / 2, iw * s, ih * s);
    }
    // With an empty map or thumbnail the whole widget is used.
    return QRectF(0, 0, mw, mh);
}

QRectF RadarMapImage::mapRect(const QRectF& n, const QRectF& f) {
    return QRectF(f.left() + n.left() * f.width(), f.top() + n.top() * f.height(), n.width() * f.width(),
                  n.height() * f.height());
}

QRectF RadarMapImage::draggedViewport(const QRectF& start, const QPointF& translation, const QRectF& fitted) {
    // The negated comparisons also catch NaN sizes, returning the start rectangle unmoved.
    if (!(fitted.width() > 0) || !(fitted.height() > 0)) {
        return start;
    }
    // Converts the mouse travel from widget pixels to fractions of the image.
    const double dx = translation.x() / fitted.width();
    const double dy = translation.y() / fitted.height();
    // Keeps the left edge within [0, 1 − width]: start left 0.7, width 0.25 and dx 0.2 give 0.9,
    // clamped to 0.75. A rectangle wider than the image pins at 0.
    const double x = std::min(std::max(1.0 - start.width(), 0.0), std::max(start.left() + dx, 0.0));
    const double y = std::min(std::max(1.0 - start.height(), 0.0), std::max(start.top() + dy, 0.0));
    return QRectF(x, y, start.width(), start.height());
}

QRectF RadarMapImage::currentFittedRect() const {
    const QSizeF thumbnailSize = thumbnail_ ? QSizeF(double(thumbnail_->pixelWidth), double(thumbnail_->pixelHeight))
                                            : QSizeF(0, 0);
    return fittedImageRect(QSizeF(size()), thumbnailSize);
}

void RadarMapImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF bounds(rect());
    QPainterPath clip;
    clip.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.setClipPath(clip);

    QLinearGradient ground(bounds.topLeft(), bounds.bottomRight());
    ground.setColorAt(0, QColor::fromRgbF(0.12f, 0.13f, 0.15f));
    ground.setColorAt(1, QColor::fromRgbF(0.06f, 0.07f, 0.09f));
    painter.fillPath(clip, ground);

    if (!thumbnail_) {
        // The placeholder: the photo symbol over "Radar preview unavailable".
        const QFont font = textFont(TextStyle::caption);
        const QFontMetrics metrics(font);
        // The symbol and the caption line are centred vertically as one block.
        const double blockHeight = radarPlaceholderSymbolSize + placeholderSpacing + metrics.height();
        const double top = bounds.center().y() - blockHeight / 2;
        const QPixmap symbol = Icons::pixmap(Icon::photo, radarPlaceholderSymbolSize, SharedColors::secondaryText(),
                                             devicePixelRatioF());
        painter.drawPixmap(QPointF(bounds.center().x() - radarPlaceholderSymbolSize / 2.0, top), symbol);
        painter.setFont(font);
        painter.setPen(SharedColors::secondaryText());
        painter.drawText(QRectF(bounds.left(), top + radarPlaceholderSymbolSize + placeholderSpacing, bounds.width(),
                                metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         QStringLiteral("Radar preview unavailable"));
        return;
    }

    const QRectF fitted = currentFittedRect();
    painter.drawImage(fitted, thumbnail_->image);
    if (!viewportIsActive()) {
        return;
    }
    const QRectF v = mapRect(*viewport_, fitted);
    // Sides smaller than minimumViewportSide are grown about the rectangle's centre, so a deep
    // zoom still shows a visible frame.
    const QSizeF shown(std::max(v.width(), minimumViewportSide), std::max(v.height(), minimumViewportSide));
    const QRectF frame(v.center().x() - shown.width() / 2, v.center().y() - shown.height() / 2, shown.width(),
                       shown.height());

    // A soft red glow, the translucent fill, then the orange-to-red outline.
    QColor glow = SharedColors::red();
    glow.setAlphaF(0.28f / 2);
    painter.setBrush(Qt::NoBrush);
    // The glow pen is 3 wider than the outline, so 1.5 of it shows on each side of the outline.
    painter.setPen(QPen(glow, viewportLineWidth + 3));
    painter.drawRoundedRect(frame, viewportCornerRadius, viewportCornerRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SharedColors::withOpacity(SharedColors::red(), 0.12));
    painter.drawRoundedRect(frame, viewportCornerRadius, viewportCornerRadius);
    QLinearGradient outline(frame.topLeft(), frame.bottomRight());
    outline.setColorAt(0, SharedColors::orange());
    outline.setColorAt(1, SharedColors::red());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(outline), viewportLineWidth));
    painter.drawRoundedRect(frame, viewportCornerRadius, viewportCornerRadius);
}

void RadarMapImage::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or a press with no active viewport, get QWidget's default handling.
    if (event->button() != Qt::LeftButton || !viewportIsActive()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Every later move measures from this point, not from the previous move.
    dragOrigin_ = event->position();
    dragChanged(event->position()); // a press alone reports the rectangle once, unmoved
    event->accept();
}

void RadarMapImage::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag begun on an active viewport, with the left button still held, is handled here.
    if (!dragStartViewport_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    dragChanged(event->position());
    event->accept();
}

void RadarMapImage::mouseReleaseEvent(QMouseEvent* event) {
    // Clearing the start rectangle ends the drag; the next press starts from the viewport as it
    // then stands.
    if (event->button() == Qt::LeftButton && dragStartViewport_) {
        dragStartViewport_.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RadarMapImage::dragChanged(const QPointF& position) {
    // If the viewport goes inactive during a drag, the drag ends without a report.
    if (!viewportIsActive()) {
        dragStartViewport_.reset();
        return;
    }
    if (!dragStartViewport_) {
        // Captured once per drag: offsetting this fixed start, not the viewport the owner may have
        // set since, makes each report the start plus the total mouse travel.
        dragStartViewport_ = *viewport_;
    }
    const QRectF dragged = draggedViewport(*dragStartViewport_, position - dragOrigin_, currentFittedRect());
    // Calling a copy keeps the call intact even if onViewportDrag_ is replaced while it runs.
    const ViewportDrag callback = onViewportDrag_;
    if (callback) {
        callback(dragged);
    }
}

} // namespace tavrin

#include "moc_RadarMapImage.cpp"
