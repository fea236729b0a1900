#pragma once

#include "settings/UserGuideSection.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace tavrin {

class SectionCard;

// The guide's right-hand pane: a scrolling column, at most 960 wide, of the section's hero card
// (symbol, title, subtitle, introduction) and one card per block with its list.
class UserGuideDetailView final : public QWidget {
    Q_OBJECT
public:
    explicit UserGuideDetailView(UserGuideSection section, QWidget* parent = nullptr);

    UserGuideSection section() const { return section_; }
    // Shows another section from its top.
    void setSection(UserGuideSection section);

    QScrollArea* scrollArea() const { return scrollArea_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* subtitleLabel() const { return subtitleLabel_; }
    QLabel* introductionLabel() const { return introductionLabel_; }
    QList<SectionCard*> blockCards() const { return blockCards_; }

private:
    void build();

    UserGuideSection section_;
    QScrollArea* scrollArea_;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QLabel* introductionLabel_ = nullptr;
    QList<SectionCard*> blockCards_;
};

} // namespace tavrin
