/*
 * Draws a row of labelled segments as one rounded control of fixed height and turns left clicks
 * into selection changes. Layout comes from segmentRect alone: fixed segments keep their width,
 * and segments of width 0 or less split the rest. Painting and hit testing through segmentAt both
 * use segmentRect. A press remembers the segment under the cursor. The release acts only over that
 * same segment: it updates selected_ by the tracking mode, repaints, and then emits
 * segmentClicked.
 */
#include "review/SegmentedControl.h"

#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavrin {

namespace {

// The narrowest width a flexible segment gets in the size hints, whatever its label.
constexpr int flexibleMinimum = 56;
// Space added on each side of a flexible segment's label in sizeHint.
constexpr int labelMargin = 12;

} // namespace

SegmentedControl::SegmentedControl(QList<Segment> segments, Tracking tracking, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), selected_(segments_.size(), false), tracking_(tracking) {
    setFocusPolicy(Qt::NoFocus); // the screen's key catcher keeps the keyboard
    setFont(textFont(TextStyle::body));
    setFixedHeight(controlHeight);
    // Only a control with a flexible segment may grow past its hint. A control of fixed segments
    // only keeps its exact width.
    setSizePolicy(flexibleCount() > 0 ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString SegmentedControl::label(int segment) const {
    // An index out of range gives an empty string instead of failing.
    return segment >= 0 && segment < segmentCount() ? segments_.at(segment).label : QString();
}

bool SegmentedControl::isSelected(int segment) const {
    return segment >= 0 && segment < segmentCount() && selected_.at(segment);
}

void SegmentedControl::setSelected(int segment, bool selected) {
    // Out-of-range indexes and changes that alter nothing return without repainting. This path
    // never emits.
    if (segment < 0 || segment >= segmentCount() || selected_.at(segment) == selected) {
        return;
    }
    selected_[segment] = selected;
    update();
}

int SegmentedControl::fixedWidth() const {
    int total = 0;
    for (const Segment& segment : segments_) {
        total += segment.width;
    }
    return total;
}

int SegmentedControl::flexibleCount() const {
    return static_cast<int>(std::count_if(segments_.begin(), segments_.end(), [](const Segment& s) { return s.width <= 0; }));
}

QRect SegmentedControl::segmentRect(int segment) const {
    if (segment < 0 || segment >= segmentCount()) {
        return QRect();
    }
    const int flexible = flexibleCount();
    // The difference is negative when the widget is narrower than its fixed segments, so it is
    // clamped to 0 and the flexible segments collapse to zero width.
    const int shared = flexible > 0 ? std::max(0, width() - fixedWidth()) : 0;
    int x = 0;
    int flexibleSeen = 0;
    for (int index = 0; index < segmentCount(); ++index) {
        int segmentWidth = segments_.at(index).width;
        if (segmentWidth <= 0) {
            // Whole pixels, the last flexible segment taking what division leaves.
            segmentWidth = shared * (flexibleSeen + 1) / flexible - shared * flexibleSeen / flexible;
            ++flexibleSeen;
        }
        if (index == segment) {
            return QRect(x, 0, segmentWidth, height());
        }
        x += segmentWidth;
    }
    return QRect();
}

int SegmentedControl::segmentAt(const QPoint& point) const {
    for (int segment = 0; segment < segmentCount(); ++segment) {
        if (segmentRect(segment).contains(point)) {
            return segment;
        }
    }
    return -1;
}

QSize SegmentedControl::sizeHint() const {
    const QFontMetrics metrics(font());
    int total = fixedWidth();
    for (const Segment& segment : segments_) {
        // Fixed widths are already in total. A flexible segment asks for its label plus both
        // margins, never less than the minimum: a 30-pixel label gives max(56, 30 + 24) = 56.
        if (segment.width <= 0) {
            total += std::max(flexibleMinimum, metrics.horizontalAdvance(segment.label) + 2 * labelMargin);
        }
    }
    return QSize(total, controlHeight);
}

// The smallest size that still gives each flexible segment its minimum, whatever the labels.
QSize SegmentedControl::minimumSizeHint() const { return QSize(fixedWidth() + flexibleCount() * flexibleMinimum, controlHeight); }

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Inset by half a pixel so the 1-pixel outline falls on pixel centres.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(outline, SharedColors::white(0.06));

    painter.save();
    // Clipping to the outline keeps the fills of the first and last segments inside the rounded
    // corners.
    painter.setClipPath(outline);
    for (int segment = 0; segment < segmentCount(); ++segment) {
        if (selected_.at(segment)) {
            painter.fillRect(segmentRect(segment), SharedColors::accent());
        }
    }
    painter.restore();

    // Dividers between neighbours that are not both selected.
    painter.setPen(QPen(SharedColors::white(0.12), 1));
    for (int segment = 1; segment < segmentCount(); ++segment) {
        // Two selected neighbours read as one accent band, so no divider is drawn between them.
        if (selected_.at(segment) && selected_.at(segment - 1)) {
            continue;
        }
        const double x = segmentRect(segment).left() + 0.5;
        painter.drawLine(QPointF(x, 5), QPointF(x, height() - 5));
    }
    painter.setPen(QPen(SharedColors::white(0.08), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    painter.setFont(font());
    const QFontMetrics metrics(font());
    for (int segment = 0; segment < segmentCount(); ++segment) {
        const QRect area = segmentRect(segment);
        painter.setPen(selected_.at(segment) ? QColor(Qt::white) : SharedColors::primaryText());
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(segments_.at(segment).label, Qt::ElideRight, std::max(0, area.width() - 8)));
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    // Other buttons record -1, so their release can never click a segment.
    pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
    event->accept();
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressed_;
    pressed_ = -1;
    event->accept();
    // Moving off the pressed segment before releasing cancels the click.
    if (event->button() != Qt::LeftButton || pressed < 0 || segmentAt(event->position().toPoint()) != pressed) {
        return;
    }
    if (tracking_ == Tracking::selectAny) {
        selected_[pressed] = !selected_.at(pressed);
    } else {
        // In selectOne, clicking a segment that is already selected changes nothing, but the click
        // still emits.
        for (int segment = 0; segment < segmentCount(); ++segment) {
            selected_[segment] = segment == pressed;
        }
    }
    update();
    emit segmentClicked(pressed);
}

} // namespace tavrin

#include "moc_SegmentedControl.cpp"
