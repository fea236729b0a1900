/*
 * Drives the Review sidebar view through the stores of the base fixture and checks its widgets and
 * the values they write back. Tests either change a store (import progress, counts, folder tree,
 * account, status, saved filters) or click and type into the sidebar, then read labels,
 * visibility, enabled states and the stores. The form edits a draft that stays apart from the
 * applied search in the assets store. Apply, All Photos and applying a preset publish a new
 * visible window only later. So tests count windowsPublished before the click and wait for it to
 * rise before reading the results.
 */
#include "library/AccessStore.h"
#include "review/AdvancedFiltersForm.h"
#include "review/ReviewSidebarView.h"
#include "review/SavedFilterRow.h"
#include "review/SavedFiltersList.h"
#include "review/SidebarAccountStatusView.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/FolderTreeView.h"
#include "widgets/RatingStarsFilterControl.h"
#include "widgets/SharedColors.h"

#include "ReviewStoresTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// The sidebar lives in a unique_ptr of the derived fixture, so it is built after the base class's
// stores and destroyed before them.
class ReviewSidebarTest : public test::ReviewStoresTest {
protected:
    ReviewSidebarTest() {
        sidebar = std::make_unique<ReviewSidebarView>(app, assets, library, imports, access, review, draft);
        // The tall height lays out the whole form at once; the wrapping and button tests resize it
        // themselves.
        sidebar->resize(280, 1600);
        // Showing it makes isVisibleTo checks and laid-out sizes meaningful; hiding and showing
        // again reloads the draft from the applied search.
        sidebar->show();
    }

