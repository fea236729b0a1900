/*
 * Tests the right-click menu of a library asset over the review stores fixture, whose shown window
 * holds three assets. Each test builds an AssetContextMenuView through the menu helper, triggers
 * its actions and checks the outcome: the selection, the status message, the clipboard, the
 * pending deletion or the stored pick flags. Results that arrive later, such as preview
 * regeneration, the analysis refusal and catalog writes, are awaited with test::waitUntil. The
 * last test drives a GridModeView with synthetic mouse and context-menu events, and catches each
 * menu from the contextMenuOpened signal.
 */
#include "library/AIAnalysisStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/AssetContextMenuView.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridModeView.h"

#include "ReviewStoresTest.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Collects the ids in list order; the grid test uses it to check that the visible asset count
// still equals the window's size.
QList<QUuid> idsOf(const QList<LibraryAsset>& assets) {
    QList<QUuid> made;
    for (const LibraryAsset& asset : assets) {
        made.append(asset.id);
    }
    return made;
}

// The constructor makes three assets with paths /p/IMG_0.JPG to /p/IMG_2.JPG and shows them as the
// window before any test body runs, so window[0] to window[2] are the assets every test clicks.
class AssetContextMenuTest : public test::ReviewStoresTest {
protected:
    AssetContextMenuTest() {
        for (int i = 0; i < 3; ++i) {
            window.append(makeAsset(QStringLiteral("/p/IMG_%1.JPG").arg(i), 100, i));
        }
        showWindow(window);
    }

    // The hook defaults to empty, which leaves aiProfilesMenu() null, and the form defaults to the
    // asset form. The revealer is replaced so no reveal reaches the desktop: each call appends the
    // path to reveals and returns fileManagerAnswers, which lets a test pick between a reveal that
    // works and one that fails.
    std::unique_ptr<AssetContextMenuView> menu(const LibraryAsset& asset, AIProfilesMenuHook hook = {},
                                               AssetContextMenuView::Form form = AssetContextMenuView::Form::asset) {
        auto made = std::make_unique<AssetContextMenuView>(assets, analysis, review, actions, asset, std::move(hook), form);
        made->setFileRevealer([this](const QString& path) { return reveals.append(path), fileManagerAnswers; });
        return made;
    }
    // Separators are written as "--" so that the expected lists show where the dividers fall.
    static QStringList texts(const QMenu& shown) {
        QStringList made;
        for (QAction* action : shown.actions()) {
            made.append(action->isSeparator() ? QStringLiteral("--") : action->text());
        }
        return made;
    }

    QList<LibraryAsset> window;
    // Paths passed to the replaced revealer, in call order.
    QStringList reveals;
    // What the replaced revealer returns; it stays true until a test sets it false.
    bool fileManagerAnswers = true;
};

TEST_F(AssetContextMenuTest, ItemsAppearInOrderWithDividersOnlyInTheAssetForm) {
    const auto assetMenu = menu(window[0]);
    EXPECT_EQ(texts(*assetMenu), (QStringList{"Regenerate preview", "AI analysis", "--", "Pick Photo", "Reject Photo",
                                              "--", "Reveal in file manager", "Copy File Path", "--", "Delete"}));
    EXPECT_EQ(assetMenu->aiProfilesMenu(), nullptr);
    // The thumbnail form lists the same items as the asset form, in the same order, without the
    // three dividers.
    const auto thumbnail = menu(window[0], {}, AssetContextMenuView::Form::thumbnail);
    EXPECT_EQ(texts(*thumbnail), (QStringList{"Regenerate preview", "AI analysis", "Pick Photo", "Reject Photo",
                                              "Reveal in file manager", "Copy File Path", "Delete"}));
    // The regeneration starts at once (its mark is set) and, with no original to read, reports why.
    thumbnail->regenerateAction()->trigger();
    EXPECT_TRUE(previewStore.fullDefinitionGenerationInProgressAssetIDs().contains(window[0].id));
    ASSERT_TRUE(test::waitUntil([&] { return !previewStore.fullDefinitionGenerationInProgressAssetIDs().contains(window[0].id); }));
    // Only the success text is ruled out, because the failure text is not fixed here.
    EXPECT_NE(app.statusMessage(), QStringLiteral("Preview regenerated"));
}

