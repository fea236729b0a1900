#pragma once

#include <QList>
#include <QWidget>

namespace tavrin {

// Cards in as many equal columns as fit at a minimum column width, filled in reading order, laid
// out again when the width changes. With fewer cards than columns, the empty columns still take
// their share of the width (without spacing), so a lone card is not stretched across the grid. Every card of a row takes the row's height (the tallest
// card's), so the cards of a row line up at top and bottom. Heights follow the width (wrapped
// texts), so it sits in a scroll area.
class AdaptiveGrid final : public QWidget {
    Q_OBJECT
public:
    AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);

    // Takes ownership of the card.
    void addCard(QWidget* card);
    // Replaces every card (the previous ones are deleted).
    void setCards(const QList<QWidget*>& cards);
    const QList<QWidget*>& cards() const { return cards_; }

    // The number of columns at a width: as many as fit, at least one.
    static int columnCount(int width, int minimumColumnWidth, int spacing);
    int columnCount() const { return columnCount(width(), minimumColumnWidth_, spacing_); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        int top;
        int height;
    };
    // The rows at a width, top to bottom.
    QList<Row> rows(int width) const;
    double exactColumnWidth(int width) const;
    static int cardHeight(const QWidget* card, int width);
    void place();

    int minimumColumnWidth_;
    int spacing_;
    QList<QWidget*> cards_;
};

} // namespace tavrin
