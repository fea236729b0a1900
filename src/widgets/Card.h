#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class QPainter;

namespace tavrin {

// How a card is drawn: its fill (a colour, or a diagonal gradient from `fill` at the top-leading
// corner to `fillEnd` at the bottom-trailing one), its 1-point outline inside the edge (none when
// transparent) and its corner radius.
struct CardLook {
    QColor fill;
    QColor border = Qt::transparent;
    qreal radius = 16;
    QColor fillEnd = QColor();

    // The control background outlined in white at 6 %: the settings and the sidebar cards.
    static CardLook standard(qreal radius);
};

// The rounded card every card, panel, tile and row of the screens is drawn on. It only paints;
// its owner lays out what it holds.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(const CardLook& look, QWidget* parent = nullptr);

    const CardLook& look() const { return look_; }
    QColor fillColor() const { return look_.fill; }
    QColor borderColor() const { return look_.border; }
    qreal cornerRadius() const { return look_.radius; }

    // Paints a card over `bounds` (the outline inside them); `content`, when given, draws on the
    // fill clipped to the card, under the outline.
    static void paint(QPainter& painter, const QRectF& bounds, const CardLook& look,
                      const std::function<void(QPainter&)>& content = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardLook look_;
};

} // namespace tavrin
