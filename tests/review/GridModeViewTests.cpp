#include "review/GridModeView.h"

#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridCellDelegate.h"
#include "review/GridKeyCommandCatcher.h"
#include "review/GridLayout.h"
#include "viewer/CachedImageLoader.h"
#include "widgets/EmptyStateView.h"

#include "ReviewStoresTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using test::makeDecoded;

// Records the keys that reach the widget holding the grid.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

class GridModeViewTest : public test::ReviewStoresTest {
protected:
    explicit GridModeViewTest(int count = 60) {
        for (int i = 0; i < count; ++i) {
            shown.append(test::makeAsset(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        }
        assets.setVisibleAssets(shown);
        QObject::connect(&review, &ReviewStore::gridScrollTokenChanged, [this] { ++tokenRenewals; });
        view = new GridModeView(assets, analysis, previewStore, review, actions, source, &host, clock.factory());
        host.resize(1000, 700);
        view->resize(1000, 700);
    }
    ~GridModeViewTest() override { delete view; }

    void show() {
        host.show();
        view->show();
        clock.advance(0ms);
    }
    QList<QUuid> ids(std::initializer_list<int> rows) const {
        QList<QUuid> result;
        for (int row : rows) {
            result.append(shown.at(row).id);
        }
        return result;
    }
    QSet<QUuid> idSet(std::initializer_list<int> rows) const {
        const QList<QUuid> list = ids(rows);
        return QSet<QUuid>(list.begin(), list.end());
    }
    QPoint cardCentre(int row) const {
        return view->gridView()->visualRect(view->gridView()->gridModel().index(row)).center();
    }
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(view->gridView()->viewport(), Qt::LeftButton, modifiers, cardCentre(row));
    }
    void key(int code, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(view->keyCatcher(), static_cast<Qt::Key>(code), modifiers); }
    int scrollOffset() const { return view->gridView()->verticalScrollBar()->value(); }
    // Runs the waiting scroll request and lets an eased scroll end.
    void settleScroll() {
        clock.advance(0ms);
        EXPECT_TRUE(test::waitUntil([&] { return !view->gridView()->isScrollEasing(); }));
    }

    KeyRecorder host;
    GridModeView* view = nullptr;
    QList<LibraryAsset> shown;
    int tokenRenewals = 0;
};

TEST(GridModeViewAnchorTest, TheStoresScrollAnchorIsTheSideOfTheLastMove) {
    const std::pair<GridScrollAnchor, QPointF> cases[] = {
        {GridScrollAnchor::leading, {0.0, 0.5}}, {GridScrollAnchor::trailing, {1.0, 0.5}},
        {GridScrollAnchor::top, {0.5, 0.0}},     {GridScrollAnchor::bottom, {0.5, 1.0}},
        {GridScrollAnchor::center, {0.5, 0.5}},
    };
    for (const auto& [anchor, point] : cases) {
        EXPECT_EQ(GridModeView::anchorPoint(anchor), point);
    }
}

// The assets store learns which cards are on screen, so that an import makes their pictures first.
TEST_F(GridModeViewTest, TheCardsOnScreenAreToldToTheAssetsStore) {
    const auto cardsInView = [&] {
        QList<QUuid> inView;
        const AssetGridView& grid = *view->gridView();
        for (int row = 0; row < shown.size(); ++row) {
            if (grid.gridLayout().itemRect(row).intersects(grid.visibleContentRect())) {
                inView.append(shown.at(row).id);
            }
        }
        return inView;
    };
    show();
    ASSERT_FALSE(cardsInView().isEmpty());
    EXPECT_EQ(cardsInView().first(), shown.first().id);
    EXPECT_EQ(assets.assetsOnScreen(), cardsInView());
    EXPECT_EQ(assets.screenOrder()().order.mid(0, cardsInView().size()), cardsInView());

    view->gridView()->verticalScrollBar()->setValue(view->gridView()->verticalScrollBar()->maximum());
    ASSERT_TRUE(cardsInView().contains(shown.last().id));
    EXPECT_EQ(assets.assetsOnScreen(), cardsInView());

    view->hide();
    EXPECT_TRUE(assets.assetsOnScreen().isEmpty());
    view->show();
    EXPECT_EQ(assets.assetsOnScreen(), cardsInView());
    delete std::exchange(view, nullptr);
    EXPECT_TRUE(assets.assetsOnScreen().isEmpty());
}

TEST_F(GridModeViewTest, ColumnsFollowTheWidthAndTheThumbnailSize) {
    EXPECT_EQ(GridModeView::columnCount(1600, 180), 8);
    EXPECT_EQ(GridModeView::columnCount(987, 180), 4);
    show();
    const int width = view->gridView()->viewport()->width();
    EXPECT_EQ(view->columnCount(), GridModeView::columnCount(width, 180));
    previewStore.setThumbnailSize(260);
    EXPECT_EQ(view->columnCount(), GridModeView::columnCount(width, 260));
    // The keyboard's row length follows at once.
    review.selectAsset(shown.at(0).id, PreviewSelectionIntent::jump, shown);
    key(Qt::Key_Down);
    EXPECT_EQ(review.selectedAssetID(), shown.at(view->columnCount()).id);
}

TEST_F(GridModeViewTest, ASizeDragStretchesTheCardsUntilTheSizeRests) {
    show();
    view->grab();
    AssetGridView* grid = view->gridView();
    const int columns = view->columnCount();
    previewStore.setThumbnailSize(260); // fewer, wider columns
    ASSERT_LT(view->columnCount(), columns);
    EXPECT_TRUE(grid->cellDelegate().isResizing());
    const QImage stretched = view->grab().toImage();
    EXPECT_FALSE(stretched.isNull());
    EXPECT_TRUE(test::waitUntil([&] { return !grid->cellDelegate().isResizing(); }));
}

TEST_F(GridModeViewTest, ClicksSelectExtendAndToggle) {
    show();
    click(2);
    EXPECT_EQ(review.selectedAssetIDs(), idSet({2}));
    click(5, Qt::ShiftModifier | Qt::ControlModifier); // Shift wins over Ctrl
    EXPECT_EQ(review.selectedAssetIDs(), idSet({2, 3, 4, 5}));
    EXPECT_EQ(review.selectionAnchorAssetID(), shown.at(2).id);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(review.selectedAssetIDs(), idSet({2, 4, 5}));
    // Every selected card is drawn selected, not only the primary one.
    const AssetGridModel& model = view->gridView()->gridModel();
    EXPECT_TRUE(model.isSelected(2));
    EXPECT_TRUE(model.isSelected(4));
    EXPECT_FALSE(model.isSelected(3));
}

TEST_F(GridModeViewTest, DoubleClickWithShiftSelectsTheAssetAloneAndOpensThePreview) {
    show();
    click(1);
    QTest::mouseDClick(view->gridView()->viewport(), Qt::LeftButton, Qt::ShiftModifier, cardCentre(4));
    EXPECT_EQ(review.selectedAssetIDs(), idSet({4}));
    EXPECT_EQ(review.selectedAssetID(), shown.at(4).id);
    EXPECT_EQ(review.reviewMode(), ReviewMode::preview);
}

TEST_F(GridModeViewTest, AFarSelectionIsCentredWhenTheGridIsShown) {
    review.selectAsset(shown.at(50).id, PreviewSelectionIntent::jump, shown);
    show();
    const QRect frame = *view->gridView()->itemFrame(shown.at(50).id);
    const QRect visible = view->visibleRect();
    ASSERT_TRUE(visible.contains(frame));
    EXPECT_NEAR(frame.center().y(), visible.center().y(), 2);
}

TEST_F(GridModeViewTest, AFullyVisibleSelectionDoesNotScroll) {
    show();
    review.selectAsset(shown.at(1).id, PreviewSelectionIntent::jump, shown);
    review.renewGridScrollToken();
    QList<bool> runs;
    QObject::connect(view, &GridModeView::scrollRunFinished, [&](bool scrolled) { runs.append(scrolled); });
    clock.advance(0ms);
    EXPECT_EQ(runs, QList<bool>{false});
    EXPECT_EQ(scrollOffset(), 0);
}

TEST_F(GridModeViewTest, ACutOffSelectionIsAlignedWithTheEdgeItSticksOutOf) {
    show();
    const GridLayout& layout = view->gridView()->gridLayout();
    // The first card of the row that the bottom edge cuts.
    const int viewportHeight = view->gridView()->viewport()->height();
    int row = 0;
    while (layout.itemRect(row).bottom() < viewportHeight) {
        row += layout.columns();
    }
    ASSERT_LT(layout.itemRect(row).top(), viewportHeight);
    review.selectAsset(shown.at(row).id, PreviewSelectionIntent::jump, shown);
    review.renewGridScrollToken();
    settleScroll();
    EXPECT_EQ(view->visibleRect().bottom(), layout.itemRect(row).bottom());

    // Back up one row: now cut off at the top.
    const int above = row - layout.columns();
    view->gridView()->verticalScrollBar()->setValue(layout.itemRect(above).top() + 20);
    review.selectAsset(shown.at(above).id, PreviewSelectionIntent::jump, shown);
    review.renewGridScrollToken();
    settleScroll();
    EXPECT_EQ(view->visibleRect().top(), layout.itemRect(above).top());
}

TEST_F(GridModeViewTest, OnlyTheKeyHandlerScrollsAndTwoQuickMovesScrollOnce) {
    show();
    click(57); // a click selects without scrolling
    clock.advance(0ms);
    EXPECT_EQ(scrollOffset(), 0);
    QList<bool> runs;
    QObject::connect(view, &GridModeView::scrollRunFinished, [&](bool scrolled) { runs.append(scrolled); });
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(tokenRenewals, 2);
    settleScroll();
    EXPECT_EQ(runs, QList<bool>{true});
    EXPECT_TRUE(view->visibleRect().contains(*view->gridView()->itemFrame(shown.at(59).id)));
}

TEST_F(GridModeViewTest, AMoveEasesTheGridToTheSelectionAndAUserScrollStopsTheEase) {
    show();
    AssetGridView* grid = view->gridView();
    review.selectAsset(shown.at(0).id, PreviewSelectionIntent::jump, shown);
    const auto moveToLast = [&] {
        review.selectAsset(shown.at(58).id, PreviewSelectionIntent::jump, shown);
        key(Qt::Key_Right);
        clock.advance(0ms);
    };

    // Eased: the grid does not stand at the selection at once, but gets there.
    moveToLast();
    ASSERT_TRUE(grid->isScrollEasing());
    const int target = grid->scrollTarget();
    EXPECT_GT(target, 0);
    EXPECT_TRUE(test::waitUntil([&] { return !grid->isScrollEasing(); }));
    EXPECT_EQ(scrollOffset(), target);
    EXPECT_TRUE(view->visibleRect().contains(*grid->itemFrame(shown.at(59).id)));

    // A wheel turn of the user's during the ease stops it: the grid goes where the wheel takes
    // it and the ease moves it no further.
    grid->verticalScrollBar()->setValue(0);
    moveToLast();
    ASSERT_TRUE(grid->isScrollEasing());
    const QPoint inside = grid->viewport()->rect().center();
    QWheelEvent wheel(inside, grid->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    EXPECT_FALSE(grid->isScrollEasing());
    const int stopped = scrollOffset();
    EXPECT_LT(stopped, target);
    QTest::qWait(0); // one turn: nothing moves it any more
    EXPECT_EQ(scrollOffset(), stopped);
}

TEST_F(GridModeViewTest, AClickOnTheGridOrAButtonHandsTheKeysBackAfterTypingTheyDoAfterReturn) {
    auto* search = new QLineEdit(&host);
    auto* button = new QPushButton(QStringLiteral("All Photos"), &host);
    search->setGeometry(0, 0, 100, 20);
    button->setGeometry(120, 0, 100, 20);
    show();
    search->show();
    button->show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    GridKeyCommandCatcher* keys = view->keyCatcher();
    ASSERT_TRUE(keys->hasFocus());

    // A click on a card, on a thumbnail and on the background between cards.
    const GridLayout& layout = view->gridView()->gridLayout();
    const QPoint background(layout.itemRect(0).right() + layout.spacing() / 2, layout.itemRect(0).center().y());
    for (const QPoint at : {cardCentre(2), cardCentre(3) - QPoint(0, 10), background}) {
        search->setFocus();
        ASSERT_TRUE(search->hasFocus());
        QTest::mouseClick(view->gridView()->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(test::waitUntil([&] { return keys->hasFocus(); })) << at.x() << "," << at.y();
    }

    // A button that takes the focus on a click gives it back, and so does a click on one while
    // a text field is being typed in.
    button->setFocusPolicy(Qt::StrongFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return keys->hasFocus(); }));
    search->setFocus();
    button->setFocusPolicy(Qt::NoFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return keys->hasFocus(); }));

    // The text field keeps the keys while it is typed in, and hands them back after Return or
    // Escape.
    for (const Qt::Key ending : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::mouseClick(search, Qt::LeftButton);
        EXPECT_TRUE(search->hasFocus());
        QTest::keyClicks(search, QStringLiteral("dusk"));
        QTest::qWait(0);
        EXPECT_TRUE(search->hasFocus());
        QTest::keyClick(search, ending);
        EXPECT_TRUE(test::waitUntil([&] { return keys->hasFocus(); })) << ending;
    }
    review.selectAsset(shown.at(0).id, PreviewSelectionIntent::jump, shown);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(review.selectedAssetID(), shown.at(1).id);
}

