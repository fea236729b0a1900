/*
 * Builds a fixed pill for one count. The title and value are stored for the accessors and drawn
 * once in the constructor, so a changed count needs a new pill.
 */
#include "learn/ui/CreativePairingStatPill.h"

#include "learn/ui/LearnWidgets.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavrin {

CreativePairingStatPill::CreativePairingStatPill(const QString& title, int value, const QColor& color, QWidget* parent)
    : Card(CardLook{SharedColors::withOpacity(SharedColors::underPageBackground(), 0.6), Qt::transparent, 10}, parent),
      title_(title), value_(value) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    // The swatch is a small fixed 10 by 10 card filled with the count's colour.
    auto* swatch = new Card(CardLook{color, Qt::transparent, 4});
    swatch->setFixedSize(10, 10);
    row->addWidget(swatch);
    row->addWidget(learnview::label(title, TextStyle::caption, std::nullopt, SharedColors::secondaryText()));
    row->addStretch(1);
    row->addWidget(learnview::label(QString::number(value), TextStyle::caption, QFont::DemiBold));
    // The stretch keeps the value at the right edge of a pill at most 180 pixels wide.
    setMaximumWidth(180);
}

} // namespace tavrin

#include "moc_CreativePairingStatPill.cpp"
