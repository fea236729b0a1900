#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tavrin {

// A vertical box on `owner` with the same margin on every side.
QVBoxLayout* makeColumnLayout(QWidget* owner, int spacing, int margin = 0);

// A frameless scroll area that scrolls vertically only and fits its page to its width.
QScrollArea* makeVerticalScrollArea(QWidget* parent);

// A page for such a scroll area: one left-aligned column at most `maximumWidth` wide, padding
// included, its parts `spacing` apart. The page draws no background of its own.
struct ScrollPage {
    QWidget* page;
    QWidget* column;
    QVBoxLayout* layout;
};
ScrollPage makeLeftAlignedPage(int maximumWidth, int padding, int spacing);

// Puts `page` into `area` and keeps it transparent (the area would fill its background).
void setScrollPage(QScrollArea* area, QWidget* page);

} // namespace tavrin
