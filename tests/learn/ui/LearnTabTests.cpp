/*
 * Checks the Learn mode view's library tab: its metric cards, the originals and edited folder tree
 * cards, and the header card's import buttons, status and progress. Each test seeds a document,
 * shows the view and reads the tab through libraryTab. The tests cover how folders used by a
 * profile refuse removal, how every tree level stays expanded with no collapse arrow, and how the
 * import buttons follow the store's busy state. A separate test checks that building a
 * LearnProgressBlock shows no top-level window.
 */
#include "learn/ui/LearnHeaderCard.h"
#include "learn/ui/LearnMetricCard.h"
#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/LearnSectionView.h"
#include "learn/ui/LearnTab.h"
#include "learn/ui/LearnTreeCard.h"
#include "learn/workflow/LearnStore.h"
#include "LearnUiTestSupport.h"
#include "widgets/FolderTreeView.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace tavrin::test {
namespace {

using LearnTabTest = LearnUiTest;

// The library is the section shown first, so the current view is cast straight away. The result is
// null if it is another widget.
LearnTab* libraryTab(LearnModeView& modeView) { return qobject_cast<LearnTab*>(modeView.sectionView()->currentView()); }

TEST_F(LearnTabTest, NothingImportedShowsZerosAndEmptyTrees) {
    LearnTab* tab = libraryTab(showView());
    ASSERT_NE(tab, nullptr);
    // With nothing imported, every metric card reads zero. The card title is streamed so a failure
    // names the card.
    for (LearnMetricCard* card : tab->metricCards()) {
        EXPECT_EQ(card->value(), "0") << card->title().toStdString();
    }
    EXPECT_EQ(tab->originalsCard()->countLabel(), "0 folders");
    EXPECT_EQ(tab->editedCard()->fileLabel(), "0 files");
    EXPECT_FALSE(tab->originalsCard()->showsTree());
    EXPECT_FALSE(tab->editedCard()->showsTree());
    EXPECT_TRUE(tab->headerCard()->progressBlock()->isHidden());
    EXPECT_TRUE(tab->headerCard()->importOriginalsButton()->isEnabled());
    EXPECT_EQ(tab->headerCard()->statusLabel()->text(), "Ready");
}

TEST_F(LearnTabTest, UsedFoldersKeepAGreyDisabledTrashWithTheReason) {
    LearnDocument document;
    document.files = {learnFile(path("E/used/one.jpg"), LearnFileType::edited),
                      learnFile(path("E/free/two.jpg"), LearnFileType::edited),
                      learnFile(path("O/raw/three.cr2"), LearnFileType::original)};
    document.profiles = {learnProfile("<b>Film</b> 'n' \"grain\"", {path("E/used")})};
    LearnModeView& modeView = showView(document);
    LearnTab* tab = libraryTab(modeView);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->editedCard()->showsTree(); }));
    // The second metric card counts the edited files, and both seeded edited files are in it.
    EXPECT_EQ(tab->metricCards()[1]->value(), "2");
    EXPECT_EQ(tab->editedCard()->countLabel(), "2 folders");

    FolderTreeView* tree = tab->editedCard()->tree();
    const QModelIndex used = tree->indexForPath(path("E/used"));
    const QModelIndex free = tree->indexForPath(path("E/free"));
    ASSERT_TRUE(used.isValid());
    ASSERT_TRUE(free.isValid());
    EXPECT_TRUE(tree->isPathShown(path("E/used"))) << "every level shows";
    // E/used is listed in the profile's source folders, so it is not removable. Its tip names the
    // profile, markup and quotes included.
    EXPECT_FALSE(used.data(FolderTreeView::removableRole).toBool());
    // Both sides go through plainToolTip before they are compared.
    EXPECT_EQ(plainToolTip(used.data(FolderTreeView::removalTipRole).toString()),
              plainToolTip("Used by profile <b>Film</b> 'n' \"grain\"."));
    EXPECT_TRUE(free.data(FolderTreeView::removableRole).toBool());
    EXPECT_EQ(free.data(FolderTreeView::removalTipRole).toString(), "Remove folder from library");

    // Pressing the trash on a folder that is not removable does nothing. Only the free folder
    // produces a pending request.
    tree->pressRemove(used);
    EXPECT_FALSE(modeView.pendingDeletion().has_value());
    tree->pressRemove(free);
    ASSERT_TRUE(modeView.pendingDeletion().has_value());
    EXPECT_EQ(*modeView.pendingDeletion(), LearnDeletionRequest::libraryFolder(path("E/free"), LearnFileType::edited));
    EXPECT_EQ(store->files().size(), 3); // nothing is removed before the confirmation
}