    AdvancedFiltersForm* form() const { return sidebar->filtersForm(); }
    // Reads the presets from the app settings, so assertions see what was stored rather than what
    // the list widget shows.
    QList<LibraryFilterPreset> presets() const { return app.settings().savedFilters; }
    // Selects through the review store with the two optional arguments left empty, so only the set
    // of selected ids is given.
    void select(const QSet<QUuid>& ids) { review.applySelection(ids, std::nullopt, std::nullopt); }
    // Finds a form text field by its visible label.
    QLineEdit* field(const char* label) const { return form()->fieldLabelled(QString::fromUtf8(label)); }
    // Replaces a field's text by select-all, Backspace and one key click per character, so the
    // field's edit signals fire as they do for a user instead of a direct setText.
    static void type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void click(QAbstractButton* button) const { QTest::mouseClick(button, Qt::LeftButton); }
    // Clicks Apply and fails unless a new window is published; an ASSERT inside a void helper only
    // returns from the helper, so the calling test goes on after a failure.
    void applyAndWait() {
        const int before = windowsPublished;
        click(form()->applyButton());
        ASSERT_TRUE(awaitWindowAfter(before));
    }
    // One asset per size in MB (1 MB = 1,048,576 bytes), minus one byte for the odd ones.
    void storeSizedAssets() {
        // 5,242,880 is exactly 5 MB and 5,242,879 one byte under; 10,000,000 is about 9.5 MB and
        // 1,000 is under 1 KB. So a minimum of 5 keeps the first and third assets, two in all.
        const QList<qint64> sizes{5'242'880, 5'242'879, 10'000'000, 1'000};
        QList<LibraryAsset> stored;
        for (int i = 0; i < sizes.size(); ++i) {
            // Using the index as minutesAgo gives each asset a distinct capture time, and the
            // names IMG_0 to IMG_3 let a file-name filter pick out a single asset.
            stored.append(makeAsset(QStringLiteral("/p/s/IMG_%1.JPG").arg(i), sizes[i], i));
        }
        services.catalogStore->upsertAssets(stored);
    }

    std::unique_ptr<ReviewSidebarView> sidebar;
};

// Even an ImportProgressState of {0, 0} shows the block and disables Import. The label prints the
// raw counts, while the bar's maximum becomes 1, so an empty import still has a valid range.
TEST_F(ReviewSidebarTest, ImportProgressShowsCountsOverABarAndDisablesTheButton) {
    EXPECT_FALSE(sidebar->importProgressBlock()->isVisibleTo(sidebar.get()));
    EXPECT_TRUE(sidebar->importButton()->isEnabled());

    imports.setImportProgress(ImportProgressState{0, 0});
    EXPECT_TRUE(sidebar->importProgressBlock()->isVisibleTo(sidebar.get()));
    EXPECT_FALSE(sidebar->importButton()->isEnabled());
    EXPECT_EQ(sidebar->importProgressLabel()->text(), QStringLiteral("0/0"));
    EXPECT_EQ(sidebar->importProgressBar()->maximum(), 1);
    EXPECT_EQ(sidebar->importProgressBar()->value(), 0);

    imports.setImportProgress(ImportProgressState{12, 40});
    EXPECT_EQ(sidebar->importProgressLabel()->text(), QStringLiteral("12/40"));
    // 12 of 40 is compared as the fraction 0.3, so the bar may use any scale.
    EXPECT_DOUBLE_EQ(double(sidebar->importProgressBar()->value()) / sidebar->importProgressBar()->maximum(), 0.3);

    // Only nullopt, not a zero state, hides the block and enables Import again.
    imports.setImportProgress(std::nullopt);
    EXPECT_FALSE(sidebar->importProgressBlock()->isVisibleTo(sidebar.get()));
    EXPECT_TRUE(sidebar->importButton()->isEnabled());
}

// The selected row appears only from two ids up, so a single selected asset shows no row.
TEST_F(ReviewSidebarTest, LibraryCardCountsTheSelectionFromTwoAndShowsTheTreeOnlyWhenThereIsOne) {
    assets.setTotalLibraryAssetCount(1234);
    assets.setVisibleAssetCount(200);
    EXPECT_EQ(sidebar->allPhotosCount()->text(), QStringLiteral("1234"));
    EXPECT_EQ(sidebar->visiblePhotosCount()->text(), QStringLiteral("200"));
    select({makeUuid()});
    EXPECT_FALSE(sidebar->selectedPhotosRow()->isVisibleTo(sidebar.get()));
    select({makeUuid(), makeUuid()});
    EXPECT_TRUE(sidebar->selectedPhotosRow()->isVisibleTo(sidebar.get()));
    EXPECT_EQ(sidebar->selectedPhotosCount()->text(), QStringLiteral("2"));

    EXPECT_FALSE(sidebar->folderTree()->isVisibleTo(sidebar.get()));
    EXPECT_FALSE(sidebar->folderTreeDivider()->isVisibleTo(sidebar.get()));
    // One root node with no children shows exactly one row, and the divider appears with the tree.
    library.replaceFolderTree({LibraryFolderNode{QStringLiteral("/p/a"), QStringLiteral("a"), 3, {}}});
    EXPECT_TRUE(sidebar->folderTree()->isVisibleTo(sidebar.get()));
    EXPECT_EQ(sidebar->folderTree()->rowCountShown(), 1);
    EXPECT_TRUE(sidebar->folderTreeDivider()->isVisibleTo(sidebar.get()));
}

// A whitespace-only folder path counts as no folder, so All Photos keeps primary text; a real
// folder dims it to secondary text.
TEST_F(ReviewSidebarTest, AllPhotosClearsOnlyTheFolderAndLeavesTheDraft) {
    LibraryFilters applied;
    applied.folderPath = QStringLiteral("   ");
    assets.setSearchFilters(applied);
    EXPECT_FALSE(draft.isFolderFilterActive()) << "a blank folder path is no filter";
    EXPECT_EQ(sidebar->allPhotosTitle()->palette().color(QPalette::WindowText), SharedColors::primaryText());

    applied.folderPath = QStringLiteral("/p/a");
    applied.onlyPicked = true;
    assets.setSearchFilters(applied);
    assets.setSearchQuery(QStringLiteral("sky"));
    EXPECT_EQ(sidebar->allPhotosTitle()->palette().color(QPalette::WindowText), SharedColors::secondaryText());
    // This draft edit is never applied; it shows that All Photos leaves the draft as it is.
    type(field("Camera make"), QStringLiteral("Canon"));
    const int before = windowsPublished;
    // All Photos clears only the applied folder. onlyPicked and the query stay applied and the
    // window restarts at index 0. The draft keeps Canon, and its onlyPicked stays unset because it
    // was never loaded.
    click(sidebar->allPhotosButton());
    EXPECT_TRUE(awaitWindowAfter(before));
    EXPECT_EQ(assets.searchFilters().folderPath, QString());
    EXPECT_TRUE(assets.searchFilters().onlyPicked);
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("sky"));
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    EXPECT_EQ(draft.draftFilters().cameraMake, QStringLiteral("Canon"));
    EXPECT_FALSE(draft.draftFilters().onlyPicked);
}