// A control that takes the focus when pressed keeps it while it is held down: had the keys gone
// back in the middle of the click, the button would have dropped its press and done nothing.
TEST_F(GridModeViewTest, AHeldClickOnAButtonThatTakesTheFocusClicksAndTheKeysComeBackAfterTheRelease) {
    auto* search = new QLineEdit(&host);
    auto* button = new QPushButton(QStringLiteral("Apply"), &host);
    search->setGeometry(0, 0, 100, 20);
    button->setGeometry(120, 0, 100, 20);
    button->setFocusPolicy(Qt::StrongFocus);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    show();
    search->show();
    button->show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    GridKeyCommandCatcher* keys = view->keyCatcher();
    ASSERT_TRUE(keys->hasFocus());

    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "while typing in a text field" : "from the grid");
        if (typing) {
            search->setFocus();
        }
        const int before = clicks;
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QTest::qWait(100);
        EXPECT_TRUE(button->isDown()) << "the press was taken from the button";
        EXPECT_FALSE(keys->hasFocus());
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        EXPECT_EQ(clicks, before + 1);
        EXPECT_TRUE(test::waitUntil([&] { return keys->hasFocus(); }));
    }
}

TEST_F(GridModeViewTest, KeysSelectAllOpenThePreviewAndPassEscapeOn) {
    show();
    EXPECT_EQ(host.focusWidget(), view->keyCatcher()); // the catcher takes the keyboard when shown
    key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(review.selectedAssetIDs().size(), shown.size());
    host.keys.clear();
    key(Qt::Key_Escape);
    EXPECT_EQ(host.keys, QList<int>{Qt::Key_Escape});
    EXPECT_EQ(review.selectedAssetIDs().size(), shown.size()) << "Escape is not the grid's";
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(review.reviewMode(), ReviewMode::preview);
}

