/*
 * Builders that create a Learn widget, style it from the shared colours and text styles, and wire
 * its click to an optional callback. Only `label` takes a parent, so the caller owns the rest or
 * hands them to a layout. `clearLayout` empties a layout, including nested box layouts.
 */
#include "learn/ui/LearnWidgets.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace tavrin::learnview {

QLabel* label(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, std::optional<QColor> color,
              QWidget* parent) {
    QLabel* result = makePlainLabel(text, parent);
    result->setFont(textFont(style, weight));
    if (color) {
        // The foreground is set only when a colour is given; otherwise the widget keeps its
        // palette.
        SharedColors::setForeground(result, *color);
    }
    return result;
}

QLabel* paragraph(const QString& text, TextStyle style, std::optional<QColor> color) {
    QLabel* result = label(text, style, std::nullopt, color);
    result->setWordWrap(true);
    return result;
}

QPushButton* button(const QString& title, Icon symbol, bool prominent, std::function<void()> action) {
    auto* result = new QPushButton(escapeMnemonics(title));
    Icons::applyTo(result, prominent ? Icons::tinted(symbol, Qt::white) : Icons::icon(symbol), title);
    if (prominent) {
        // A prominent button fills with the accent colour and white text. When disabled it uses
        // the dimmed accent and white text at alpha 110.
        QPalette palette = result->palette();
        palette.setColor(QPalette::Button, SharedColors::accent());
        palette.setColor(QPalette::ButtonText, Qt::white);
        palette.setColor(QPalette::Disabled, QPalette::Button, SharedColors::dimmedAccent());
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 110));
        result->setPalette(palette);
    }
    // The button is the connection's context, so the connection ends with the button. An empty
    // action makes clicks do nothing.
    QObject::connect(result, &QPushButton::clicked, result, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return result;
}

QToolButton* iconButton(Icon symbol, const QColor& color, int size, const QString& toolTip,
                        std::function<void()> action) {
    auto* result = new QToolButton;
    result->setAutoRaise(true);
    result->setFixedSize(size, size);
    Icons::applyTo(result, Icons::tinted(symbol, color), toolTip);
    result->setToolTip(plainToolTip(toolTip));
    QObject::connect(result, &QToolButton::clicked, result, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return result;
}

QScrollArea* scrollArea(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Resizable content with no horizontal bar makes the content follow the viewport width and
    // scroll only vertically.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

void clearLayout(QBoxLayout* layout) {
    // Items are taken from the front until none remain. Widgets are deleted. Nested `QBoxLayout`s
    // are emptied recursively before their item, the layout itself, is deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            delete widget;
        } else if (auto* inner = qobject_cast<QBoxLayout*>(item->layout())) {
            clearLayout(inner);
        }
        delete item;
    }
}

} // namespace tavrin::learnview
