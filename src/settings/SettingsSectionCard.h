#pragma once

#include "widgets/Card.h"
#include "widgets/Icon.h"

class QLabel;
class QVBoxLayout;

namespace tavrin {

class SymbolTile;

// A card of the settings window: a header (accent symbol tile, title, subtitle) above the
// card's body, on a rounded fill with a faint outline. It fills its grid cell; the content
// stays at the top left.
class SettingsSectionCard final : public Card {
    Q_OBJECT
public:
    SettingsSectionCard(const QString& title, const QString& subtitle, Icon symbol, QWidget* body,
                        QWidget* parent = nullptr);

    QString title() const;
    QWidget* body() const { return body_; }

private:
    SymbolTile* tile_;
    QLabel* titleLabel_;
    QLabel* subtitleLabel_;
    QWidget* body_;
};

} // namespace tavrin
