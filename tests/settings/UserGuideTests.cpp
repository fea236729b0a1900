/*
 * Checks the user guide's content table and its view: the nine sections and their texts in order,
 * which sidebar row is selected and how that shows in fonts and accessibility, which blocks each
 * section shows and which of them are numbered, and the sidebar's width limits. The fixture builds
 * one view at its minimum size and shows it before each test. Its click() sends a real mouse click
 * to a row's centre. shownBlock() reads a card back by asking which list widget its content is,
 * and allGuideTexts() flattens every section's texts so they can be searched.
 */
#include "settings/GuideBulletList.h"
#include "settings/GuideNumberedList.h"
#include "settings/UserGuideDetailView.h"
#include "settings/UserGuideSection.h"
#include "settings/UserGuideSidebarRow.h"
#include "settings/UserGuideView.h"
#include "widgets/SectionCard.h"

#include <QAccessible>
#include <QLabel>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// The item texts of one block card, and whether its list is numbered.
struct ShownBlock {
    QString heading;
    bool numbered = false;
    QStringList items;
    // The label widgets themselves, so tests can check their text format and wrapping, not only
    // their strings.
    QList<QLabel*> labels;
};

// A numbered list is tried first; content that is neither list type leaves numbered false and
// items and labels empty.
ShownBlock shownBlock(SectionCard* card) {
    ShownBlock block;
    block.heading = card->title();
    if (auto* numbered = qobject_cast<GuideNumberedList*>(card->content())) {
        block.numbered = true;
        block.items = numbered->items();
        block.labels = numbered->itemLabels();
    } else if (auto* bullets = qobject_cast<GuideBulletList*>(card->content())) {
        block.items = bullets->items();
        block.labels = bullets->itemLabels();
    }
    return block;
}

// Section by section in kAllUserGuideSections order: title, subtitle, introduction, then each
// block's heading followed by its items; duplicates are kept.
QStringList allGuideTexts() {
    QStringList texts;
    for (const UserGuideSection section : kAllUserGuideSections) {
        const UserGuideSectionContent& c = guideContent(section);
        texts << c.title << c.subtitle << c.introduction;
        for (const UserGuideBlock& block : c.blocks) {
            texts << block.heading << block.items;
        }
    }
    return texts;
}

class UserGuideTest : public ::testing::Test {
protected:
    UserGuideTest() {
        // Sized at its minimum so the sidebar width checks start from the smallest size these
        // constants give.
        guide.resize(UserGuideView::kMinimumWidth, UserGuideView::kMinimumHeight);
        guide.show();
    }
    void click(UserGuideSection section) {
        // The press lands at the centre of the row's own rect, so it is always inside the row
        // whatever its size.
        QTest::mouseClick(guide.sidebarRow(section), Qt::LeftButton, {}, guide.sidebarRow(section)->rect().center());
    }
    UserGuideView guide;
};

TEST(UserGuideContent, NineSectionsInOrderWithTheirTexts) {
    QStringList titles;
    for (const UserGuideSection section : kAllUserGuideSections) {
        const UserGuideSectionContent& content = guideContent(section);
        EXPECT_EQ(content.section, section);
        // Round trip: each section's raw text must map back to the same section.
        EXPECT_EQ(userGuideSectionFromRaw(rawValue(section)), section);
        titles.append(content.title);
    }
    EXPECT_EQ(titles, (QStringList{"Overview", "Import & Library", "Grid", "Review", "Develop", "Learn", "AI Analysis",
                                   "Settings & Account", "Storage & Commands"}));
    EXPECT_EQ(rawValue(UserGuideSection::storageCommands), "storageCommands");
    // Raw values are identifiers such as storageCommands, not display titles, so a title maps to
    // no section.
    EXPECT_FALSE(userGuideSectionFromRaw("Overview"));

    // Linux words only; the two items with backquotes keep them.
    const QStringList texts = allGuideTexts();
    for (const QString& text : texts) {
        // Any text holding one of these fails, and the streamed text names which one it was.
        EXPECT_FALSE(text.contains("macOS") || text.contains("Metal") || text.contains(QChar(0x2318))) << text.toStdString();
    }
    // Backquoted spans stay in the stored text exactly as written, backquotes included.
    EXPECT_TRUE(texts.contains("Start with File > Import Photos or the `Ctrl+O` shortcut."));
    EXPECT_TRUE(texts.contains("Zoom is normalized so `0` means preview and `1` means full-definition `1:1`."));
}

