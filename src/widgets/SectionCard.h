#pragma once

#include "widgets/Card.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tavrin {

// A titled card grouping controls: the title (headline) above the content, 12 apart, with a
// 14-pixel margin, on a rounded fill (radius 16, control background) outlined in white at 6 %.
// It sets no width of its own.
class SectionCard : public Card {
    Q_OBJECT
public:
    explicit SectionCard(const QString& title = {}, QWidget* content = nullptr, QWidget* parent = nullptr);

    QString title() const;

    // The content widget, or null. setContent takes ownership and deletes the previous one.
    QWidget* content() const { return content_; }
    void setContent(QWidget* content);

    // The vertical layout of the content: makes an empty content widget (margins 0,
    // spacing 8) first when the card has none, so callers can add widgets directly. Null when
    // the content was given with another kind of layout.
    QVBoxLayout* contentLayout();

    QLabel* titleLabel() const { return titleLabel_; }

private:
    QVBoxLayout* layout_;
    QLabel* titleLabel_;
    QWidget* content_ = nullptr;
};

} // namespace tavrin