TEST_F(ReviewSidebarTest, ApplyReplacesTheSearchButKeepsTheFolderPickedInTheTree) {
    LibraryFilters older;
    older.folderPath = QStringLiteral("/old");
    older.tagged = true;
    assets.setSearchFilters(older);
    sidebar->hide();
    sidebar->show(); // the draft loads the applied search, with the older folder
    EXPECT_EQ(draft.draftFilters().folderPath, QStringLiteral("/old"));

    // The folder changes after the draft has loaded, so the draft still holds /old, and yet Apply
    // must use /p/s from the applied search.
    LibraryFilters picked = assets.searchFilters();
    picked.folderPath = QStringLiteral("/p/s");
    assets.setSearchFilters(picked);
    assets.setSearchQuery(QStringLiteral("typed in the toolbar"));
    // Expands the advanced group before its toggles are clicked.
    form()->advancedFiltersGroup()->headerButton()->click();
    form()->pickedToggle()->click();
    form()->rejectedToggle()->click();
    type(form()->queryField(), QStringLiteral("draft"));
    // The query typed in the toolbar is replaced by the draft's query, not merged with it.
    applyAndWait();
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("draft"));
    EXPECT_EQ(assets.searchFilters().folderPath, QStringLiteral("/p/s"));
    EXPECT_TRUE(assets.searchFilters().onlyPicked);
    EXPECT_TRUE(assets.searchFilters().onlyRejected);
    EXPECT_TRUE(assets.searchFilters().tagged) << "the draft's loaded value";

    // A blank draft removes everything but the folder.
    click(form()->resetButton());
    applyAndWait();
    LibraryFilters onlyFolder;
    onlyFolder.folderPath = QStringLiteral("/p/s");
    // Comparing the whole LibraryFilters catches any field that Reset left set.
    EXPECT_EQ(assets.searchFilters(), onlyFolder);
    EXPECT_EQ(assets.searchQuery(), QString());
}

// A minimum size counts only when its trimmed text parses as a whole number that fits. A decimal,
// a word, a unit suffix or an overflowing number leaves all four assets shown, yet the text is
// stored exactly as typed.
TEST_F(ReviewSidebarTest, SizeBoundsCountOnlyAsWholeNumbersAndAnOverflowFiltersNothing) {
    storeSizedAssets();
    struct Case {
        const char* minText;
        qint64 expected;
    };
    // " 5 " and "5" both keep 5,242,880 and 10,000,000. "1.5" would keep three assets if decimals
    // counted (1.5 MB = 1,572,864 bytes), but it keeps all four. The last value exceeds the qint64
    // range.
    const Case cases[] = {{" 5 ", 2}, {"5", 2}, {"1.5", 4}, {"five", 4}, {"12MP", 4}, {"99999999999999999999", 4}};
    for (const Case& c : cases) {
        type(field("Min size MB"), QString::fromUtf8(c.minText));
        applyAndWait();
        EXPECT_EQ(assets.totalLibraryAssetCount(), c.expected) << c.minText;
        EXPECT_EQ(assets.searchFilters().minFileSizeMB, QString::fromUtf8(c.minText)) << "kept as typed";
    }
}

