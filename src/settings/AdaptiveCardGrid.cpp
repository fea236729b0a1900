/*
 * Lays its cards out in as many equal columns as the width allows, each row as tall as its tallest
 * card. It reports heightForWidth so a layout or scroll area gives it the height those rows need.
 * rows() computes each row's top and height; place() positions the cards from them whenever a card
 * is added, the grid is resized or a card requests a new layout.
 */
#include "settings/AdaptiveCardGrid.h"

#include <QEvent>
#include <algorithm>

namespace tavrin {

AdaptiveCardGrid::AdaptiveCardGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveCardGrid::addCard(QWidget* card) {
    card->setParent(this);
    cards_.append(card);
    card->show();
    updateGeometry();
    place();
}

int AdaptiveCardGrid::columnCount(int width, int minimumColumnWidth, int spacing) {
    // With width 700, minimum 200 and spacing 20: (700 + 20) / (200 + 20) = 3 columns; adding one
    // spacing counts the n − 1 gaps between n columns. Any width below one column still gives 1.
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

int AdaptiveCardGrid::cardHeight(const QWidget* card, int width) {
    // A card is never given less than its minimum height, even when its hint is smaller.
    const int hinted = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    return std::max(hinted, card->minimumSizeHint().height());
}

QList<AdaptiveCardGrid::Row> AdaptiveCardGrid::rows(int width) const {
    const int columns = columnCount(width, minimumColumnWidth_, spacing_);
    // The width left after the gaps, split evenly: (700 − 2 × 20) / 3 = 220; the remainder of the
    // integer division stays unused at the right edge.
    const int columnWidth = std::max(1, (width - (columns - 1) * spacing_) / columns);
    QList<Row> result;
    int top = 0;
    for (qsizetype start = 0; start < cards_.size(); start += columns) {
        int height = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, cards_.size()); ++i) {
            height = std::max(height, cardHeight(cards_.at(i), columnWidth));
        }
        result.append(Row{top, height});
        top += height + spacing_;
    }
    return result;
}

int AdaptiveCardGrid::heightForWidth(int width) const {
    const QList<Row> all = rows(width);
    // The last row's bottom, with no trailing spacing; an empty grid is 0 tall.
    return all.isEmpty() ? 0 : all.last().top + all.last().height;
}

QSize AdaptiveCardGrid::sizeHint() const {
    // The preferred width fits exactly two columns and the gap between them.
    const int width = 2 * minimumColumnWidth_ + spacing_;
    return {width, heightForWidth(width)};
}

// The height follows the width given (heightForWidth); a minimum height taken at the narrowest
// width would hold a scroll area's content at its one-column height.
QSize AdaptiveCardGrid::minimumSizeHint() const { return {minimumColumnWidth_, 0}; }

void AdaptiveCardGrid::place() {
    const int columns = columnCount();
    const int columnWidth = std::max(1, (width() - (columns - 1) * spacing_) / columns);
    const QList<Row> all = rows(width());
    for (qsizetype i = 0; i < cards_.size(); ++i) {
        // Card i goes to row i / columns, column i % columns: with 3 columns card 4 sits in row 1,
        // column 1.
        const Row& row = all.at(i / columns);
        const int column = static_cast<int>(i % columns);
        cards_.at(i)->setGeometry(column * (columnWidth + spacing_), row.top, columnWidth, row.height);
    }
}

bool AdaptiveCardGrid::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // A card's content changed its size (the account form, a longer message).
        updateGeometry();
        place();
        // The grid places its cards itself, so the request is handled here and not passed on.
        return true;
    }
    return QWidget::event(event);
}

void AdaptiveCardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace tavrin

#include "moc_AdaptiveCardGrid.cpp"
