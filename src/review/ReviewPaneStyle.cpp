#include "review/ReviewPaneStyle.h"

#include "widgets/SharedColors.h"

#include <QFrame>
#include <QWidget>

namespace tavrin::ReviewPaneStyle {

void setUpPane(QWidget* pane, int minimumWidth, int maximumWidth) {
    pane->setMinimumWidth(minimumWidth);
    pane->setMaximumWidth(maximumWidth);
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, SharedColors::windowBackground());
    pane->setPalette(palette);
}

QFrame* makeDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    SharedColors::setForeground(divider, SharedColors::white(0.1));
    return divider;
}

} // namespace tavrin::ReviewPaneStyle