TEST_F(GridModeViewTest, MovesWithoutASelectionStartAtTheFirstAsset) {
    show();
    const int columns = view->columnCount();
    struct Case {
        int key;
        int expected;
    };
    for (const Case& c : {Case{Qt::Key_Right, 1}, Case{Qt::Key_Down, columns}, Case{Qt::Key_Left, 0}, Case{Qt::Key_Up, 0}}) {
        review.applySelection({}, std::nullopt, std::nullopt);
        key(c.key);
        EXPECT_EQ(review.selectedAssetID(), shown.at(c.expected).id) << c.key;
    }
    EXPECT_EQ(tokenRenewals, 4);
}

class EmptyGridTest : public GridModeViewTest {
protected:
    EmptyGridTest() : GridModeViewTest(0) {}
};

TEST_F(EmptyGridTest, ShowsTheEmptyStateKeepsTheKeysAndRenewsNoToken) {
    show();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyState()->titleLabel()->text(), "No assets yet");
    EXPECT_EQ(view->emptyState()->messageLabel()->text(),
              "Import photos to scan them or wait for the catalog seed data to load.");
    for (int code : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        key(code);
    }
    EXPECT_EQ(tokenRenewals, 0);
    EXPECT_TRUE(host.keys.isEmpty()); // arrows are the grid's even with nothing to move
    key(Qt::Key_Return);
    EXPECT_EQ(review.reviewMode(), ReviewMode::preview);

    assets.setVisibleAssets({test::makeAsset(QStringLiteral("new.jpg"))});
    EXPECT_FALSE(view->showsEmptyState());
}

