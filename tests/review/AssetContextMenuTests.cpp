#include "library/AIAnalysisStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/AssetContextMenuView.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/FileManagerReveal.h"
#include "review/GridModeView.h"
#include "review/ReviewStoreBindings.h"
#include "review/ThumbnailContextMenu.h"

#include "FakeReviewState.h"
#include "ReviewSidebarTestSupport.h"
#include "ReviewTestSupport.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Records what the menus ask of the review store.
struct ReviewCalls {
    QList<QUuid> selected;
    QList<QPair<QUuid, QList<QUuid>>> selections;
    QList<QList<QUuid>> analyses;
    QList<QList<QUuid>> deletions;
    QList<QUuid> regenerations;
    QStringList statuses;
    QStringList reveals;

    static QList<QUuid> ids(const QList<LibraryAsset>& assets) {
        QList<QUuid> made;
        for (const LibraryAsset& asset : assets) {
            made.append(asset.id);
        }
        return made;
    }

    AssetContextMenuActions actions() {
        AssetContextMenuActions made;
        made.requestPreviewRegeneration = [this](const LibraryAsset& asset) { regenerations.append(asset.id); };
        made.selectAsset = [this](const QUuid& id, const QList<LibraryAsset>& assets) {
            selections.append({id, ids(assets)});
            selected = {id};
        };
        made.analyzeSelection = [this](const QList<LibraryAsset>& assets) { analyses.append(ids(assets)); };
        made.requestDeletion = [this](const QList<LibraryAsset>& assets) { deletions.append(ids(assets)); };
        made.selectedAssetIDs = [this] { return selected; };
        made.postStatus = [this](const QString& text) { statuses.append(text); };
        made.revealInFileManager = [this](const QString& path) { reveals.append(path); };
        return made;
    }
};

class AssetContextMenuTest : public test::SidebarStoresTest {
protected:
    AssetContextMenuTest() {
        for (int i = 0; i < 3; ++i) {
            window.append(makeAsset(QStringLiteral("/p/IMG_%1.JPG").arg(i), 100, i));
        }
        services.catalogStore->upsertAssets(window);
        assets.setVisibleAssets(window);
    }

    std::unique_ptr<AssetContextMenuView> menu(const LibraryAsset& asset, AIProfilesMenuHook hook = {}) {
        return std::make_unique<AssetContextMenuView>(&assets, &analysis, calls.actions(), asset, std::move(hook));
    }
    static QStringList texts(const QMenu& shown) {
        QStringList made;
        for (QAction* action : shown.actions()) {
            made.append(action->isSeparator() ? QStringLiteral("--") : action->text());
        }
        return made;
    }

    AIAnalysisStore analysis{nullptr, nullptr, [] { return AIAnalysisSettings{}; }};
    ReviewCalls calls;
    QList<LibraryAsset> window;
};

TEST_F(AssetContextMenuTest, ItemsAppearInOrderWithDividersOnlyInTheAssetForm) {
    const auto assetMenu = menu(window[0]);
    EXPECT_EQ(texts(*assetMenu), (QStringList{"Regenerate preview", "AI analysis", "--", "Pick Photo", "Reject Photo",
                                              "--", "Reveal in File Manager", "Copy File Path", "--", "Delete"}));
    EXPECT_EQ(assetMenu->aiProfilesMenu(), nullptr);
    ThumbnailContextMenu thumbnail(&assets, &analysis, calls.actions(), window[0]);
    EXPECT_EQ(texts(thumbnail), (QStringList{"Regenerate preview", "AI analysis", "Pick Photo", "Reject Photo",
                                             "Reveal in File Manager", "Copy File Path", "Delete"}));
    thumbnail.regenerateAction()->trigger();
    EXPECT_EQ(calls.regenerations, QList<QUuid>{window[0].id});
}

TEST_F(AssetContextMenuTest, AnalysisSelectsTheClickedAssetAloneAndIsOffWhileItRuns) {
    calls.selected = {window[1].id, window[2].id};
    const auto assetMenu = menu(window[0]);
    EXPECT_EQ(calls.selected, (QList<QUuid>{window[1].id, window[2].id})) << "opening changes nothing";
    assetMenu->analyzeAction()->trigger();
    ASSERT_EQ(calls.selections.size(), 1);
    EXPECT_EQ(calls.selections[0].first, window[0].id);
    EXPECT_EQ(calls.analyses, QList<QList<QUuid>>{ReviewCalls::ids(window)});

    ThumbnailContextMenu thumbnail(&assets, &analysis, calls.actions(), window[2]);
    thumbnail.analyzeAction()->trigger();
    EXPECT_EQ(calls.selections[1].second, QList<QUuid>{window[2].id});
    EXPECT_EQ(calls.analyses[1], QList<QUuid>{window[2].id});

    analysis.insertInProgressAssetID(window[2].id);
    EXPECT_FALSE(menu(window[2])->analyzeAction()->isEnabled());
    EXPECT_TRUE(menu(window[1])->analyzeAction()->isEnabled());
}

