#include "widgets/AdaptiveGrid.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace tavrin {

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::addCard(QWidget* card) {
    card->setParent(this);
    cards_.append(card);
    card->show();
    updateGeometry();
    place();
}

void AdaptiveGrid::setCards(const QList<QWidget*>& cards) {
    for (QWidget* card : std::as_const(cards_)) {
        delete card;
    }
    cards_.clear();
    for (QWidget* card : cards) {
        card->setParent(this);
        cards_.append(card);
        card->show();
    }
    updateGeometry();
    place();
}

int AdaptiveGrid::columnCount(int width, int minimumColumnWidth, int spacing) {
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

int AdaptiveGrid::cardHeight(const QWidget* card, int width) {
    const int hinted = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    return std::max(hinted, card->minimumSizeHint().height());
}

double AdaptiveGrid::exactColumnWidth(int width) const {
    // Columns no card fills take their share of the width but no spacing.
    const int columns = columnCount(width, minimumColumnWidth_, spacing_);
    const int filled = std::clamp(static_cast<int>(cards_.size()), 1, columns);
    return std::max(1.0, static_cast<double>(width - (filled - 1) * spacing_) / columns);
}

QList<AdaptiveGrid::Row> AdaptiveGrid::rows(int width) const {
    const int columns = columnCount(width, minimumColumnWidth_, spacing_);
    const int columnWidth = static_cast<int>(exactColumnWidth(width));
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

int AdaptiveGrid::heightForWidth(int width) const {
    const QList<Row> all = rows(width);
    return all.isEmpty() ? 0 : all.last().top + all.last().height;
}

QSize AdaptiveGrid::sizeHint() const {
    const int width = 2 * minimumColumnWidth_ + spacing_;
    return {width, heightForWidth(width)};
}

// The height follows the width given (heightForWidth); a minimum height taken at the narrowest
// width would hold a scroll area's content at its one-column height.
QSize AdaptiveGrid::minimumSizeHint() const { return {minimumColumnWidth_, 0}; }

void AdaptiveGrid::place() {
    const int columns = columnCount();
    const QList<Row> all = rows(width());
    // The width left after the spacing is shared out to whole pixels, rounding each column's edges.
    const double share = exactColumnWidth(width());
    const auto edge = [share](int column) { return static_cast<int>(std::lround(column * share)); };
    for (qsizetype i = 0; i < cards_.size(); ++i) {
        const Row& row = all.at(i / columns);
        const int column = static_cast<int>(i % columns);
        cards_.at(i)->setGeometry(edge(column) + column * spacing_, row.top, edge(column + 1) - edge(column), row.height);
    }
}

bool AdaptiveGrid::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // A card's content changed its size (the account form, a longer message).
        updateGeometry();
        place();
        return true;
    }
    return QWidget::event(event);
}

void AdaptiveGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace tavrin

#include "moc_AdaptiveGrid.cpp"
