#pragma once

class QWidget;

namespace tavrin {

// The Delete and Backspace keys delete the selected photos only while a view that shows them as a
// selection has the keyboard focus (the grid, the preview, the filmstrip), never while a text
// field or any other control is being used. Such views mark themselves; the menu command asks.

// Marks `view` (and so every widget inside it) as a place where the Delete key deletes the
// selected photos.
void setDeleteKeyTarget(QWidget* view, bool target = true);
// Whether `focus` or one of its ancestors is marked. A text field never is, wherever it lies.
bool acceptsDeleteKey(const QWidget* focus);

} // namespace tavrin
