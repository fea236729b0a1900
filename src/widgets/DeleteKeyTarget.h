#pragma once

class QWidget;

namespace tavrin {

// The Delete and Backspace keys delete the selected photos in every mode, except while a text
// field has the keyboard focus: there they edit the text.

// Whether `widget` edits text (a line edit, a spin box, an editable combo box or text editor).
bool isTextField(const QWidget* widget);
// Whether the Delete key, pressed with `focus` holding the keyboard (none: the window itself),
// asks to delete the selected photos.
bool acceptsDeleteKey(const QWidget* focus);

} // namespace tavrin
