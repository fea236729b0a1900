#include "learn/ui/CreativeInterpretationBrowserRow.h"

#include "learn/ui/LearnListModel.h"
#include "learn/ui/LearnViewFormatting.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QPainter>

namespace tavrin {

CreativeInterpretationBrowserRow::CreativeInterpretationBrowserRow(std::function<std::optional<QUuid>()> selection,
                                                                   QObject* parent)
    : QStyledItemDelegate(parent), selection_(std::move(selection)) {}

QSize CreativeInterpretationBrowserRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight + kSpacing};
}

void CreativeInterpretationBrowserRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    const LearnListRow row = index.data(LearnListModel::kRowRole).value<LearnListRow>();
    const bool selected = selection_ && selection_() == row.id;
    const QRect rect = option.rect.adjusted(0, 0, -6, -kSpacing);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(selected ? SharedColors::withOpacity(SharedColors::accent(), 0.35) : SharedColors::white(0.05), 1));
    painter->setBrush(selected ? SharedColors::underPageBackground()
                               : SharedColors::withOpacity(SharedColors::controlBackground(), 0.5));
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);

    const QFont badgeFont = textFont(TextStyle::caption, QFont::DemiBold);
    const QString badgeText = row.badge.isEmpty() ? learnview::roundedPercentText(row.value) : row.badge;
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badgeText) + 20;
    const int badgeHeight = QFontMetrics(badgeFont).height() + 12;
    const QRect badge(rect.left() + 10, rect.top() + 10, badgeWidth, badgeHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(learnview::interpretationScoreColor(row.value));
    painter->drawRoundedRect(QRectF(badge), badgeHeight / 2.0, badgeHeight / 2.0);
    painter->setFont(badgeFont);
    painter->setPen(Qt::white);
    painter->drawText(badge, Qt::AlignCenter, badgeText);

    const int left = badge.right() + 10;
    const int width = rect.right() - 10 - left;
    int y = rect.top() + 10;
    const auto line = [&](const QString& text, const QFont& font, const QColor& color, int gap) {
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(QRect(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideMiddle, width));
        y += metrics.height() + gap;
    };
    line(row.primary, textFont(TextStyle::callout, QFont::DemiBold), SharedColors::primaryText(), 4);
    line(row.secondary, textFont(TextStyle::caption), SharedColors::secondaryText(), 1);
    line(row.detail, textFont(TextStyle::caption2), SharedColors::secondaryText(), 0);
    painter->restore();
}

} // namespace tavrin

#include "moc_CreativeInterpretationBrowserRow.cpp"
