/*
 * Drives the Learn mode view's creative profiles tab through its widgets and checks the results in
 * the shared LearnStore and the view's profiles store. Each test seeds a LearnDocument, opens the
 * profiles section with showProfiles, then types, clicks or activates tree rows. Where the tab
 * refreshes later, the test waits with waitUntil. It covers creating a profile, choosing which
 * profile shows, attaching ticked folders, and asking to remove a folder or a profile. In these
 * tests a removal only becomes a pending deletion request on the view and leaves the store
 * unchanged.
 */
#include "learn/ui/CreativeProfilesTab.h"
#include "learn/ui/LearnProfileHeader.h"
#include "learn/ui/LearnProfileRow.h"
#include "learn/ui/LearnSectionView.h"
#include "learn/workflow/LearnProfilesStore.h"
#include "learn/workflow/LearnStore.h"
#include "LearnUiTestSupport.h"
#include "widgets/FolderTreeView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tavrin::test {
namespace {

class CreativeProfilesTabTest : public LearnUiTest {
protected:
    // Switches the freshly shown view to the profiles section. The qobject_cast yields null if
    // that section's current view is not a CreativeProfilesTab, which is why callers assert on the
    // pointer before using it.
    CreativeProfilesTab* showProfiles(const LearnDocument& document) {
        LearnModeView& modeView = showView(document);
        modeView.setSelectedSection(LearnSection::profiles);
        return qobject_cast<CreativeProfilesTab*>(modeView.sectionView()->currentView());
    }
};

TEST_F(CreativeProfilesTabTest, CreatingKeepsBlankNamesOutAndAlwaysEmptiesTheField) {
    CreativeProfilesTab* tab = showProfiles({});
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->noProfilesLabel()->isVisibleTo(tab));
    EXPECT_FALSE(tab->showsProfile());

    // Typing only spaces must leave Create disabled, so the name is judged after trimming.
    QTest::keyClicks(tab->nameField(), "   ");
    EXPECT_FALSE(tab->createButton()->isEnabled());
    // The leading and trailing spaces are trimmed away, but the markup and quotes inside the name
    // are kept literally, as the stored name below shows.
    tab->nameField()->setText("  <b>Tom's</b> \"Film\"  ");
    EXPECT_TRUE(tab->createButton()->isEnabled());
    tab->createButton()->click();
    EXPECT_TRUE(tab->nameField()->text().isEmpty());
    ASSERT_EQ(store->profiles().size(), 1);
    EXPECT_EQ(store->profiles()[0].name, "<b>Tom's</b> \"Film\"");

    // The same name in a different case counts as a duplicate, so the duplicate check ignores
    // case.
    tab->nameField()->setText("<B>TOM'S</B> \"FILM\"");
    tab->createButton()->click();
    EXPECT_TRUE(tab->nameField()->text().isEmpty()); // refused as a duplicate, emptied all the same
    EXPECT_EQ(store->profiles().size(), 1);
    EXPECT_EQ(store->statusMessage(), "A profile named <B>TOM'S</B> \"FILM\" already exists.");

    // The header is built by a later refresh, so the test waits for it before reading its labels.
    ASSERT_TRUE(waitUntil([&] { return tab->showsProfile() && tab->header() != nullptr; }));
    EXPECT_EQ(tab->header()->nameLabel()->text(), "<b>Tom's</b> \"Film\"");
    // Plain text format keeps the tags in the name from being rendered as markup.
    EXPECT_EQ(tab->header()->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(tab->header()->folderCountLabel()->text(), "0 edited folders attached");
    ASSERT_EQ(tab->profileRows().size(), 1);
    EXPECT_EQ(tab->profileRows()[0]->lines(),
              QStringList({"<b>Tom's</b> \"Film\"", "0 edited folders", "0 trained photos", "0 trainable photos"}));
}

TEST_F(CreativeProfilesTabTest, AnUnknownSelectionShowsTheFirstProfileWithNoRowHighlighted) {
    LearnDocument document;
    document.profiles = {learnProfile("First", {path("E/a")}), learnProfile("Second")};
    // A fresh UUID matches no profile, so the tab falls back to showing the first profile but
    // highlights no row.
    document.selectedProfileID = QUuid::createUuid();
    CreativeProfilesTab* tab = showProfiles(document);
    ASSERT_TRUE(tab->showsProfile());
    EXPECT_EQ(tab->header()->nameLabel()->text(), "First");
    EXPECT_EQ(tab->header()->folderCountLabel()->text(), "1 edited folder attached");
    ASSERT_EQ(tab->profileRows().size(), 2);
    EXPECT_FALSE(tab->profileRows()[0]->isSelected());
    EXPECT_FALSE(tab->profileRows()[1]->isSelected());
    EXPECT_EQ(tab->profileRows()[0]->lines()[1], "1 edited folder");

    // Clicking a row selects that profile. The header text and the row highlight only change after
    // the refresh, hence the wait.
    tab->profileRows()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return tab->header()->nameLabel()->text() == "Second"; }));
    EXPECT_TRUE(tab->profileRows()[1]->isSelected());
}