TEST_F(UserGuideTest, OpensOnOverviewWithItsNumberedWorkflow) {
    EXPECT_EQ(guide.selectedSection(), UserGuideSection::overview);
    for (UserGuideSidebarRow* row : guide.sidebarRows()) {
        const bool overview = row->section() == UserGuideSection::overview;
        EXPECT_EQ(row->isSelected(), overview);
        // Selection also shows in weight: DemiBold for the selected row, Normal for every other.
        EXPECT_EQ(row->titleFont().weight(), overview ? QFont::DemiBold : QFont::Normal);
    }
    const UserGuideDetailView* detail = guide.detailView();
    EXPECT_EQ(detail->titleLabel()->text(), "Overview");
    EXPECT_EQ(detail->subtitleLabel()->text(), "How Tavrin is organized");
    EXPECT_TRUE(detail->introductionLabel()->text().startsWith("Tavrin is a native Linux photo workflow app"));
    // Asserted rather than expected, so that indexing cards 1 and 2 below stays in range.
    ASSERT_EQ(detail->blockCards().size(), 3);
    const ShownBlock middle = shownBlock(detail->blockCards()[1]);
    EXPECT_EQ(middle.heading, "Recommended workflow");
    EXPECT_TRUE(middle.numbered);
    auto* list = qobject_cast<GuideNumberedList*>(detail->blockCards()[1]->content());
    QStringList numbers;
    // The visible numbers, separate from the item labels, must run 1 to 5 in order.
    for (const QLabel* label : list->numberLabels()) {
        numbers.append(label->text());
    }
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_FALSE(shownBlock(detail->blockCards()[0]).numbered);
    EXPECT_FALSE(shownBlock(detail->blockCards()[2]).numbered);
}

TEST_F(UserGuideTest, ClickingARowShowsItsSectionAlone) {
    for (const UserGuideSection section : kAllUserGuideSections) {
        // Names the section in any failure raised during this iteration.
        SCOPED_TRACE(rawValue(section).toStdString());
        click(section);
        EXPECT_EQ(guide.selectedSection(), section);
        const UserGuideDetailView* detail = guide.detailView();
        EXPECT_EQ(detail->titleLabel()->text(), guideContent(section).title);
        // Grid shows two blocks; every other section shows three.
        EXPECT_EQ(detail->blockCards().size(), section == UserGuideSection::grid ? 2 : 3);
        int selected = 0;
        for (UserGuideSidebarRow* row : guide.sidebarRows()) {
            selected += row->isSelected() ? 1 : 0;
            EXPECT_EQ(row->isSelected(), row->section() == section);
            // The accessible interface must carry the same selected state as the row, and the
            // row's title as its name.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->state().selected, row->isSelected());
            EXPECT_EQ(accessible->text(QAccessible::Name), row->title());
        }
        // Exactly one row is selected after each click, never none or several.
        EXPECT_EQ(selected, 1);
        // Only numbered list in the whole guide: the overview's workflow.
        for (SectionCard* card : detail->blockCards()) {
            // Only the overview's second card may be numbered; every other card in every section
            // must not be.
            EXPECT_EQ(shownBlock(card).numbered, section == UserGuideSection::overview && card == detail->blockCards()[1]);
        }
    }
}

TEST_F(UserGuideTest, StorageSectionTextsAreShownExactly) {
    click(UserGuideSection::storageCommands);
    const QList<SectionCard*> cards = guide.detailView()->blockCards();
    ASSERT_EQ(cards.size(), 3);
    const ShownBlock menu = shownBlock(cards[0]);
    EXPECT_EQ(menu.heading, "Menu actions");
    EXPECT_EQ(menu.items.size(), 4);
    const ShownBlock help = shownBlock(cards[1]);
    // Asserted so that labels[2] below is valid.
    ASSERT_EQ(help.labels.size(), 3);
    // The typographic apostrophe, converted with fromUtf8, must come through to the label
    // unchanged.
    EXPECT_EQ(help.labels[2]->text(),
              QString::fromUtf8("The guide itself is intentionally native so it can stay consistent with the rest of the "
                                "app\u2019s controls and colors."));

    click(UserGuideSection::importLibrary);
    const ShownBlock importing = shownBlock(guide.detailView()->blockCards()[0]);
    EXPECT_EQ(importing.labels[0]->text(), "Start with File > Import Photos or the `Ctrl+O` shortcut.");
    // PlainText shows the backquotes literally instead of letting the label interpret the text,
    // and wordWrap lets long items fold.
    EXPECT_EQ(importing.labels[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(importing.labels[0]->wordWrap());
}

TEST_F(UserGuideTest, SidebarStaysWithinItsWidthsAndSubtitlesWithinTwoLines) {
    // Lets pending layout events run before the width is read.
    QCoreApplication::processEvents();
    const int width = guide.sidebar()->width();
    EXPECT_GE(width, UserGuideView::kSidebarMinimumWidth);
    EXPECT_LE(width, UserGuideView::kSidebarMaximumWidth);
    // Pushing the splitter to both extremes checks that the sidebar is held at its maximum and
    // then at its minimum width.
    guide.splitter()->setSizes({1000, 100});
    QCoreApplication::processEvents();
    EXPECT_LE(guide.sidebar()->width(), UserGuideView::kSidebarMaximumWidth);
    guide.splitter()->setSizes({10, 2000});
    QCoreApplication::processEvents();
    EXPECT_GE(guide.sidebar()->width(), UserGuideView::kSidebarMinimumWidth);

    // A row far narrower than the sidebar still draws its subtitle in two lines at most.
    UserGuideSidebarRow row(UserGuideSection::learn);
    // heightForWidth gives the height the row needs at 110 pixels, so the row is sized as a layout
    // would size it.
    row.resize(110, row.heightForWidth(110));
    const QStringList lines = row.subtitleLines();
    // Exactly two lines, the last ending in the given character, so the Learn subtitle must not
    // fit whole in two lines at this width.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
}

} // namespace
