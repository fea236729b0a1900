/*
 * A clickable sidebar entry for one Learn section: a 32-pixel tile label with the section icon,
 * next to the title and subtitle. The selection state drives both the tile, redrawn into a pixmap
 * by refreshTile, and the item's rounded background in paintEvent. A left-button release inside
 * the widget, or a direct click() call, runs the stored action. The item never changes its own
 * selection.
 */
#include "learn/ui/LearnSectionSidebarItem.h"

#include "learn/ui/LearnWidgets.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

LearnSectionSidebarItem::LearnSectionSidebarItem(LearnSection section, std::function<void()> action, QWidget* parent)
    : QWidget(parent), section_(section), action_(std::move(action)), tile_(new QLabel) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(learnSectionTitle(section));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    tile_->setFixedSize(32, 32);
    tile_->setAlignment(Qt::AlignCenter);
    row->addWidget(tile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(learnview::label(learnSectionTitle(section), TextStyle::subheadline, QFont::DemiBold));
    QLabel* subtitle = learnview::paragraph(learnSectionSubtitle(section), TextStyle::caption, SharedColors::secondaryText());
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // Draws the unselected tile once, so the label is not blank before any setSelected call.
    refreshTile();
}

void LearnSectionSidebarItem::setSelected(bool selected) {
    isSelected_ = selected;
    // The tile is a prebuilt pixmap, so it must be redrawn; update() then repaints the item's fill
    // and border.
    refreshTile();
    update();
}

void LearnSectionSidebarItem::click() {
    if (action_) {
        action_();
    }
}

void LearnSectionSidebarItem::refreshTile() {
    const QColor symbolColor = isSelected_ ? SharedColors::accent() : SharedColors::secondaryText();
    const QColor tileColor =
        isSelected_ ? SharedColors::withOpacity(SharedColors::accent(), 0.18) : SharedColors::controlBackground();
    // The pixmap is sized in device pixels and tagged with the ratio. At ratio 2 it is 64x64 but
    // still lays out as 32x32 and stays sharp.
    QPixmap pixmap(32 * devicePixelRatioF(), 32 * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileColor);
    painter.drawRoundedRect(QRectF(0, 0, 32, 32), 12, 12);
    // A 14-pixel icon at offset 9 centres it in the 32-pixel tile: 9 + 14 + 9 = 32.
    painter.drawPixmap(QPointF(9, 9), Icons::pixmap(learnSectionSymbol(section_), 14, symbolColor, devicePixelRatioF()));
    painter.end();
    tile_->setPixmap(pixmap);
}

void LearnSectionSidebarItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = isSelected_ ? SharedColors::underPageBackground()
                                    : SharedColors::withOpacity(SharedColors::controlBackground(), 0.55);
    const QColor border =
        isSelected_ ? SharedColors::withOpacity(SharedColors::accent(), 0.35) : SharedColors::white(0.04);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The half-pixel inset puts the 1-pixel pen fully inside the widget, so the border is neither
    // blurred nor clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
}

void LearnSectionSidebarItem::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release still inside the item counts, so a press dragged off the item does not click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        click();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace tavrin

#include "moc_LearnSectionSidebarItem.cpp"
