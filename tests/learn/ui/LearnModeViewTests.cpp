/*
 * Checks how the Learn mode view routes sidebar items to sections, and how it turns a
 * LearnDeletionRequest into a confirmation dialog. Each request is stored as the pending deletion
 * and shown in a QMessageBox. Confirming performs the removal on the LearnStore. Cancelling closes
 * the dialog and clears the request without touching the store, and a newer request replaces the
 * pending one. The tests also pin the ids, titles, messages and button titles each kind of request
 * produces, and show that a new view starts with fresh per-view state.
 */
#include "LearnUiTestSupport.h"
#include "learn/ui/LearnSectionSidebarItem.h"
#include "learn/ui/LearnSectionView.h"
#include "learn/ui/LearnSidebarView.h"
#include "learn/ui/LearnTab.h"
#include "learn/ui/CreativeTrainingTab.h"
#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnProfilesStore.h"
#include "learn/workflow/LearnStore.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

namespace tavrin::test {
namespace {

using LearnModeViewTest = LearnUiTest;

// Finds a dialog button by its visible text, returning null if none matches, so a test can assert
// that the button exists before clicking it.
QAbstractButton* dialogButton(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

TEST_F(LearnModeViewTest, StartsOnTheLibraryAndRoutesEverySidebarItem) {
    LearnModeView& modeView = showView();
    EXPECT_EQ(modeView.selectedSection(), LearnSection::library);
    EXPECT_NE(qobject_cast<LearnTab*>(modeView.sectionView()->currentView()), nullptr);
    const auto& items = modeView.sidebar()->items();
    // The sidebar has five items. The first is the library and the fifth is training, as the
    // selection checks below rely on.
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[0]->isSelected());

    items[4]->click();
    EXPECT_EQ(modeView.selectedSection(), LearnSection::training);
    EXPECT_NE(qobject_cast<CreativeTrainingTab*>(modeView.sectionView()->currentView()), nullptr);
    // Exactly one item, the training one, must be selected. The section's raw value is streamed so
    // a failure names the item.
    for (LearnSectionSidebarItem* item : items) {
        EXPECT_EQ(item->isSelected(), item->section() == LearnSection::training) << rawValue(item->section()).toStdString();
    }
}

TEST_F(LearnModeViewTest, EditedFolderRemovalAsksAndConfirmingRemovesOnce) {
    LearnDocument document;
    document.files = {learnFile(path("E/a/one.jpg"), LearnFileType::edited), learnFile(path("E/b/two.jpg"), LearnFileType::edited)};
    LearnModeView& modeView = showView(document);
    const QString folder = path("E/a");
    SignalCounter statusChanges(store.get(), &LearnStore::statusMessageChanged);

    // Requesting a deletion only opens the dialog. The files stay in the store until the
    // destructive button is pressed.
    modeView.requestDeletion(LearnDeletionRequest::libraryFolder(folder, LearnFileType::edited));
    QMessageBox* box = modeView.deletionDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Remove folder from library?");
    EXPECT_EQ(box->informativeText(), "This removes the edited folder '" + folder + "' from the creative library.");
    ASSERT_NE(dialogButton(box, "Remove Folder"), nullptr);
    dialogButton(box, "Remove Folder")->click();

    EXPECT_FALSE(modeView.pendingDeletion().has_value());
    // Only the file under E/a goes. The file in E/b is the one left.
    ASSERT_EQ(store->files().size(), 1);
    EXPECT_EQ(store->files()[0].fileName, "two.jpg");
    EXPECT_GE(statusChanges.count(), 1);
    EXPECT_EQ(store->statusMessage(), "Removed folder from the creative library.");
    settle(*store); // the re-pairing it started
}

TEST_F(LearnModeViewTest, CancelClosesTheDialogAndCallsNothing) {
    LearnDocument document;
    document.files = {learnFile(path("E/a/one.jpg"), LearnFileType::edited)};
    LearnModeView& modeView = showView(document);
    SignalCounter statusChanges(store.get(), &LearnStore::statusMessageChanged);
    SignalCounter fileChanges(store.get(), &LearnStore::filesChanged);

    modeView.requestDeletion(LearnDeletionRequest::libraryFolder(path("E/a"), LearnFileType::edited));
    ASSERT_NE(modeView.deletionDialog(), nullptr);
    // Cancel is clicked, then pending events are processed so the dialog's closing and any queued
    // reactions have run before the checks.
    modeView.deletionDialog()->button(QMessageBox::Cancel)->click();
    settleEvents();

    EXPECT_FALSE(modeView.pendingDeletion().has_value());
    EXPECT_EQ(modeView.deletionDialog(), nullptr);
    // No status or file signal fired, which shows that cancelling calls nothing on the store.
    EXPECT_EQ(statusChanges.count(), 0);
    EXPECT_EQ(fileChanges.count(), 0);
    EXPECT_EQ(store->files().size(), 1);
}

TEST_F(LearnModeViewTest, NamesAndPathsShowLiterally) {
    LearnModeView& modeView = showView();
    // The name mixes quotes, tags and an ampersand so that any rich-text interpretation would
    // change what the dialog shows.
    const QString name = QStringLiteral("\"Moody\" <b>Tom's</b> & co");
    modeView.requestDeletion(LearnDeletionRequest::profile(QUuid::createUuid(), name));
    QMessageBox* box = modeView.deletionDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete profile?");
    EXPECT_EQ(box->informativeText(), "This permanently deletes " + name + " from Learn.");
    // Finds the informative-text label by its object name, to check its format directly as well as
    // the box's own format.
    auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_NE(dialogButton(box, "Delete Profile"), nullptr);

    // A newer request replaces the pending one.
    const QUuid profileID = QUuid::createUuid();
    modeView.requestDeletion(LearnDeletionRequest::profileFolder("/P/x", profileID, name));
    ASSERT_TRUE(modeView.pendingDeletion().has_value());
    // A profile-folder id has the form profile-folder:, then the profile UUID in uppercase without
    // braces, then a colon and the folder path.
    EXPECT_EQ(modeView.pendingDeletion()->id(), "profile-folder:" + profileID.toString(QUuid::WithoutBraces).toUpper() + ":/P/x");
    EXPECT_EQ(modeView.deletionDialog()->informativeText(),
              "This removes '/P/x' from " + name + " and clears all affected pair candidates and conflicts.");
}

TEST_F(LearnModeViewTest, RequestTextsAndIdentities) {
    const LearnDeletionRequest original = LearnDeletionRequest::libraryFolder("/O", LearnFileType::original);
    // A library folder id has the form library:, then the file type, then a colon and the folder
    // path.
    EXPECT_EQ(original.id(), "library:original:/O");
    EXPECT_EQ(original.message(), "This removes the original folder '/O' from the creative library.");
    EXPECT_EQ(original.destructiveButtonTitle(), "Remove Folder");
    const QUuid id("{12345678-aaaa-bbbb-cccc-1234567890ab}");
    // The UUID is written with lowercase hex and braces but appears in the id in uppercase without
    // braces.
    EXPECT_EQ(LearnDeletionRequest::profile(id, "n").id(), "profile:12345678-AAAA-BBBB-CCCC-1234567890AB");
    EXPECT_EQ(LearnDeletionRequest::profileFolder("/p", id, "n").title(), "Remove folder from profile?");
}

TEST_F(LearnModeViewTest, CopiesFollowTheirKeysAndANewViewStartsAfresh) {
    LearnDocument document;
    document.files = {learnFile(path("O/a/one.cr2"), LearnFileType::original)};
    LearnModeView& modeView = showView(document);
    EXPECT_EQ(modeView.libraryStore().originalFileCount(), 1);
    EXPECT_EQ(modeView.libraryStore().originalFolderTree().size(), 1);
    // Ticks one edited folder so the later check can show that a new view starts without it.
    modeView.profilesStore().toggleEditedFolderSelection("/E/a");

    // The store removes the folder directly, with no dialog involved. The view's library store
    // catches up on a later refresh, hence the wait.
    store->removeLibraryFolder(path("O/a"), LearnFileType::original);
    ASSERT_TRUE(waitUntil([&] { return modeView.libraryStore().originalFileCount() == 0; }));
    EXPECT_TRUE(modeView.libraryStore().originalFolderTree().isEmpty());

    // A new view over the same store starts again on the library section with no ticked folders.
    // This shows that the selected section and the ticks belong to the view, not to the store.
    view = std::make_unique<LearnModeView>(*store);
    view->show();
    EXPECT_EQ(view->selectedSection(), LearnSection::library);
    EXPECT_TRUE(view->profilesStore().selectedEditedFolderPaths().isEmpty());
}

} // namespace
} // namespace tavrin::test
