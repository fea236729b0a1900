#pragma once

#include "widgets/Icon.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace tavrin {

// A short fixed text, with an optional symbol before it, on a filled capsule: the settings
// header's pills, the account status pill and the guide's badges. It only labels. Every capsule
// of the screens (the tag chips too) is drawn by paintCapsule.
class CapsuleLabel : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QFont font;
        QColor textColor;
        QColor fillColor;
        QMargins padding;
    };

    CapsuleLabel(const QString& text, std::optional<Icon> symbol, Style style, QWidget* parent = nullptr);

    QString text() const { return text_; }
    std::optional<Icon> symbol() const { return symbol_; }
    const Style& style() const { return style_; }

    void setText(const QString& text);
    void setColors(const QColor& textColor, const QColor& fillColor);

    // A capsule over `bounds` (ends as round as the height allows) in `fill`, with an optional
    // 1-point outline inside its edge.
    static void paintCapsule(QPainter& painter, const QRectF& bounds, const QColor& fill,
                             const std::optional<QColor>& border = std::nullopt);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int symbolSize() const;

    QString text_;
    std::optional<Icon> symbol_;
    Style style_;
};

} // namespace tavrin