TEST_F(AssetContextMenuTest, AnalysisSelectsTheClickedAssetAloneAndIsOffWhileItRuns) {
    // Selects window[1] and window[2], so the menu's asset, window[0], lies outside the selection.
    review.applySelection({window[1].id, window[2].id}, window[1].id, window[1].id);
    QList<QSet<QUuid>> selectionWhenPosted;
    // Records the selection each time the status changes, to prove the refusal was posted only
    // after the selection had narrowed to the clicked asset.
    QObject::connect(&app, &AppStore::statusMessageChanged, [&] { selectionWhenPosted.append(review.selectedAssetIDs()); });
    const auto assetMenu = menu(window[0]);
    EXPECT_EQ(review.selectedAssetIDs(), (QSet<QUuid>{window[1].id, window[2].id})) << "opening changes nothing";
    assetMenu->analyzeAction()->trigger();
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{window[0].id});
    EXPECT_EQ(review.selectedAssetID(), window[0].id);
    // No account session here: the analysis of the selection within the window is refused.
    ASSERT_TRUE(test::waitUntil([&] { return !selectionWhenPosted.isEmpty(); }));
    EXPECT_EQ(app.statusMessage(), QStringLiteral("Sign in to run AI analysis."));
    EXPECT_EQ(selectionWhenPosted.last(), QSet<QUuid>{window[0].id});

    // The thumbnail form selects within a list of the asset alone.
    const auto thumbnail = menu(window[2], {}, AssetContextMenuView::Form::thumbnail);
    thumbnail->analyzeAction()->trigger();
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{window[2].id});
    EXPECT_EQ(review.selectionAnchorAssetID(), window[2].id);

    // The in-progress mark disables analysis only in menus for that asset; both menus are built
    // after the mark, so each reads the current state.
    analysis.insertInProgressAssetID(window[2].id);
    EXPECT_FALSE(menu(window[2])->analyzeAction()->isEnabled());
    EXPECT_TRUE(menu(window[1])->analyzeAction()->isEnabled());
}

TEST_F(AssetContextMenuTest, DeleteAsksForTheClickedAssetOnlyAndCopyPostsTheStatus) {
    // Every asset is selected, yet the confirmation must list only the clicked window[1].
    review.selectAll(window);
    const auto assetMenu = menu(window[1]);
    assetMenu->deleteAction()->trigger();
    EXPECT_TRUE(actions.showingDeleteAssetsConfirmation());
    ASSERT_EQ(actions.pendingDeletionAssets().size(), 1);
    EXPECT_EQ(actions.pendingDeletionAssets()[0].id, window[1].id);

    assetMenu->copyPathAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window[1].filePath);
    EXPECT_EQ(app.statusMessage(), QStringLiteral("Copied file path"));
    assetMenu->revealAction()->trigger();
    EXPECT_EQ(reveals, QStringList{window[1].filePath});
    // A reveal that works records the path and leaves the earlier status text untouched.
    EXPECT_EQ(app.statusMessage(), QStringLiteral("Copied file path")) << "a reveal that worked says nothing";

    // Nothing on the desktop shows the file: the status line says so.
    fileManagerAnswers = false;
    // With fileManagerAnswers false the revealer fails, and the message names the file by its file
    // name alone, not by its full path.
    menu(window[2])->revealAction()->trigger();
    EXPECT_EQ(app.statusMessage(), QStringLiteral("No file manager could show IMG_2.JPG"));
}

TEST_F(AssetContextMenuTest, TheProfileSubmenuTargetsTheSelectionOnlyWhenTheClickedAssetIsInIt) {
    QList<QUuid> targets;
    const AIProfilesMenuHook hook = [&](QMenu* submenu, const QList<QUuid>& ids) {
        targets = ids;
        submenu->addAction(QStringLiteral("No AI profiles available"))->setEnabled(false);
    };
    // With window[0] and window[1] selected, a menu on window[1] hands the hook the whole
    // selection, while a menu on window[2], outside it, hands the hook only window[2]'s id.
    review.applySelection({window[0].id, window[1].id}, window[0].id, window[0].id);
    const auto inside = menu(window[1], hook);
    ASSERT_NE(inside->aiProfilesMenu(), nullptr);
    EXPECT_EQ(inside->aiProfilesMenu()->title(), QStringLiteral("Apply AI profile"));
    // When a hook is given, the profile submenu comes first and is followed by a divider.
    EXPECT_EQ(texts(*inside).mid(0, 3), (QStringList{"Apply AI profile", "--", "Regenerate preview"}));
    EXPECT_EQ(QSet<QUuid>(targets.begin(), targets.end()), review.selectedAssetIDs());
    const auto outside = menu(window[2], hook);
    EXPECT_EQ(targets, QList<QUuid>{window[2].id});
}