TEST_F(AssetContextMenuTest, DeleteAsksForTheClickedAssetOnlyAndCopyPostsTheStatus) {
    calls.selected = ReviewCalls::ids(window);
    const auto assetMenu = menu(window[1]);
    assetMenu->deleteAction()->trigger();
    EXPECT_EQ(calls.deletions, QList<QList<QUuid>>{{window[1].id}});

    assetMenu->copyPathAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window[1].filePath);
    EXPECT_EQ(calls.statuses, QStringList{"Copied file path"});
    assetMenu->revealAction()->trigger();
    EXPECT_EQ(calls.reveals, QStringList{window[1].filePath});
}

TEST_F(AssetContextMenuTest, TheProfileSubmenuTargetsTheSelectionOnlyWhenTheClickedAssetIsInIt) {
    QList<QUuid> targets;
    const AIProfilesMenuHook hook = [&](QMenu* submenu, const QList<QUuid>& ids) {
        targets = ids;
        submenu->addAction(QStringLiteral("No AI profiles available"))->setEnabled(false);
    };
    calls.selected = {window[0].id, window[1].id};
    const auto inside = menu(window[1], hook);
    ASSERT_NE(inside->aiProfilesMenu(), nullptr);
    EXPECT_EQ(inside->aiProfilesMenu()->title(), QStringLiteral("Apply AI profile"));
    EXPECT_EQ(texts(*inside).mid(0, 3), (QStringList{"Apply AI profile", "--", "Regenerate preview"}));
    EXPECT_EQ(targets, calls.selected);
    const auto outside = menu(window[2], hook);
    EXPECT_EQ(targets, QList<QUuid>{window[2].id});
}

TEST_F(AssetContextMenuTest, PickedAndRejectedReadUnpickAndUnrejectAndUnpickClearsBoth) {
    LibraryAsset both = window[0];
    both.isPicked = true;
    both.isRejected = true;
    services.catalogStore->upsertAssets({both});
    const auto flagged = menu(both);
    EXPECT_EQ(flagged->pickAction()->text(), QStringLiteral("Unpick Photo"));
    EXPECT_EQ(flagged->rejectAction()->text(), QStringLiteral("Unreject Photo"));
    flagged->pickAction()->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<LibraryAsset> stored = services.catalogStore->assetByID(both.id);
        return stored && !stored->isPicked && !stored->isRejected;
    }));
}

TEST_F(AssetContextMenuTest, OnTheReviewStoreAnalysisSelectsTheAssetAloneAndDeleteRaisesTheConfirmationForIt) {
    ReviewPreviewStore previewStore;
    DevelopPreviewStore developPreviewStore;
    ReviewStore review{services, &assets, &analysis, &previewStore, &developPreviewStore, [] { return AIAnalysisSettings{}; }};
    QStringList statuses;
    QList<QSet<QUuid>> selectionWhenPosted;
    review.setStatusMessageSink([&](const QString& text) {
        statuses.append(text);
        selectionWhenPosted.append(review.selectedAssetIDs());
    });
    const AssetContextMenuActions actions = assetContextMenuActions(&review, [&](const QString& text) { statuses.append(text); });
    review.applySelection({window[1].id, window[2].id}, window[1].id, window[1].id);

    AssetContextMenuView opened(&assets, &analysis, actions, window[0]);
    EXPECT_EQ(review.selectedAssetIDs(), (QSet<QUuid>{window[1].id, window[2].id})) << "opening changes nothing";
    opened.analyzeAction()->trigger();
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{window[0].id});
    EXPECT_EQ(review.selectedAssetID(), window[0].id);
    ASSERT_TRUE(test::waitUntil([&] { return !statuses.isEmpty(); }));
    EXPECT_EQ(statuses.last(), QStringLiteral("Sign in to run AI analysis."));
    EXPECT_EQ(selectionWhenPosted.last(), QSet<QUuid>{window[0].id});

    review.applySelection({window[0].id, window[1].id, window[2].id}, window[0].id, window[0].id);
    AssetContextMenuView(&assets, &analysis, actions, window[2]).deleteAction()->trigger();
    EXPECT_TRUE(review.showingDeleteAssetsConfirmation());
    ASSERT_EQ(review.pendingDeletionAssets().size(), 1);
    EXPECT_EQ(review.pendingDeletionAssets()[0].id, window[2].id);

    const ReviewSelectionBinding binding = reviewSelectionBinding(&review);
    EXPECT_EQ(binding.selectedAsset(window)->id, window[0].id);
    EXPECT_EQ(binding.mode(), ReviewMode::grid);
}

