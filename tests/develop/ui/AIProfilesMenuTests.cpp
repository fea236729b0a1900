/*
 * Tests the AI profile menu: which assets a chosen profile is applied to, how profile chips wrap
 * into rows, and how the menu's items follow each profile's count and hand a choice to the develop
 * store. The store test runs on DevelopStoreTest, so the store's refusal shows up as a collected
 * status text.
 */
#include "core/Identifiers.h"
#include "develop/ui/AIProfilesMenu.h"
#include "DevelopUiTestSupport.h"
#include "widgets/WrappingTagLayout.h"

#include <QMenu>
#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

TEST(AIProfilesMenuTest, TargetsTheSelectionOnlyWhenOpenedOnPartOfIt) {
    const QList<QUuid> selected{makeUuid(), makeUuid(), makeUuid()};
    // Opened on the second of three selected assets, the whole selection is targeted; opened on an
    // asset outside it, only that asset is.
    EXPECT_EQ(AIProfilesMenu::targetAssetIDs(selected[1], selected), selected);
    const QUuid other = makeUuid();
    EXPECT_EQ(AIProfilesMenu::targetAssetIDs(other, selected), QList<QUuid>{other});
}

TEST(AIProfilesMenuTest, ChipsFlowIntoRows) {
    const QList<QSize> chips{{80, 30}, {90, 30}, {100, 30}, {60, 30}, {120, 30}};
    // With spacing 8, the chips sit at 0, 80+8=88 and 88+90+8=186; the fourth would end at
    // 186+100+8+60=354, past 300, so it wraps to y=30+8=38, and the fifth starts at 60+8=68.
    const QList<QPoint> at = WrappingTagLayout::placements(chips, QRect(0, 0, 300, 68), 8);
    EXPECT_EQ(at, (QList<QPoint>{{0, 0}, {88, 0}, {186, 0}, {0, 38}, {68, 38}}));
    // Two rows of height 30 plus one gap of 8 give 68, and the width comes back as the full 300
    // offered.
    EXPECT_EQ(WrappingTagLayout::sizeThatFits(chips, 300, 8), QSize(300, 68));
}

class AIProfilesMenuStoreTest : public DevelopStoreTest {};

TEST_F(AIProfilesMenuStoreTest, ItemsFollowTrainingAndTheStoreState) {
    QMenu menu;
    // With no profiles and no targets the submenu still appears, holding a single disabled
    // placeholder item.
    QMenu* empty = AIProfilesMenu::fill(menu, store, {}, {});
    EXPECT_EQ(empty->title(), QStringLiteral("Apply AI profile"));
    ASSERT_EQ(empty->actions().size(), 1);
    EXPECT_EQ(empty->actions()[0]->text(), QStringLiteral("No AI profiles available"));
    EXPECT_FALSE(empty->actions()[0]->isEnabled());

    LearnProfile trained;
    trained.id = makeUuid();
    trained.name = QStringLiteral("Warm & soft");
    LearnProfile untrained;
    untrained.id = makeUuid();
    untrained.name = QStringLiteral("Cool");
    const QList<QUuid> targets{makeUuid(), makeUuid(), makeUuid()};
    QMenu* filled = AIProfilesMenu::fill(menu, store, {{trained, 2}, {untrained, 0}}, targets);
    ASSERT_EQ(filled->actions().size(), 2);
    // QAction text reads a single & as a mnemonic marker, so the name's ampersand is expected
    // doubled.
    EXPECT_EQ(filled->actions()[0]->text(), QStringLiteral("Warm && soft"));
    EXPECT_TRUE(filled->actions()[0]->isEnabled());
    // The profile paired with 0 gets a disabled item, and the one paired with 2 an enabled one.
    EXPECT_FALSE(filled->actions()[1]->isEnabled());

    // Choosing the item hands the profile and all three assets to the store, which refuses a
    // profile without a trained model.
    filled->actions()[0]->trigger();
    EXPECT_TRUE(waitUntil([&] { return statuses.contains(QStringLiteral("That profile has no trained photos yet.")); }));
}

} // namespace
} // namespace tavrin::test
