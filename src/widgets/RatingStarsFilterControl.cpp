#include "widgets/RatingStarsFilterControl.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrin {

namespace {
constexpr int kStarCount = 5;
constexpr int kStarGlyphSize = 11;
constexpr int kRowWidth = kStarCount * RatingStarsFilterControl::starSize + (kStarCount - 1) * RatingStarsFilterControl::starSpacing;
} // namespace

RatingStarsFilterControl::RatingStarsFilterControl(bool showsLabel, QWidget* parent)
    : QWidget(parent), showsLabel_(showsLabel), summaryLabel_(makePlainLabel({}, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The star row is painted by the control itself into this reserved space.
    layout->addSpacerItem(new QSpacerItem(kRowWidth, starSize, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout->addWidget(summaryLabel_, 0, Qt::AlignLeft);
    summaryLabel_->setFont(textFont(TextStyle::caption));
    SharedColors::setForeground(summaryLabel_, SharedColors::secondaryText());
    summaryLabel_->setText(summaryText(range_));
    summaryLabel_->setVisible(showsLabel_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RatingStarsFilterControl::setRange(std::optional<int> minimum, std::optional<int> maximum) {
    range_ = Range{minimum, maximum};
    summaryLabel_->setText(summaryText(range_));
    update();
}

QRect RatingStarsFilterControl::starRect(int value) const {
    return QRect((value - 1) * (starSize + starSpacing), 0, starSize, starSize);
}

QString RatingStarsFilterControl::summaryText(const Range& range) {
    if (!range.minimum) {
        return QStringLiteral("Any rating");
    }
    if (!range.maximum) {
        return QStringLiteral("%1+ stars").arg(*range.minimum);
    }
    return QStringLiteral("%1-%2 stars").arg(*range.minimum).arg(*range.maximum);
}

Icon RatingStarsFilterControl::starSymbol(int value, const Range& range) {
    bool filled = false;
    if (range.minimum && !range.maximum) {
        filled = value <= *range.minimum;
    } else if (range.minimum && range.maximum) {
        filled = *range.minimum <= value && value <= *range.maximum;
    }
    return filled ? Icon::starFilled : Icon::star;
}

bool RatingStarsFilterControl::isStarHighlighted(int value, const Range& range) {
    if (!range.minimum) {
        return false;
    }
    if (!range.maximum) {
        return value <= *range.minimum;
    }
    return (*range.minimum <= value && value <= *range.maximum) || value <= *range.minimum;
}

RatingStarsFilterControl::Range RatingStarsFilterControl::selectRating(int value, bool shiftHeld, const Range& range) {
    if (shiftHeld) {
        if (range.minimum) {
            // The lower bound is the anchor; the previous maximum plays no part.
            return Range{std::min(*range.minimum, value), std::max(*range.minimum, value)};
        }
        return Range{value, std::nullopt};
    }
    if (range.minimum == value && !range.maximum) {
        return Range{};
    }
    return Range{value, std::nullopt};
}

int RatingStarsFilterControl::starAt(const QPoint& position) const {
    for (int value = 1; value <= kStarCount; ++value) {
        if (starRect(value).contains(position)) {
            return value;
        }
    }
    return 0;
}

void RatingStarsFilterControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = devicePixelRatioF();
    for (int value = 1; value <= kStarCount; ++value) {
        const QRect square = starRect(value);
        const bool highlighted = isStarHighlighted(value, range_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlighted ? SharedColors::withOpacity(SharedColors::yellow(), 0.18) : SharedColors::controlBackground());
        painter.drawEllipse(square);
        const QColor glyphColor = highlighted ? SharedColors::yellow() : SharedColors::secondaryText();
        const QPixmap glyph = Icons::pixmap(starSymbol(value, range_), kStarGlyphSize, glyphColor, scale);
        const QPoint corner = square.center() - QPoint(kStarGlyphSize / 2, kStarGlyphSize / 2);
        painter.drawPixmap(corner, glyph);
    }
}

void RatingStarsFilterControl::mousePressEvent(QMouseEvent* event) {
    pressedStar_ = event->button() == Qt::LeftButton ? starAt(event->position().toPoint()) : 0;
    if (pressedStar_ == 0) {
        QWidget::mousePressEvent(event);
    }
}

void RatingStarsFilterControl::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressedStar_;
    pressedStar_ = 0;
    // A click is a press and a release on the same star; Shift is read from the click itself.
    if (event->button() != Qt::LeftButton || pressed == 0 || starAt(event->position().toPoint()) != pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Range next = selectRating(pressed, event->modifiers().testFlag(Qt::ShiftModifier), range_);
    setRange(next.minimum, next.maximum);
    emit ratingRangeEdited(next.minimum, next.maximum);
}

} // namespace tavrin

#include "moc_RatingStarsFilterControl.cpp"
