/*
 * Small builders for the settings pages: column layouts, a vertical scroll area and a left-aligned
 * page to put in it.
 */
#include "settings/ScrollPage.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {

QVBoxLayout* makeColumnLayout(QWidget* owner, int spacing, int margin) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

QScrollArea* makeVerticalScrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page is resized with the area, so its width always matches the visible width.
    area->setWidgetResizable(true);
    return area;
}

ScrollPage makeLeftAlignedPage(int maximumWidth, int padding, int spacing) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maximumWidth);
    QVBoxLayout* layout = makeColumnLayout(column, spacing, padding);
    row->addWidget(column, 1);
    // The column has stretch 1 and grows only up to its maximum width; the stretch after it takes
    // whatever is left, which keeps the column on the left.
    row->addStretch(0);
    return {page, column, layout};
}

void setScrollPage(QScrollArea* area, QWidget* page) {
    area->setWidget(page);
    page->setAutoFillBackground(false);
}

} // namespace tavrin