TEST_F(AssetContextMenuTest, ASecondaryClickOnAGridCardOpensTheThumbnailOrTheCardMenuForThatAsset) {
    ReviewPreviewStore previewStore;
    test::FakeImageSource source;
    test::FakeReviewState state;
    state.select({window[1].id}, window[1].id);
    GridModeView grid(&assets, &analysis, &previewStore, &state, source);
    grid.setContextMenuActions(calls.actions());
    grid.resize(1000, 700);
    grid.show();
    AssetGridView* cards = grid.gridView();
    QWidget* viewport = cards->viewport();
    QSignalSpy opened(&grid, &GridModeView::contextMenuOpened);
    const QPoint card = cards->visualRect(cards->gridModel().index(2)).topLeft();
    const auto openAt = [&](const QPoint& inCard) -> AssetContextMenuView* {
        const QPoint at = card + inCard;
        // The button press alone selects nothing; the menu comes with the context-menu event.
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &event);
        return opened.isEmpty() ? nullptr : opened.takeLast().first().value<AssetContextMenuView*>();
    };

    const QList<QUuid> wholeWindow = ReviewCalls::ids(window);
    struct Case {
        const char* where;
        QPoint inCard;
        AssetContextMenuView::Form form;
        QList<QUuid> analysed;
    };
    const GridLayout& layout = cards->gridLayout();
    const Case cases[] = {
        {"thumbnail", layout.thumbnailRect().center(), AssetContextMenuView::Form::thumbnail, {window[2].id}},
        {"metadata row", layout.metadataRect().center(), AssetContextMenuView::Form::asset, wholeWindow},
        {"pick button", layout.pickButtonRect().center(), AssetContextMenuView::Form::asset, wholeWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        AssetContextMenuView* shown = openAt(c.inCard);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(opened.isEmpty()) << "one menu per click";
        EXPECT_EQ(shown->asset().id, window[2].id);
        EXPECT_EQ(shown->form(), c.form);
        EXPECT_EQ(texts(*shown).contains(QStringLiteral("--")), c.form == AssetContextMenuView::Form::asset);
        EXPECT_EQ(shown->aiProfilesMenu(), nullptr);
        EXPECT_EQ(state.selected, QSet<QUuid>{window[1].id}) << "opening keeps the selection";
        EXPECT_TRUE(state.calls.isEmpty());
        shown->analyzeAction()->trigger();
        ASSERT_FALSE(calls.analyses.isEmpty());
        EXPECT_EQ(calls.analyses.last(), c.analysed);
        EXPECT_EQ(calls.selections.last().first, window[2].id);
        shown->close();
    }

    // A gap between cards opens nothing; a pick from the card menu reaches the catalog.
    EXPECT_EQ(openAt(QPoint(-5, -5)), nullptr);
    AssetContextMenuView* shown = openAt(layout.metadataRect().center());
    ASSERT_NE(shown, nullptr);
    shown->pickAction()->trigger();
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<LibraryAsset> stored = services.catalogStore->assetByID(window[2].id);
        return stored && stored->isPicked;
    }));
    shown->close();
}

TEST(FileManagerRevealTest, PathsTravelAsOneFileURLWithoutAShellAndTheFolderOpensWhenNoFileManagerAnswers) {
    const QString path = QStringLiteral("/tmp/My Photos/\"quoted\" name; rm -rf ~.jpg");
    const QDBusMessage message = FileManagerReveal::showItemsMessage(path);
    EXPECT_EQ(message.service(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(message.member(), QStringLiteral("ShowItems"));
    ASSERT_EQ(message.arguments().size(), 2);
    const QStringList uris = message.arguments()[0].toStringList();
    ASSERT_EQ(uris.size(), 1);
    EXPECT_EQ(QUrl(uris[0]).toLocalFile(), path);
    EXPECT_FALSE(uris[0].contains(QLatin1Char(' ')));

    QList<QUrl> opened;
    int calls = 0;
    FileManagerReveal::reveal(
        path, [&](const QDBusMessage&) { return ++calls, true; }, [&](const QUrl& url) { return opened.append(url), true; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(opened.isEmpty());
    FileManagerReveal::reveal(
        path, [&](const QDBusMessage&) { return ++calls, false; }, [&](const QUrl& url) { return opened.append(url), true; });
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), QStringLiteral("/tmp/My Photos"));
}

} // namespace
} // namespace tavrin
