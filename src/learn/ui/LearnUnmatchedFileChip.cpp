/*
 * Paints each row of the grid view as a rounded chip holding a document symbol and the row's
 * primary text. The size comes from the view's item size, so every chip matches the grid cell
 * whatever its text. Painting reads the row through `LearnListModel::kRowRole` and changes painter
 * state only between `save` and `restore`.
 */
#include "learn/ui/LearnUnmatchedFileChip.h"

#include "learn/ui/LearnGridListView.h"
#include "learn/ui/LearnListModel.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QPainter>

namespace tavrin {

LearnUnmatchedFileChip::LearnUnmatchedFileChip(LearnGridListView* view) : QStyledItemDelegate(view), view_(view) {}

QSize LearnUnmatchedFileChip::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return view_->itemSize();
}

void LearnUnmatchedFileChip::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const LearnListRow row = index.data(LearnListModel::kRowRole).value<LearnListRow>();
    const QRect rect = option.rect;
    // Saving first keeps the pen, brush, font and antialiasing set below from reaching the next
    // item the view paints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(SharedColors::withOpacity(SharedColors::controlBackground(), 0.75));
    painter->drawRoundedRect(QRectF(rect), 10, 10);
    // The symbol is 12 px tall, so `center().y() - 6` centres it vertically. Passing the device
    // pixel ratio keeps it sharp on high-density screens.
    painter->drawPixmap(QPoint(rect.left() + 10, rect.center().y() - 6),
                        Icons::pixmap(Icon::documentText, 12, SharedColors::secondaryText(),
                                      painter->device()->devicePixelRatioF()));
    const QFont font = textFont(TextStyle::caption, QFont::Medium);
    painter->setFont(font);
    painter->setPen(SharedColors::primaryText());
    // The text starts 30 px in, past the 10 px margin, the 12 px symbol and a gap. `width() - 40`
    // leaves a 10 px right margin.
    const QRect textRect(rect.left() + 30, rect.top(), rect.width() - 40, rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(row.primary, Qt::ElideMiddle, textRect.width()));
    painter->restore();
}

} // namespace tavrin

#include "moc_LearnUnmatchedFileChip.cpp"