TEST_F(AssetContextMenuTest, PickedAndRejectedReadUnpickAndUnrejectAndUnpickClearsBoth) {
    LibraryAsset both = window[0];
    both.isPicked = true;
    both.isRejected = true;
    // Stored first, so the catalog and the menu agree that the asset is both picked and rejected.
    services.catalogStore->upsertAssets({both});
    const auto flagged = menu(both);
    EXPECT_EQ(flagged->pickAction()->text(), QStringLiteral("Unpick Photo"));
    EXPECT_EQ(flagged->rejectAction()->text(), QStringLiteral("Unreject Photo"));
    // Triggering "Unpick Photo" must clear both flags in the catalog; the write is awaited rather
    // than read at once.
    flagged->pickAction()->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<LibraryAsset> stored = services.catalogStore->assetByID(both.id);
        return stored && !stored->isPicked && !stored->isRejected;
    }));
}

TEST_F(AssetContextMenuTest, ASecondaryClickOnAGridCardOpensTheThumbnailOrTheCardMenuForThatAsset) {
    review.selectAsset(window[1].id, PreviewSelectionIntent::jump, window);
    GridModeView grid(assets, analysis, previewStore, review, actions, source);
    grid.resize(1000, 700);
    grid.show();
    AssetGridView* cards = grid.gridView();
    QWidget* viewport = cards->viewport();
    QSignalSpy opened(&grid, &GridModeView::contextMenuOpened);
    // Top-left corner of the third card (window[2]); each case adds an offset inside the card to
    // it.
    const QPoint card = cards->visualRect(cards->gridModel().index(2)).topLeft();
    const auto openAt = [&](const QPoint& inCard) -> AssetContextMenuView* {
        const QPoint at = card + inCard;
        // The button press alone selects nothing; the menu comes with the context-menu event.
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &event);
        // takeLast removes the caught menu, so an empty spy afterwards shows that only one menu
        // was emitted for the click.
        return opened.isEmpty() ? nullptr : opened.takeLast().first().value<AssetContextMenuView*>();
    };

    struct Case {
        const char* where;
        QPoint inCard;
        AssetContextMenuView::Form form;
    };
    const GridLayout& layout = cards->gridLayout();
    const Case cases[] = {
        {"thumbnail", layout.thumbnailRect().center(), AssetContextMenuView::Form::thumbnail},
        {"metadata row", layout.metadataRect().center(), AssetContextMenuView::Form::asset},
        {"pick button", layout.pickButtonRect().center(), AssetContextMenuView::Form::asset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Reset on every round, because triggering analysis in the round before selected
        // window[2].
        review.selectAsset(window[1].id, PreviewSelectionIntent::jump, window);
        AssetContextMenuView* shown = openAt(c.inCard);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(opened.isEmpty()) << "one menu per click";
        EXPECT_EQ(shown->asset().id, window[2].id);
        EXPECT_EQ(shown->form(), c.form);
        // Dividers, and so "--", appear only in the asset form.
        EXPECT_EQ(texts(*shown).contains(QStringLiteral("--")), c.form == AssetContextMenuView::Form::asset);
        EXPECT_EQ(shown->aiProfilesMenu(), nullptr);
        EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{window[1].id}) << "opening keeps the selection";
        shown->analyzeAction()->trigger();
        EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{window[2].id});
        EXPECT_EQ(review.selectedAssetID(), window[2].id);
        shown->close();
    }

    // A gap between cards opens nothing; a pick from the card menu reaches the catalog.
    EXPECT_EQ(openAt(QPoint(-5, -5)), nullptr);
    // The menu deletes itself once closed, which may happen while the events run: held weakly.
    QPointer<AssetContextMenuView> shown = openAt(layout.metadataRect().center());
    ASSERT_NE(shown, nullptr);
    shown->pickAction()->trigger();
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<LibraryAsset> stored = services.catalogStore->assetByID(window[2].id);
        return stored && stored->isPicked;
    }));
    // The QPointer becomes null if the menu has already deleted itself, and close is then skipped.
    if (shown) {
        shown->close();
    }
    // The pick neither hid nor added any asset: the visible count is still the window's three.
    EXPECT_EQ(idsOf(assets.visibleAssets()).size(), window.size());
}

} // namespace
} // namespace tavrin