TEST_F(GridModeViewTest, ANewRefreshTokenReloadsTheThumbnailsOnScreen) {
    source.putInMemory(shown.at(0), ImageKind::thumbnail, makeDecoded(QSize(256, 170)));
    show();
    view->grab();
    CachedImageLoader& loader = view->gridView()->thumbnails();
    EXPECT_TRUE(loader.thumbnail(shown.at(0)));
    const int decodes = source.requestCount(ImageKind::thumbnail);
    EXPECT_GT(decodes, 0); // the cards in view asked for theirs
    source.forgetMemory();
    previewStore.renewPreviewCacheRefreshToken();
    view->grab();
    EXPECT_FALSE(loader.thumbnail(shown.at(0)));
    EXPECT_GT(source.requestCount(ImageKind::thumbnail), decodes);
}

// A library larger than the loaded window, over the catalog, as the main window shows it.
class GridBeyondTheWindowTest : public test::ReviewStoresTest {
protected:
    GridBeyondTheWindowTest() {
        for (int i = 0; i < 450; ++i) {
            library.append(makeAsset(QStringLiteral("/photos/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), 0, i));
        }
        services.catalogStore->upsertAssets(library);
        // The composition root's selection links.
        assets.setCurrentSelectedAssetIDProvider([this] { return review.selectedAssetID(); });
        assets.setUpdateSelectedAssetID([this](const std::optional<QUuid>& id) {
            review.selectAsset(id, PreviewSelectionIntent::jump, assets.visibleAssets());
        });
        view = new GridModeView(assets, analysis, previewStore, review, actions, source, nullptr, clock.factory());
        view->resize(1000, 700);
    }
    ~GridBeyondTheWindowTest() override { delete view; }

    // The cards on screen now.
    QSet<QUuid> cardsOnScreen() const {
        QSet<QUuid> ids;
        const QList<LibraryAsset> window = assets.visibleAssets();
        for (int row = 0; row < window.size(); ++row) {
            if (view->gridView()->gridLayout().itemRect(row).intersects(view->visibleRect())) {
                ids.insert(window[row].id);
            }
        }
        return ids;
    }
    // The card at the middle of the screen and its distance from the top of the screen.
    std::pair<QUuid, int> middleCard() const {
        const QList<LibraryAsset> window = assets.visibleAssets();
        const QRect visible = view->visibleRect();
        for (int row = 0; row < window.size(); ++row) {
            const QRect frame = view->gridView()->gridLayout().itemRect(row);
            if (frame.bottom() >= visible.center().y()) {
                return {window[row].id, frame.top() - visible.top()};
            }
        }
        return {};
    }
    QScrollBar* bar() const { return view->gridView()->verticalScrollBar(); }
    // Scrolls by `pages` screens (negative: up) and waits for any window move it caused.
    void scrollPages(int pages) {
        bar()->setValue(bar()->value() + pages * bar()->pageStep());
        ASSERT_TRUE(test::waitUntil([&] { return !assets.isMovingWindow(); }, 20000));
    }

    QList<LibraryAsset> library;
    GridModeView* view = nullptr;
};

TEST_F(GridBeyondTheWindowTest, ScrollingReachesEveryPhotoAndKeepsTheSelection) {
    const QFuture<void> loaded = assets.reloadAssets(true);
    ASSERT_TRUE(test::waitUntil([&] { return loaded.isFinished(); }, 20000));
    ASSERT_EQ(assets.visibleAssets().size(), 200);
    const LibraryAsset chosen = assets.visibleAssets().at(5);
    review.selectAsset(chosen.id, PreviewSelectionIntent::jump, assets.visibleAssets());
    view->show();
    clock.advance(0ms);

    // To the last row of the first window: the window moves on, and the card at the middle of
    // the screen stays where it was.
    bar()->setValue(bar()->maximum());
    const auto [middle, offset] = middleCard();
    ASSERT_TRUE(test::waitUntil([&] { return assets.visibleAssetWindowStartIndex() > 0 && !assets.isMovingWindow(); },
                                20000));
    const std::optional<QRect> kept = view->gridView()->itemFrame(middle);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->top() - view->visibleRect().top(), offset);

    // Screen by screen to the end of the library: every photo comes on screen once.
    QSet<QUuid> seen = cardsOnScreen();
    for (int step = 0; step < 200 && !(assets.visibleAssetWindowStartIndex() + assets.visibleAssets().size() == 450 &&
                                       bar()->value() == bar()->maximum());
         ++step) {
        scrollPages(1);
        seen += cardsOnScreen();
    }
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 250);
    // Back up to the start.
    for (int step = 0; step < 200 && !(assets.visibleAssetWindowStartIndex() == 0 && bar()->value() == 0); ++step) {
        scrollPages(-1);
        seen += cardsOnScreen();
    }
    EXPECT_EQ(assets.visibleAssetWindowStartIndex(), 0);
    QSet<QUuid> everyPhoto;
    for (const LibraryAsset& asset : library) {
        everyPhoto.insert(asset.id);
    }
    EXPECT_EQ(seen.size(), 450);
    EXPECT_EQ(seen, everyPhoto);
    // The selection was never touched by the moves.
    EXPECT_EQ(review.selectedAssetID(), chosen.id);
    EXPECT_EQ(review.selectedAssetIDs(), QSet<QUuid>{chosen.id});
    EXPECT_EQ(assets.visibleAssetCount(), 200);
}

// A scroll to the edge of a window the moment it is out, before anything else runs: the window
// moves on again, and that move too keeps the card at the middle of the screen where it was.
TEST_F(GridBeyondTheWindowTest, AScrollRightAfterAWindowMoveMovesItAgainAndKeepsItsCard) {
    const QFuture<void> loaded = assets.reloadAssets(true);
    ASSERT_TRUE(test::waitUntil([&] { return loaded.isFinished(); }, 20000));
    view->show();
    clock.advance(0ms);

    std::optional<std::pair<QUuid, int>> atSecondScroll;
    qint64 firstStart = 0;
    QMetaObject::Connection firstMoveOut;
    firstMoveOut = QObject::connect(&assets, &AssetsStore::visibleAssetWindowStartIndexChanged, view, [&] {
        QObject::disconnect(firstMoveOut);
        // Queued now, so it runs right after the move has ended.
        QMetaObject::invokeMethod(
            view,
            [&] {
                firstStart = assets.visibleAssetWindowStartIndex();
                bar()->setValue(bar()->maximum());
                atSecondScroll = middleCard();
            },
            Qt::QueuedConnection);
    });
    bar()->setValue(bar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return atSecondScroll.has_value(); }, 20000));
    ASSERT_GT(firstStart, 0);
    ASSERT_TRUE(test::waitUntil(
        [&] { return assets.visibleAssetWindowStartIndex() > firstStart && !assets.isMovingWindow(); }, 20000))
        << "the scroll right after the first move moved nothing";
    const std::optional<QRect> kept = view->gridView()->itemFrame(atSecondScroll->first);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->top() - view->visibleRect().top(), atSecondScroll->second);
}

