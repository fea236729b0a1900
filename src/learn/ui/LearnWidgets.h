#pragma once

#include "widgets/Icon.h"
#include "widgets/TextStyle.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

// Small builders shared by the Learn sections. Every text is shown as plain text.
namespace tavrin::learnview {

QLabel* label(const QString& text, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
              std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
// A wrapping label.
QLabel* paragraph(const QString& text, TextStyle style, std::optional<QColor> color = std::nullopt);
// A push button with a symbol; `prominent` draws it in the accent colour.
QPushButton* button(const QString& title, Icon symbol, bool prominent, std::function<void()> action);
// An icon-only button with a tooltip.
QToolButton* iconButton(Icon symbol, const QColor& color, int size, const QString& toolTip,
                        std::function<void()> action);
// A vertical scroll area on the window background that resizes its content to its width.
QScrollArea* scrollArea(QWidget* content);
// Removes and deletes every item of a layout.
void clearLayout(QBoxLayout* layout);

} // namespace tavrin::learnview