TEST_F(CreativeProfilesTabTest, TickingFoldersAttachesThemAndTrashOnlyAsks) {
    LearnDocument document;
    document.files = {learnFile(path("E/a/one.jpg"), LearnFileType::edited), learnFile(path("E/a/sub/two.jpg"), LearnFileType::edited),
                      learnFile(path("E/b/three.jpg"), LearnFileType::edited)};
    document.profiles = {learnProfile("Film")};
    CreativeProfilesTab* tab = showProfiles(document);
    // With nothing ticked, both the add and the clear buttons start disabled.
    EXPECT_FALSE(tab->addFoldersButton()->isEnabled());
    EXPECT_FALSE(tab->clearSelectionButton()->isEnabled());
    ASSERT_TRUE(tab->folderTree()->indexForPath(path("E/a/sub")).isValid());

    // Activating a folder row ticks it. E/a is ticked first, and the E/a/sub index is then looked
    // up afresh rather than reused.
    tab->folderTree()->activate(tab->folderTree()->indexForPath(path("E/a")));
    ASSERT_TRUE(waitUntil([&] { return tab->folderTree()->indexForPath(path("E/a/sub")).isValid(); }));
    tab->folderTree()->activate(tab->folderTree()->indexForPath(path("E/a/sub")));
    EXPECT_EQ(view->profilesStore().selectedEditedFolderPaths(), QSet<QString>({path("E/a"), path("E/a/sub")}));
    ASSERT_TRUE(waitUntil([&] { return tab->addFoldersButton()->isEnabled(); }));
    EXPECT_TRUE(tab->folderTree()->indexForPath(path("E/a/sub")).data(FolderTreeView::tickedRole).toBool());

    tab->addFoldersButton()->click();
    // Ticked paths are attached in the order they were ticked, and the ticks remain afterwards.
    ASSERT_EQ(store->profiles()[0].sourceFolderPaths, QStringList({path("E/a"), path("E/a/sub")}));
    EXPECT_EQ(store->statusMessage(), "Added 2 folders to the profile.");
    EXPECT_EQ(view->profilesStore().selectedEditedFolderPaths().size(), 2); // ticks stay

    ASSERT_TRUE(waitUntil([&] { return tab->attachedFolderPaths().size() == 2; }));
    // The trash on an attached folder only records a profileFolder request. The profile still
    // lists both folders.
    tab->removeFolderButtons()[0]->click();
    ASSERT_TRUE(view->pendingDeletion().has_value());
    EXPECT_EQ(*view->pendingDeletion(), LearnDeletionRequest::profileFolder(path("E/a"), store->profiles()[0].id, "Film"));
    EXPECT_EQ(store->profiles()[0].sourceFolderPaths.size(), 2);

    // The header's delete button replaces the pending folder request with a request to delete the
    // whole profile.
    tab->header()->deleteButton()->click();
    EXPECT_EQ(*view->pendingDeletion(), LearnDeletionRequest::profile(store->profiles()[0].id, "Film"));
    EXPECT_EQ(store->profiles().size(), 1);

    tab->clearSelectionButton()->click();
    EXPECT_TRUE(view->profilesStore().selectedEditedFolderPaths().isEmpty());
}

} // namespace
} // namespace tavrin::test
