#include "widgets/DeleteKeyTarget.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace tavrin {

namespace {

constexpr const char* kDeleteKeyTargetProperty = "tavrinDeleteKeyTarget";

bool editsText(const QWidget* widget) {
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

} // namespace

void setDeleteKeyTarget(QWidget* view, bool target) {
    if (view != nullptr) {
        view->setProperty(kDeleteKeyTargetProperty, target);
    }
}

bool acceptsDeleteKey(const QWidget* focus) {
    if (focus == nullptr || editsText(focus)) {
        return false;
    }
    for (const QWidget* widget = focus; widget != nullptr; widget = widget->parentWidget()) {
        if (widget->property(kDeleteKeyTargetProperty).toBool()) {
            return true;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

} // namespace tavrin
