#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tavrin {

// Texts from files, users or servers are always shown as plain text: a file name such as
// "<b>x</b>.jpg" must appear literally, never as markup or a link.

// A label that shows `text` as plain text.
QLabel* makePlainLabel(const QString& text = {}, QWidget* parent = nullptr);

// Makes `label` plain-text and shows `text` in it.
void setPlainText(QLabel* label, const QString& text);

// A tooltip text that shows `text` literally (Qt renders tooltips that look like markup as
// rich text): pass it to setToolTip.
QString plainToolTip(const QString& text);

// Doubles every '&' so that a button, action or menu title shows `text` literally instead of
// turning the next letter into a keyboard mnemonic ("Tom & Jerry").
QString escapeMnemonics(const QString& text);

} // namespace tavrin
