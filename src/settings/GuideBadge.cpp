/*
 * Sets up the badge as a capsule of medium caption text in the secondary colour on the under-page
 * background, padded 8 by 4.
 */
#include "settings/GuideBadge.h"

#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

namespace tavrin {

GuideBadge::GuideBadge(const QString& text, QWidget* parent)
    : CapsuleLabel(text, std::nullopt,
                   Style{textFont(TextStyle::caption, QFont::Medium), SharedColors::secondaryText(),
                         SharedColors::underPageBackground(), QMargins(8, 4, 8, 4)},
                   parent) {}

} // namespace tavrin

#include "moc_GuideBadge.cpp"
