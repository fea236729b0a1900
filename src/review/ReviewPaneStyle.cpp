/*
 * Helpers that give the Review side panes a bounded width, the window background, a vertically
 * scrolling column and thin plain dividers.
 */
#include "review/ReviewPaneStyle.h"

#include "widgets/SharedColors.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tavrin::ReviewPaneStyle {

// The pane's own palette gets the window colour; autoFillBackground makes Qt paint it behind the
// children.
void setUpPane(QWidget* pane, int minimumWidth, int maximumWidth) {
    pane->setMinimumWidth(minimumWidth);
    pane->setMaximumWidth(maximumWidth);
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, SharedColors::windowBackground());
    pane->setPalette(palette);
}

// The layout goes on the pane itself, so a pane can hold only one such column. Because the scroll
// area is widget-resizable and never scrolls sideways, its widget follows the pane's width.
QScrollArea* addScrollingColumn(QWidget* pane) {
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new QScrollArea(pane);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scrollArea);
    return scrollArea;
}

QFrame* makeDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    SharedColors::setForeground(divider, SharedColors::white(0.1));
    return divider;
}

} // namespace tavrin::ReviewPaneStyle
