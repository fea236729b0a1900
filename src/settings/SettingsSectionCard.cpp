/*
 * Builds the card's layout in a fixed order. A header row comes first: the symbol tile aligned to
 * the top, then a column with the headline title and the wrapped secondary-colour subtitle, which
 * takes the rest of the width. The caller's body widget follows, then a stretch. The card takes
 * over the body, and title() reads back the title label.
 */
#include "settings/SettingsSectionCard.h"

#include "settings/ScrollPage.h"
#include "settings/SymbolTile.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr int kSectionPadding = 16;
constexpr qreal kSectionCornerRadius = 18;
} // namespace

SettingsSectionCard::SettingsSectionCard(const QString& title, const QString& subtitle, Icon symbol,
                                         QWidget* body, QWidget* parent)
    : Card(CardLook::standard(kSectionCornerRadius), parent), tile_(new SymbolTile(symbol, 30, 9, 16, this)), titleLabel_(makePlainLabel(title, this)),
      subtitleLabel_(makePlainLabel(subtitle, this)), body_(body) {
    QVBoxLayout* layout = makeColumnLayout(this, 14, kSectionPadding);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(tile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    titleLabel_->setFont(textFont(TextStyle::headline));
    subtitleLabel_->setFont(textFont(TextStyle::caption));
    subtitleLabel_->setWordWrap(true);
    SharedColors::setForeground(subtitleLabel_, SharedColors::secondaryText());
    texts->addWidget(titleLabel_);
    texts->addWidget(subtitleLabel_);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    // The card becomes the body's parent, so the body is deleted with the card, even when it
    // arrived with no parent, as the settings view's bodies do.
    body_->setParent(this);
    layout->addWidget(body_);
    // The stretch takes the spare height when the grid makes the card taller than its content, so
    // the header and body stay at the top.
    layout->addStretch(1);
}

// Reads the label back, so it returns exactly the title given at construction.
QString SettingsSectionCard::title() const { return titleLabel_->text(); }

} // namespace tavrin

#include "moc_SettingsSectionCard.cpp"
