#pragma once

class QWidget;

namespace tavrin {

// Escape closes the window as its close button would, as in a dialog; a popup of the window (a
// picker's list) takes its Escape first. Without a window manager it is, beside Ctrl+W, the only
// way to close it from the keyboard.
void closeOnEscape(QWidget* window);

} // namespace tavrin
