#pragma once

class QFrame;
class QScrollArea;
class QWidget;

namespace tavrin {

// The look the Review side panes share.
namespace ReviewPaneStyle {
// Fills the pane with the window background and keeps its width within the bounds.
void setUpPane(QWidget* pane, int minimumWidth, int maximumWidth);
// A column that scrolls vertically and never sideways, filling the pane; its widget is set by
// the caller.
QScrollArea* addScrollingColumn(QWidget* pane);
// A thin horizontal divider between groups.
QFrame* makeDivider(QWidget* parent);
} // namespace ReviewPaneStyle

} // namespace tavrin
