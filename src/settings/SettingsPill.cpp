/*
 * Sets the capsule's look and does nothing else: a semibold caption font, the primary text colour,
 * an 8%-white fill and 10/6 px margins; CapsuleLabel does the drawing and layout.
 */
#include "settings/SettingsPill.h"

#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

namespace tavrin {

SettingsPill::SettingsPill(const QString& label, Icon symbol, QWidget* parent)
    : CapsuleLabel(label, symbol,
                   Style{textFont(TextStyle::caption, QFont::DemiBold), SharedColors::primaryText(),
                         // A thin translucent material over the window's gradient.
                         SharedColors::white(0.08), QMargins(10, 6, 10, 6)},
                   parent) {}

} // namespace tavrin

#include "moc_SettingsPill.cpp"