TEST_F(LearnTabTest, NestedFoldersShowNoCollapseArrow) {
    LearnDocument document;
    document.files = {learnFile(path("E/trip/day1/a/one.jpg"), LearnFileType::edited),
                      learnFile(path("E/trip/day1/b/two.jpg"), LearnFileType::edited),
                      learnFile(path("E/trip/day2/three.jpg"), LearnFileType::edited)};
    LearnTab* tab = libraryTab(showView(document));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->editedCard()->showsTree(); }));
    FolderTreeView* tree = tab->editedCard()->tree();
    // A folder below the top level that holds folders itself: its indentation is where an
    // arrow would be drawn.
    std::optional<QModelIndex> nested;
    // Walks the model depth first and stops at the first row below the top level that itself has
    // children, since only such a row would carry a collapse arrow in its indentation.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        for (int row = 0; row < tree->model()->rowCount(parent) && !nested; ++row) {
            const QModelIndex index = tree->model()->index(row, 0, parent);
            if (level > 0 && tree->model()->rowCount(index) > 0) {
                nested = index;
            }
            walk(index, level + 1);
        }
    };
    walk(QModelIndex(), 0);
    ASSERT_TRUE(nested.has_value());
    EXPECT_TRUE(tree->isExpanded(*nested));
    // The visual rect is only valid once the tree has been laid out and shown, so the test waits
    // for it.
    ASSERT_TRUE(waitUntil([&] { return tree->isVisible() && tree->visualRect(*nested).isValid(); }));
    const QRect item = tree->visualRect(*nested);
    ASSERT_GE(item.left(), tree->indentation());
    // The grab is in device pixels while the rects are in logical pixels, so each logical point is
    // scaled by the ratio. For example, at ratio 2 the logical point (10, 5) reads image pixel
    // (20, 10).
    const QImage picture = tree->viewport()->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    // The strip of one indentation width just left of the item is where a branch arrow would be
    // painted.
    const QRect branch(item.left() - tree->indentation(), item.top(), tree->indentation(), item.height());
    // The strip's top-left pixel is taken as the background. Any pixel in the strip that differs
    // from it counts as a drawn mark.
    const QColor background = picture.pixelColor(QPoint(branch.left(), branch.top()) * ratio);
    int marked = 0;
    for (int y = branch.top(); y <= branch.bottom(); ++y) {
        for (int x = branch.left(); x <= branch.right(); ++x) {
            marked += picture.pixelColor(QPoint(x, y) * ratio) != background ? 1 : 0;
        }
    }
    EXPECT_EQ(marked, 0) << "every level is always shown; nothing offers to collapse it";
}

TEST_F(LearnTabTest, ImportButtonsFollowTheBusyMark) {
    LearnDocument document;
    document.files = {learnFile(path("E/a/one.jpg"), LearnFileType::edited)};
    LearnTab* tab = libraryTab(showView(document));
    // runPairing marks the store busy at once, before any events run, so both import buttons are
    // already disabled when checked.
    store->runPairing();
    EXPECT_TRUE(store->isBusy());
    EXPECT_FALSE(tab->headerCard()->importOriginalsButton()->isEnabled());
    EXPECT_FALSE(tab->headerCard()->importEditedButton()->isEnabled());
    // Once pairing settles, the busy mark clears, the buttons come back and the status label
    // reports the finish.
    settle(*store);
    EXPECT_TRUE(tab->headerCard()->importEditedButton()->isEnabled());
    EXPECT_EQ(tab->headerCard()->statusLabel()->text(), "Pairing finished.");
}

// Building a progress block opens no window of its own: a stray window would take the activation
// from the main window, and its menu shortcuts would stop working.
TEST(LearnProgressBlockTest, BuildingItOpensNoWindow) {
    // Counts Show events of top-level widgets across the whole application. It returns false so
    // every event still reaches its target.
    struct WindowShows : QObject {
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
                ++count;
            }
            return false;
        }
    } shows;
    QWidget window;
    // The window is shown before the filter goes in, so its own Show is not counted.
    window.show();
    qApp->installEventFilter(&shows);
    for (const bool showsLabel : {true, false}) {
        // Each block is parented to the shown window, in both the label and no-label forms. The
        // only label inside is visible exactly when the constructor asked for one.
        LearnProgressBlock block(showsLabel, nullptr, &window);
        EXPECT_EQ(block.findChild<QLabel*>()->isVisibleTo(&block), showsLabel);
    }
    qApp->removeEventFilter(&shows);
    EXPECT_EQ(shows.count, 0);
}

} // namespace
} // namespace tavrin::test
