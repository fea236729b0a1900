#include "widgets/SegmentedControl.h"

#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavrin {

namespace {

constexpr int flexibleMinimum = 56;
constexpr int labelMargin = 12;
// The picker: room beside the widest title, and the chip's inset from the control's edge.
constexpr int pickerTextPadding = 14;
constexpr qreal chipInset = 2;

} // namespace

SegmentedControl::SegmentedControl(QList<Segment> segments, Tracking tracking, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), selected_(segments_.size(), false), tracking_(tracking) {
    setFocusPolicy(Qt::NoFocus); // the screen's key catcher keeps the keyboard
    setFont(textFont(TextStyle::body));
    setFixedHeight(controlHeight);
    setSizePolicy(flexibleCount() > 0 ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SegmentedControl* SegmentedControl::makePicker(const QStringList& titles, QWidget* parent) {
    const QFontMetrics metrics(textFont(TextStyle::callout));
    int widest = 0;
    for (const QString& title : titles) {
        widest = std::max(widest, metrics.horizontalAdvance(title));
    }
    QList<Segment> segments;
    for (const QString& title : titles) {
        segments.append({title, widest + 2 * pickerTextPadding});
    }
    auto* picker = new SegmentedControl(std::move(segments), Tracking::selectOne, parent);
    picker->look_ = Look::insetChip;
    picker->setFont(textFont(TextStyle::callout));
    picker->setFocusPolicy(Qt::TabFocus);
    picker->setCurrentIndex(0);
    return picker;
}

QString SegmentedControl::label(int segment) const {
    return segment >= 0 && segment < segmentCount() ? segments_.at(segment).label : QString();
}

bool SegmentedControl::isSelected(int segment) const {
    return segment >= 0 && segment < segmentCount() && selected_.at(segment);
}

void SegmentedControl::setSelected(int segment, bool selected) {
    if (segment < 0 || segment >= segmentCount() || selected_.at(segment) == selected) {
        return;
    }
    selected_[segment] = selected;
    update();
}

int SegmentedControl::currentIndex() const {
    const auto found = std::find(selected_.begin(), selected_.end(), true);
    return found == selected_.end() ? -1 : static_cast<int>(found - selected_.begin());
}

void SegmentedControl::setCurrentIndex(int segment) {
    if (segment < 0 || segment >= segmentCount()) {
        return;
    }
    for (int index = 0; index < segmentCount(); ++index) {
        selected_[index] = index == segment;
    }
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
        if (segment.width <= 0) {
            total += std::max(flexibleMinimum, metrics.horizontalAdvance(segment.label) + 2 * labelMargin);
        }
    }
    return QSize(total, controlHeight);
}

QSize SegmentedControl::minimumSizeHint() const {
    if (look_ == Look::insetChip) {
        return sizeHint();
    }
    return QSize(fixedWidth() + flexibleCount() * flexibleMinimum, controlHeight);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (look_ == Look::insetChip) {
        paintInsetChip(painter);
    } else {
        paintAccentFill(painter);
    }
}

void SegmentedControl::paintAccentFill(QPainter& painter) {
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(outline, SharedColors::white(0.06));

    painter.save();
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

void SegmentedControl::paintInsetChip(QPainter& painter) {
    const bool enabled = isEnabled();
    const QRectF bounds = QRectF(0, 0, fixedWidth(), height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(frame, SharedColors::white(0.07));
    painter.setPen(QPen(SharedColors::white(0.1), 1));
    painter.drawPath(frame);

    for (int segment = 0; segment < segmentCount(); ++segment) {
        const QRect area = segmentRect(segment);
        if (selected_.at(segment)) {
            const QRectF chip = QRectF(area).adjusted(chipInset, chipInset, -chipInset, -chipInset);
            QPainterPath raised;
            raised.addRoundedRect(chip, cornerRadius - 1, cornerRadius - 1);
            painter.fillPath(raised, SharedColors::white(enabled ? 0.24 : 0.12));
        } else if (segment > 0 && !selected_.at(segment - 1)) {
            // A thin divider between two unselected segments.
            painter.setPen(QPen(SharedColors::white(0.12), 1));
            painter.drawLine(QPointF(area.left() + 0.5, 6), QPointF(area.left() + 0.5, height() - 6));
        }
        painter.setPen(enabled ? SharedColors::primaryText() : palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(area, Qt::AlignCenter, segments_.at(segment).label);
    }
    if (hasFocus()) {
        painter.setPen(QPen(SharedColors::withOpacity(SharedColors::accent(), 0.7), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    }
}

void SegmentedControl::click(int segment) {
    const int before = currentIndex();
    if (tracking_ == Tracking::selectAny) {
        selected_[segment] = !selected_.at(segment);
    } else {
        setCurrentIndex(segment);
    }
    update();
    emit segmentClicked(segment);
    if (tracking_ == Tracking::selectOne && segment != before) {
        emit currentIndexEdited(segment);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
    event->accept();
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressed_;
    pressed_ = -1;
    event->accept();
    if (event->button() != Qt::LeftButton || pressed < 0 || segmentAt(event->position().toPoint()) != pressed) {
        return;
    }
    click(pressed);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    const int current = currentIndex();
    const bool arrows = focusPolicy() != Qt::NoFocus && tracking_ == Tracking::selectOne;
    if (arrows && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int next = current + (event->key() == Qt::Key_Left ? -1 : 1);
        if (next >= 0 && next < segmentCount() && next != current) {
            click(next);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tavrin

#include "moc_SegmentedControl.cpp"