// A window the store moves itself (around the selection, or to the photo after a deletion) shows
// the selected card: where it was on screen, or in the middle when it was not on screen.
TEST_F(GridBeyondTheWindowTest, AWindowTheStoreMovesShowsTheSelection) {
    const QFuture<void> loaded = assets.reloadAssets(true);
    ASSERT_TRUE(test::waitUntil([&] { return loaded.isFinished(); }, 20000));
    view->show();
    clock.advance(0ms);
    // The last row of the first window: the grid moves the window around the middle card.
    bar()->setValue(bar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return assets.visibleAssetWindowStartIndex() > 0 && !assets.isMovingWindow(); },
                                20000));
    // The first card wholly on screen, above the middle one.
    QUuid chosen;
    int offset = 0;
    for (const LibraryAsset& asset : assets.visibleAssets()) {
        const std::optional<QRect> card = view->gridView()->itemFrame(asset.id);
        if (card && view->visibleRect().contains(*card)) {
            chosen = asset.id;
            offset = card->top() - view->visibleRect().top();
            break;
        }
    }
    review.selectAsset(chosen, PreviewSelectionIntent::jump, assets.visibleAssets());
    const qint64 start = assets.visibleAssetWindowStartIndex();
    const std::optional<qint64> index = assets.selectedAssetIndex();
    ASSERT_TRUE(index.has_value());

    // Re-centred around it: the card stays where it was on screen.
    const QFuture<void> centred = assets.reloadAssets(false, *index);
    ASSERT_TRUE(test::waitUntil([&] { return centred.isFinished(); }, 20000));
    ASSERT_NE(assets.visibleAssetWindowStartIndex(), start);
    std::optional<QRect> frame = view->gridView()->itemFrame(chosen);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->top() - view->visibleRect().top(), offset);

    // Deleted while the grid shows the end: the photo after it is selected and comes on screen.
    for (int step = 0; step < 50 && assets.visibleAssetWindowStartIndex() < 250; ++step) {
        bar()->setValue(bar()->maximum());
        ASSERT_TRUE(test::waitUntil([&] { return !assets.isMovingWindow(); }, 20000));
    }
    ASSERT_EQ(assets.visibleAssetWindowStartIndex(), 250);
    const QList<LibraryAsset> window = assets.visibleAssets();
    actions.requestDeleteSelectedAssets(window);
    const QFuture<void> deleted = actions.confirmPendingDeletion();
    ASSERT_TRUE(test::waitUntil([&] { return deleted.isFinished(); }, 20000));
    const LibraryAsset follower = library[static_cast<qsizetype>(*index) + 1];
    EXPECT_EQ(review.selectedAssetID(), follower.id);
    ASSERT_TRUE(test::waitUntil([&] {
        frame = view->gridView()->itemFrame(follower.id);
        return frame && view->visibleRect().contains(*frame);
    }, 20000));
}

} // namespace
} // namespace tavrin
