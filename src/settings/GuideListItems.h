#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tavrin {

// The item text of a guide list: callout, primary colour, plain, wrapping without truncation.
QLabel* makeGuideItemLabel(const QString& text, QWidget* parent);

} // namespace tavrin