// Save is enabled only by a name with non-space characters. The stored name is trimmed while the
// field keeps its padding.
TEST_F(ReviewSidebarTest, SaveNeedsANameStoresItTrimmedAndUpdateRewritesInPlace) {
    QPushButton* save = form()->saveButton();
    EXPECT_FALSE(save->isEnabled());
    type(form()->savedFilterNameField(), QStringLiteral("   "));
    EXPECT_FALSE(save->isEnabled());
    type(form()->savedFilterNameField(), QStringLiteral("  Keepers  "));
    EXPECT_TRUE(save->isEnabled());
    type(form()->queryField(), QStringLiteral("sky"));
    LibraryFilters folder;
    folder.folderPath = QStringLiteral("/p/now");
    // The folder is set in the applied search after the form was filled, and the preset still
    // takes it, because presets take the folder from the applied search and not from the draft.
    assets.setSearchFilters(folder);

    click(save);
    ASSERT_EQ(presets().size(), 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(presets()[0].name, QStringLiteral("Keepers"));
    EXPECT_EQ(presets()[0].query, QStringLiteral("sky"));
    EXPECT_EQ(presets()[0].filters.folderPath, QStringLiteral("/p/now"));
    EXPECT_EQ(form()->savedFilterNameField()->text(), QStringLiteral("  Keepers  "));
    EXPECT_EQ(assets.searchQuery(), QString()) << "saving does not apply";
    click(save); // no preset edited: always appends
    ASSERT_EQ(presets().size(), 2);
    // Saving the same name twice gives two presets with different ids.
    EXPECT_NE(presets()[0].id, presets()[1].id);

    SavedFiltersList* list = form()->savedFiltersList();
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->countLabel()->text(), QStringLiteral("2"));
    const QUuid firstID = presets()[0].id;
    // Edit loads the first preset into the form, turns Save into Update and marks that row only.
    click(list->rows()[0]->editButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(save->text(), QStringLiteral("Update"));
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_TRUE(list->rows()[0]->isEditing());
    EXPECT_FALSE(list->rows()[1]->isEditing()) << "same name, but only the edited row is marked";
    ASSERT_NE(list->rows()[0]->editingLabel(), nullptr);
    EXPECT_EQ(list->rows()[0]->editingLabel()->text(), QStringLiteral("Editing"));

    type(form()->savedFilterNameField(), QStringLiteral("Renamed"));
    // Clearing the applied folder before Update shows that an update also takes the folder from
    // the applied search.
    assets.setSearchFilters(LibraryFilters{});
    click(save);
    ASSERT_EQ(presets().size(), 2);
    // Update rewrites the preset at the same index and keeps its id.
    EXPECT_EQ(presets()[0].id, firstID);
    EXPECT_EQ(presets()[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(presets()[0].filters.folderPath, QString()) << "the folder applied now, not the preset's";
    // After Update the form leaves editing, so the next Save appends a third preset with a new id.
    EXPECT_EQ(save->text(), QStringLiteral("Save"));
    click(save);
    ASSERT_EQ(presets().size(), 3);
    EXPECT_NE(presets()[2].id, firstID);
}

// Reset empties the draft and every field, including the preset name. It applies nothing, so the
// applied IMG_0 search and its one-asset count stay.
TEST_F(ReviewSidebarTest, ResetEmptiesTheFormAndLeavesTheGridAndCounts) {
    storeSizedAssets();
    type(field("File name"), QStringLiteral("IMG_0"));
    applyAndWait();
    // IMG_0 matches only the first of the four sized assets.
    ASSERT_EQ(assets.totalLibraryAssetCount(), 1);
    form()->advancedFiltersGroup()->headerButton()->click();
    form()->pickedToggle()->click();
    QCoreApplication::processEvents();
    // Clicks the centre of the star rectangle at index 3 to set a minimum rating, so Reset has a
    // rating to clear.
    QTest::mouseClick(form()->ratingControl(), Qt::LeftButton, {}, form()->ratingControl()->starRect(3).center());
    type(field("Lens"), QStringLiteral("50mm"));
    type(form()->savedFilterNameField(), QStringLiteral("Name"));
    // Toggles the metadata group. After Reset it must be collapsed, while the advanced group stays
    // expanded.
    form()->metadataGroup()->headerButton()->click();
    const int before = windowsPublished;
    const int reloadsBefore = assets.reloadsRun();

    click(form()->resetButton());
    EXPECT_EQ(draft.draftFilters(), LibraryFilters{});
    EXPECT_EQ(draft.draftQuery(), QString());
    EXPECT_FALSE(form()->pickedToggle()->isChecked());
    EXPECT_EQ(form()->ratingControl()->minimumRating(), std::nullopt);
    EXPECT_EQ(field("Lens")->text(), QString());
    EXPECT_EQ(field("File name")->text(), QString());
    EXPECT_EQ(form()->savedFilterNameField()->text(), QString());
    EXPECT_FALSE(form()->saveButton()->isEnabled());
    EXPECT_TRUE(form()->advancedFiltersGroup()->isExpanded());
    EXPECT_FALSE(form()->metadataGroup()->isExpanded());
    // Nothing reloads: none was started and none waits for a pause.
    EXPECT_EQ(assets.reloadsRun(), reloadsBefore);
    EXPECT_FALSE(assets.isSearchReloadPending());
    EXPECT_EQ(windowsPublished, before);
    EXPECT_EQ(assets.searchFilters().fileName, QStringLiteral("IMG_0"));
    EXPECT_EQ(assets.totalLibraryAssetCount(), 1);
}

// With no presets the list shows a count of 0 and an empty label. It rebuilds its rows whenever
// the app's saved filters change.
TEST_F(ReviewSidebarTest, SavedFilterRowsApplyEditAndDelete) {
    SavedFiltersList* list = form()->savedFiltersList();
    EXPECT_EQ(list->headerLabel()->text(), QStringLiteral("Saved Filters"));
    EXPECT_EQ(list->countLabel()->text(), QStringLiteral("0"));
    ASSERT_NE(list->emptyLabel(), nullptr);
    EXPECT_EQ(list->emptyLabel()->text(), QStringLiteral("No saved filters yet."));

    // A name with markup checks that rows show it as plain text, tags included.
    LibraryFilterPreset withFolder{makeUuid(), QStringLiteral("<b>Trip</b>"), QStringLiteral("alps"), {}};
    withFolder.filters.folderPath = QStringLiteral("/p/trip");
    withFolder.filters.lens = QStringLiteral("35mm");
    app.setSavedFilters({withFolder});
    ASSERT_EQ(list->rows().size(), 1);
    EXPECT_EQ(list->rows()[0]->nameLabel()->text(), QStringLiteral("<b>Trip</b>"));
    EXPECT_EQ(list->rows()[0]->nameLabel()->textFormat(), Qt::PlainText);

    // A name typed in the form survives applying a preset; only Edit loads the preset's name.
    type(form()->savedFilterNameField(), QStringLiteral("kept"));
    const int before = windowsPublished;
    // Applying sets both the applied search and the form: folder, query and lens come from the
    // preset.
    click(list->rows()[0]->applyButton());
    EXPECT_TRUE(awaitWindowAfter(before));
    EXPECT_EQ(assets.searchFilters().folderPath, QStringLiteral("/p/trip"));
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("alps"));
    EXPECT_EQ(field("Lens")->text(), QStringLiteral("35mm"));
    EXPECT_EQ(form()->queryField()->text(), QStringLiteral("alps"));
    EXPECT_EQ(form()->savedFilterNameField()->text(), QStringLiteral("kept"));

    // Edit loads the form only; the applied search stays.
    assets.setSearchQuery(QStringLiteral("applied"));
    QCoreApplication::processEvents();
    click(list->rows()[0]->editButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(form()->savedFilterNameField()->text(), QStringLiteral("<b>Trip</b>"));
    EXPECT_EQ(assets.searchQuery(), QStringLiteral("applied"));

    // Deleting the edited preset keeps the editing: Update then appends it with its old identifier.
    click(list->rows()[0]->deleteButton());
    QCoreApplication::processEvents();
    // The one settings write is the delete; the earlier setSavedFilters call and the apply did not
    // raise saves.
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(presets().isEmpty());
    EXPECT_EQ(list->countLabel()->text(), QStringLiteral("0"));
    ASSERT_NE(list->emptyLabel(), nullptr);
    EXPECT_EQ(form()->saveButton()->text(), QStringLiteral("Update"));
    // Another preset replaces the list. Update then finds no preset with the edited id and appends
    // after it, so the old id lands at index 1.
    app.setSavedFilters({LibraryFilterPreset{makeUuid(), QStringLiteral("other"), {}, {}}});
    click(form()->saveButton());
    ASSERT_EQ(presets().size(), 2);
    EXPECT_EQ(presets()[1].id, withFolder.id);
}

// Hiding and showing reloads the query and filters from the applied search and trims the pending
// preset name, here "  Best  " to "Best".
TEST_F(ReviewSidebarTest, DraftComesBackFromTheAppliedSearchWithTheNameTrimmed) {
    type(form()->savedFilterNameField(), QStringLiteral("  Best  "));
    LibraryFilters applied;
    applied.iso = QStringLiteral("800");
    assets.setSearchFilters(applied);
    assets.setSearchQuery(QStringLiteral("sea"));
    sidebar->hide();
    sidebar->show();
    EXPECT_EQ(form()->queryField()->text(), QStringLiteral("sea"));
    EXPECT_EQ(field("ISO")->text(), QStringLiteral("800"));
    EXPECT_EQ(form()->savedFilterNameField()->text(), QStringLiteral("Best"));
}

// Account labels capitalise only the first letter of the status name, so pendingVerification reads
// Pendingverification.
TEST_F(ReviewSidebarTest, StatusCardFollowsTheStatusTheAccountAndTheWindow) {
    SidebarAccountStatusView* status = sidebar->statusView();
    EXPECT_EQ(status->statusLabel()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(status->accountLabel()->text(), QStringLiteral("Signedout"));
    EXPECT_EQ(status->loadedCountLabel()->text(), QStringLiteral("0 assets loaded"));
    app.setStatusMessage(QStringLiteral("<i>Imported 4 assets</i>"));
    EXPECT_EQ(status->statusLabel()->text(), QStringLiteral("<i>Imported 4 assets</i>"));
    // The status label is plain text, so markup in a message shows literally.
    EXPECT_EQ(status->statusLabel()->textFormat(), Qt::PlainText);
    AccountState account;
    account.connectionStatus = ConnectionStatus::pendingVerification;
    access.setAccount(account);
    EXPECT_EQ(status->accountLabel()->text(), QStringLiteral("Pendingverification"));
    assets.setVisibleAssets({makeAsset(QStringLiteral("/p/one.jpg"))});
    // The loaded count follows the visible window's size and has no singular form: one asset reads
    // "1 assets loaded".
    EXPECT_EQ(status->loadedCountLabel()->text(), QStringLiteral("1 assets loaded"));

    const std::pair<ConnectionStatus, const char*> texts[] = {{ConnectionStatus::signedOut, "Signedout"},
                                                              {ConnectionStatus::pendingVerification, "Pendingverification"},
                                                              {ConnectionStatus::connected, "Connected"},
                                                              {ConnectionStatus::unavailable, "Unavailable"}};
    for (const auto& [value, text] : texts) {
        EXPECT_EQ(SidebarAccountStatusView::accountStatusText(value), QString::fromUtf8(text));
    }
}

// Builds a long status from 12 imports, 51 long unreadable paths and a long report path. At each
// width it must wrap inside the card: no horizontal scrolling, content no wider than the viewport,
// the label's right edge at least 16 pixels inside, and full height for its wrapped lines.
TEST_F(ReviewSidebarTest, ALongStatusWrapsInsideTheSidebarAtEveryWidth) {
    ImportFolderResult result;
    result.importedCount = 12;
    for (int i = 0; i < 51; ++i) {
        result.unreadableFiles.append(
            {QStringLiteral("/media/card/DCIM/100CANON/2024-06-01_Holiday_in_the_mountains_%1.CR3").arg(i), "bad"});
    }
    const QString text = ImportStore::importedStatusText(
        result, QStringLiteral("/home/someone/.local/share/Tavrin/Import reports/"
                               "import-of-100CANON-2024-06-01T12-00-00-with-a-long-name.txt"));
    app.setStatusMessage(text);
    SidebarAccountStatusView* status = sidebar->statusView();
    ASSERT_EQ(status->statusLabel()->text(), text);
    EXPECT_LE(status->minimumSizeHint().width(), 100) << "the text never widens the card";
    for (const int width : {220, 240, 270, 300}) {
        sidebar->resize(width, 900);
        QCoreApplication::processEvents();
        QScrollArea* scroll = sidebar->scrollArea();
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << width << ": nothing scrolls sideways";
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << width;
        QLabel* label = status->statusLabel();
        const QRect shown(label->mapTo(scroll->widget(), QPoint(0, 0)), label->size());
        EXPECT_LE(shown.right(), scroll->viewport()->width() - 16) << width << ": inside the card";
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width << ": every line shows";
        // Being taller than four lines proves that the text really wrapped instead of being cut to
        // one line.
        EXPECT_GT(label->height(), 4 * label->fontMetrics().height()) << width;
    }
}

// At each width, Apply, Save and Reset must be at least as wide as their whole title needs.
TEST_F(ReviewSidebarTest, TheFilterButtonsShowTheirWholeTitlesAtEveryWidth) {
    for (const int width : {220, 240, 300}) {
        sidebar->resize(width, 900);
        QCoreApplication::processEvents();
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{form()->applyButton(), form()->saveButton(), form()->resetButton()}) {
            // The title and the style's insets around it (a filled button has its padding and ring).
            const int needed = std::max(button->fontMetrics().horizontalAdvance(button->text()) + 8,
                                        button->styleSheet().isEmpty() ? 0 : button->sizeHint().width());
            EXPECT_GE(button->width(), needed) << width << " " << button->text().toStdString();
        }
    }
}

} // namespace
} // namespace tavrin
