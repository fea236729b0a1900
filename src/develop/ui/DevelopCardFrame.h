#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QWidget>

class QPainter;
class QVBoxLayout;

namespace tavrin {

// The rounded card every group of the adjustments panel sits on: a vertical stack with spacing 8,
// padded by 10, on a faint white fill with a faint outline.
class DevelopCardFrame : public QWidget {
    Q_OBJECT
public:
    explicit DevelopCardFrame(QWidget* parent = nullptr);

    QVBoxLayout* stack() { return stack_; }

    // The rounded outline of `bounds` (inset by half a point so a 1-point line lies inside),
    // filled with `fill`; the caller strokes it after drawing any content clipped to it.
    static QPainterPath paintRoundedBackground(QPainter& painter, const QRectF& bounds, double radius,
                                               const QBrush& fill);
    // A top-leading to bottom-trailing gradient between two colours over `bounds`.
    static QBrush diagonalGradient(const QRectF& bounds, const QColor& from, const QColor& to);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* stack_;
};

} // namespace tavrin
