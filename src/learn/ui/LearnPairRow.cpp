/*
 * Paints each pair row of a grid list and handles its delete button. paint reads the whole
 * LearnListRow through kRowRole and lays out, from right to left, the delete button (only when a
 * delete callback was given), the confidence badge, and then the two names in the remaining width.
 * editorEvent and helpEvent use the same deleteButtonRect as paint, so the drawn button, the click
 * target and the tooltip area coincide.
 */
#include "learn/ui/LearnPairRow.h"

#include "learn/ui/LearnGridListView.h"
#include "learn/ui/LearnListModel.h"
#include "learn/ui/LearnViewFormatting.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tavrin {

LearnPairRow::LearnPairRow(LearnGridListView* view, std::function<void(const QUuid&)> onDelete)
    : QStyledItemDelegate(view), view_(view), onDelete_(std::move(onDelete)) {}

// Every row takes the view's item size, whatever the option or index.
QSize LearnPairRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return view_->itemSize(); }

// A 22x22 square 10 pixels in from the right edge, centred vertically. For a rect spanning x
// 0..299 and y 0..43, it is (267, 10, 22, 22).
QRect LearnPairRow::deleteButtonRect(const QRect& rect) {
    return {rect.right() - 10 - 22, rect.center().y() - 11, 22, 22};
}

void LearnPairRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LearnListRow row = index.data(LearnListModel::kRowRole).value<LearnListRow>();
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(SharedColors::withOpacity(SharedColors::controlBackground(), 0.72));
    painter->drawRoundedRect(QRectF(rect), 12, 12);

    const learnview::PairConfidenceBadge badge = learnview::pairConfidenceBadge(row.value);
    const QColor badgeColor = learnview::pairConfidencePalette()[static_cast<size_t>(badge.colorIndex)];
    const QFont badgeFont = textFont(TextStyle::caption, QFont::DemiBold);
    const QString badgeText = QString::number(badge.percent) + QStringLiteral("%");
    // The badge width is set by the width of "100%", so badges line up across rows whatever the
    // percentage.
    const int badgeTextWidth = QFontMetrics(badgeFont).horizontalAdvance(QStringLiteral("100%"));
    // Without a delete callback, the button rect collapses to zero width 10 pixels from the right
    // edge, so the badge shifts right into its place.
    const QRect deleteRect = onDelete_ ? deleteButtonRect(rect) : QRect(rect.right() - 10, 0, 0, 0);
    const QRect badgeRect(deleteRect.left() - 8 - (badgeTextWidth + 20), rect.center().y() - 10, badgeTextWidth + 20, 20);
    // The names get the width left of the badge, minus an 8-pixel gap, starting 10 pixels in.
    const QRect namesRect(rect.left() + 10, rect.top() + 6, badgeRect.left() - 8 - rect.left() - 10, rect.height() - 12);

    const QFont nameFont = textFont(TextStyle::callout, QFont::Medium);
    const QFont captionFont = textFont(TextStyle::caption);
    const int nameHeight = QFontMetrics(nameFont).height();
    painter->setFont(nameFont);
    painter->setPen(SharedColors::primaryText());
    // Both names are elided in the middle, so the start and end of long file names stay visible.
    painter->drawText(QRect(namesRect.left(), namesRect.top(), namesRect.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(row.primary, Qt::ElideMiddle, namesRect.width()));
    painter->setFont(captionFont);
    painter->setPen(SharedColors::secondaryText());
    painter->drawText(QRect(namesRect.left(), namesRect.top() + nameHeight + 2, namesRect.width(), QFontMetrics(captionFont).height() + 3),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(captionFont).elidedText(row.secondary, Qt::ElideMiddle, namesRect.width()));

    painter->setPen(Qt::NoPen);
    painter->setBrush(SharedColors::withOpacity(badgeColor, 0.14));
    painter->drawRoundedRect(QRectF(badgeRect), 10, 10);
    painter->setFont(badgeFont);
    painter->setPen(badgeColor);
    painter->drawText(badgeRect, Qt::AlignCenter, badgeText);

    if (onDelete_) {
        const QPixmap trash = Icons::pixmap(Icon::trash, 14, SharedColors::red(), painter->device()->devicePixelRatioF());
        painter->drawPixmap(deleteRect.center() - QPoint(7, 7), trash);
    }
    painter->restore();
}

bool LearnPairRow::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease && onDelete_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left-button release inside the button deletes; any other release returns false so
        // the view keeps handling it.
        if (mouse->button() == Qt::LeftButton && deleteButtonRect(option.rect).contains(mouse->position().toPoint())) {
            onDelete_(index.data(LearnListModel::kRowRole).value<LearnListRow>().id);
            return true;
        }
    }
    return false;
}

bool LearnPairRow::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex&) {
    if (onDelete_ && deleteButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Delete pairing"), view);
        return true;
    }
    // Outside the button, any tooltip is hidden and the event is still reported as handled, so the
    // base delegate never shows one.
    QToolTip::hideText();
    return true;
}

} // namespace tavrin

#include "moc_LearnPairRow.cpp"
