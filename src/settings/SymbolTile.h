#pragma once

#include "widgets/Icon.h"

#include <QColor>
#include <QWidget>

namespace tavrin {

// A symbol centred on a tinted square with rounded corners, or on a circle: the card headers,
// the account status and the guide's hero.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    // A corner radius of half the side or more draws a circle.
    SymbolTile(Icon symbol, int side, qreal cornerRadius, int symbolSize, QWidget* parent = nullptr);

    Icon symbol() const { return symbol_; }
    QColor symbolColor() const { return symbolColor_; }
    QColor fillColor() const { return fillColor_; }

    void setSymbol(Icon symbol);
    // The symbol in `color` on `color` at 12 %.
    void setTint(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon symbol_;
    int side_;
    qreal cornerRadius_;
    int symbolSize_;
    QColor symbolColor_;
    QColor fillColor_;
};

} // namespace tavrin
