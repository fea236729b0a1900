#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace tavrin {

// A symbol centred on a tinted square with rounded corners, or on a circle: the card headers,
// the account status and the guide's hero.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    // A corner radius of half the side or more draws a circle.
    SymbolTile(const QString& symbolName, int side, qreal cornerRadius, int symbolSize, QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }
    QColor symbolColor() const { return symbolColor_; }
    QColor fillColor() const { return fillColor_; }

    void setSymbolName(const QString& symbolName);
    // The symbol in `color` on `color` at 12 %.
    void setTint(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    int side_;
    qreal cornerRadius_;
    int symbolSize_;
    QColor symbolColor_;
    QColor fillColor_;
};

} // namespace tavrin
