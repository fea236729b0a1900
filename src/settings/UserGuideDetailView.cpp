/*
 * Shows one guide section as a scrolling page inside a scroll area that the view owns. The
 * constructor and setSection both call build(). build() reads the section's content from
 * guideContent and makes a fresh page holding the hero card and one SectionCard per block. It then
 * swaps that page into the scroll area and records the new block cards for blockCards().
 */
#include "settings/UserGuideDetailView.h"

#include "settings/GuideBulletList.h"
#include "settings/GuideNumberedList.h"
#include "settings/ScrollPage.h"
#include "settings/SymbolTile.h"
#include "widgets/Card.h"
#include "widgets/PlainText.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr int kGuideMaximumContentWidth = 960;
constexpr int kPadding = 20;
} // namespace

UserGuideDetailView::UserGuideDetailView(UserGuideSection section, QWidget* parent)
    : QWidget(parent), section_(section), scrollArea_(makeVerticalScrollArea(this)) {
    QVBoxLayout* layout = makeColumnLayout(this, 0);
    // The scroll area and its viewport take the window background, so any area not covered by the
    // page matches the window.
    QPalette palette = scrollArea_->palette();
    palette.setColor(QPalette::Window, SharedColors::windowBackground());
    scrollArea_->setPalette(palette);
    scrollArea_->setBackgroundRole(QPalette::Window);
    scrollArea_->viewport()->setBackgroundRole(QPalette::Window);
    scrollArea_->viewport()->setAutoFillBackground(true);
    layout->addWidget(scrollArea_);
    build();
}

void UserGuideDetailView::setSection(UserGuideSection section) {
    // Choosing the section already shown rebuilds nothing, so the scroll position stays where it
    // is.
    if (section == section_) {
        return;
    }
    section_ = section;
    build();
}

void UserGuideDetailView::build() {
    const UserGuideSectionContent& content = guideContent(section_);
    // The list is emptied before rebuilding, so it only ever holds the cards of the page being
    // built.
    blockCards_.clear();

    const ScrollPage page = makeLeftAlignedPage(kGuideMaximumContentWidth, kPadding, 18);
    QWidget* column = page.column;
    QVBoxLayout* columnLayout = page.layout;

    // The hero: symbol on an accent circle, title and subtitle, then the introduction.
    auto* hero = new Card(CardLook::standard(20), column);
    QVBoxLayout* heroLayout = makeColumnLayout(hero, 12, 18);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    // A 34-pixel tile with radius 17 is drawn as a circle, with the 17-pixel symbol offset by 8.5
    // on each axis.
    heading->addWidget(new SymbolTile(content.symbol, 34, 17, 17, hero), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titleLabel_ = makePlainLabel(content.title, hero);
    titleLabel_->setFont(textFont(TextStyle::largeTitle, QFont::Bold));
    subtitleLabel_ = makePlainLabel(content.subtitle, hero);
    subtitleLabel_->setFont(textFont(TextStyle::headline));
    SharedColors::setForeground(subtitleLabel_, SharedColors::secondaryText());
    titles->addWidget(titleLabel_);
    titles->addWidget(subtitleLabel_);
    heading->addLayout(titles, 1);
    heroLayout->addLayout(heading);
    introductionLabel_ = makePlainLabel(content.introduction, hero);
    introductionLabel_->setFont(textFont(TextStyle::callout));
    introductionLabel_->setWordWrap(true);
    heroLayout->addWidget(introductionLabel_);
    columnLayout->addWidget(hero);

    auto* blocks = new QVBoxLayout;
    blocks->setSpacing(16);
    for (const UserGuideBlock& block : content.blocks) {
        // The cast gives both branches of the conditional the common type QWidget*, which the two
        // list classes would not otherwise share.
        QWidget* list = block.style == GuideListStyle::numbered ? static_cast<QWidget*>(new GuideNumberedList(block.items))
                                                                : new GuideBulletList(block.items);
        auto* card = new SectionCard(block.heading, list, column);
        blockCards_.append(card);
        blocks->addWidget(card);
    }
    columnLayout->addLayout(blocks);
    // The trailing stretch keeps the cards at the top when the page is shorter than the viewport.
    columnLayout->addStretch(1);

    // The previous page goes with its widgets; the new one starts at the top.
    setScrollPage(scrollArea_, page.page);
    scrollArea_->verticalScrollBar()->setValue(0);
}

} // namespace tavrin

#include "moc_UserGuideDetailView.cpp"
