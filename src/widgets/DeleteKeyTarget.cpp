/*
 * Decides whether Delete goes to the photos or to the focused widget. A widget counts as a text
 * field if it is a line edit, a spin box, an editable combo box, or a text editor that is not
 * read-only.
 */
#include "widgets/DeleteKeyTarget.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tavrin {

bool isTextField(const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    if (qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) {
        return true;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    return false;
}

// A null focus is no text field, so the key deletes when nothing has focus.
bool acceptsDeleteKey(const QWidget* focus) { return !isTextField(focus); }

} // namespace tavrin
