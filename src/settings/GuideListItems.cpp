/*
 * Makes the item label shared by the bullet and numbered guide lists: callout font, wrapping,
 * pinned to the top left so it lines up with its marker.
 */
#include "settings/GuideListItems.h"

#include "widgets/PlainText.h"
#include "widgets/TextStyle.h"

#include <QLabel>

namespace tavrin {

QLabel* makeGuideItemLabel(const QString& text, QWidget* parent) {
    QLabel* label = makePlainLabel(text, parent);
    label->setFont(textFont(TextStyle::callout));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace tavrin
