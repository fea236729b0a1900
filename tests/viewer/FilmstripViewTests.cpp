/*
 * Tests FilmstripView's card layout, scroll-to-selection runs, click routing and thumbnail
 * loading, using a fake image source and a manual clock. The fixture makes twelve assets and
 * installs callbacks that record clicks with their modifiers, picks and rejects. It sizes the view
 * to 600 wide and preferredHeight tall. The view's timers fire only on clock.advance, so each
 * scroll run happens exactly when a test advances time. Card frames are in content coordinates;
 * viewportPoint subtracts the horizontal scroll value before mouse events are sent.
 */
#include "viewer/FilmstripView.h"

#include "viewer/FilmstripItemDelegate.h"
#include "viewer/FilmstripModel.h"
#include "widgets/SharedColors.h"

#include "ManualClock.h"
#include "ViewerTestSupport.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using test::makeAsset;
using test::makeDecoded;

class FilmstripTest : public ::testing::Test {
protected:
    // source and clock are declared before view, so both exist when view is built with the clock's
    // timer factory.
    FilmstripTest() : view(source, nullptr, clock.factory()) {
        for (int i = 0; i < 12; ++i) {
            assets.append(makeAsset(QStringLiteral("IMG_%1.jpg").arg(i)));
        }
        view.setAssets(assets);
        // The fourth callback is passed empty; only clicks, picks and rejects are recorded.
        view.setCallbacks({[this](const LibraryAsset& asset, Qt::KeyboardModifiers modifiers) {
                               clicks.append(asset.id);
                               clickModifiers.append(modifiers);
                           },
                           [this](const LibraryAsset& asset) { picks.append(asset.id); },
                           [this](const LibraryAsset& asset) { rejects.append(asset.id); }, {}});
        view.resize(600, FilmstripView::preferredHeight);
    }

    void showStrip() {
        view.show();
        // A zero advance fires the scroll run queued by the first showing, so later checks start
        // from settled positions.
        clock.advance(0ms); // the first showing's scroll run
    }

    QRect frameOf(int row) const { return *view.itemFrame(assets.at(row).id); }
    QPoint viewportPoint(const QPoint& content) const {
        // For example, content x 476 with scroll value 176 is viewport x 300.
        return content - QPoint(view.horizontalScrollBar()->value(), 0);
    }

    test::FakeImageSource source;
    test::ManualClock clock;
    FilmstripView view;
    QList<LibraryAsset> assets;
    QList<QUuid> clicks;
    QList<Qt::KeyboardModifiers> clickModifiers;
    QList<QUuid> picks;
    QList<QUuid> rejects;
};

TEST_F(FilmstripTest, CardsAre144WideTenApartInsideAPaddedRow) {
    showStrip();
    const int cardHeight = FilmstripItemDelegate::cardHeight();
    // Cards start 14 in from the left and are 144 wide with 10 between, a stride of 154, and sit
    // centred in the strip's height.
    EXPECT_EQ(frameOf(0), QRect(14, (FilmstripView::preferredHeight - cardHeight) / 2, 144, cardHeight));
    EXPECT_EQ(frameOf(1).x(), 14 + 144 + 10);
    // Card 11 starts at 14 + 1694 = 1708. The content is 14 + 12 × 154 − 10 + 14 = 1866 wide: the
    // trailing gap is dropped and the right padding added.
    EXPECT_EQ(frameOf(11).x(), 14 + 11 * 154);
    // The row ends 14 after the last card.
    EXPECT_EQ(view.horizontalScrollBar()->maximum() + view.viewport()->width(), 14 + 12 * 154 - 10 + 14);
    // Unscrolled, the visible content rectangle is the view's own 600-wide area.
    EXPECT_EQ(view.visibleContentRect(), QRect(0, 0, 600, FilmstripView::preferredHeight));
}

TEST_F(FilmstripTest, AFullyVisibleCardMovesNothingAndAnyOtherIsCentred) {
    showStrip();
    QSignalSpy finished(&view, &FilmstripView::scrollRunFinished);
    view.setSelection(assets[1].id, {assets[1].id});
    view.setScrollRequestToken(QUuid::createUuid());
    clock.advance(0ms);
    ASSERT_EQ(finished.size(), 1);
    // Card 1 spans 168…312, inside the view, so the run reports that it did not scroll.
    EXPECT_FALSE(finished.last().at(0).toBool());
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);

    // Card 3 (476…620) sticks out of the 600-wide view: centred.
    view.setSelection(assets[3].id, {assets[3].id});
    view.setScrollRequestToken(QUuid::createUuid());
    clock.advance(0ms);
    EXPECT_TRUE(finished.last().at(0).toBool());
    // The scroll animates, so the position is read only once the animation has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !view.isScrollAnimating(); }, 3000));
    const QRect frame = frameOf(3);
    // QRect::center rounds down to 476 + 71 = 547. 548 is the card's true middle, and 548 − 300 =
    // 248 puts it at the view's middle.
    EXPECT_EQ(view.horizontalScrollBar()->value(), frame.center().x() + 1 - 300);

    // The last card is brought as far as the row allows.
    view.setSelection(assets[11].id, {assets[11].id});
    view.setScrollRequestToken(QUuid::createUuid());
    clock.advance(0ms);
    ASSERT_TRUE(test::waitUntil([&] { return !view.isScrollAnimating(); }, 3000));
    // Card 11's middle, 1780, less 300 is 1480, beyond the maximum 1866 − 600 = 1266, so the
    // scroll stops at the maximum.
    EXPECT_EQ(view.horizontalScrollBar()->value(), view.horizontalScrollBar()->maximum());
}

TEST_F(FilmstripTest, UnmeasuredCardsAreTriedAgainAfter50And150Ms) {
    view.setSelection(assets[8].id, {assets[8].id});
    QSignalSpy finished(&view, &FilmstripView::scrollRunFinished);
    // While hidden, no card has a frame, so the run waits and tries again.
    view.setScrollRequestToken(QUuid::createUuid()); // not shown: nothing is measured yet
    clock.advance(0ms);
    EXPECT_TRUE(view.isScrollRunPending());
    // At 50 ms the second attempt still finds nothing measured.
    clock.advance(50ms);
    EXPECT_TRUE(view.isScrollRunPending());
    view.show(); // shown between the second and the third attempt
    // At 149 ms the third attempt is not yet due. The run started by showing may already have
    // ended, so either count is allowed.
    clock.advance(99ms);
    EXPECT_TRUE(finished.isEmpty() || finished.size() == 1); // the first showing's own run may end
    // At 150 ms (0 + 50 + 100) the third attempt finds card 8 at x 1246, outside the view, and
    // scrolls.
    clock.advance(1ms);
    ASSERT_FALSE(finished.isEmpty());
    EXPECT_TRUE(finished.last().at(0).toBool());
}

TEST_F(FilmstripTest, ANewScrollTokenCancelsAWaitingRun) {
    showStrip();
    QSignalSpy finished(&view, &FilmstripView::scrollRunFinished);
    view.setSelection(assets[9].id, {assets[9].id});
    view.setScrollRequestToken(QUuid::createUuid());
    // This token replaces the first before it runs, so only the run for card 1 ends.
    view.setSelection(assets[1].id, {assets[1].id}); // visible: this run scrolls nothing
    view.setScrollRequestToken(QUuid::createUuid());
    // 200 ms covers both retry delays, so a run for card 9 would have fired by now if it still
    // existed.
    clock.advance(200ms);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);

    // No primary selection: nothing to do.
    view.setSelection(std::nullopt, {});
    // With no primary asset the run ends at once without scrolling.
    view.setScrollRequestToken(QUuid::createUuid());
    clock.advance(0ms);
    EXPECT_FALSE(finished.last().at(0).toBool());
}

TEST_F(FilmstripTest, ClicksReportTheCardAndItsButtons) {
    showStrip();
    const QRect card = frameOf(2);
    // While multi-selection is allowed, Shift reaches the click callback.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, viewportPoint(card.center()));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first(), assets[2].id);
    EXPECT_EQ(clickModifiers.first(), Qt::ShiftModifier);

    view.setAllowsMultiSelection(false);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, viewportPoint(card.center()));
    // With multi-selection off, the modifiers are reported as NoModifier.
    EXPECT_EQ(clickModifiers.last(), Qt::NoModifier);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      viewportPoint(FilmstripItemDelegate::pickButtonRect(card).center().toPoint()));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      viewportPoint(FilmstripItemDelegate::rejectButtonRect(card).center().toPoint()));
    // The pick and reject buttons report only through their own callbacks, so clicks stays at two.
    EXPECT_EQ(picks, QList<QUuid>{assets[2].id});
    EXPECT_EQ(rejects, QList<QUuid>{assets[2].id});
    EXPECT_EQ(clicks.size(), 2);

    // The row's padding is no card.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 80));
    // x 5 lies in the 14-pixel left padding, so that click reports no card.
    EXPECT_EQ(clicks.size(), 2);
}

TEST_F(FilmstripTest, SelectedCardsCarryTheAccentRing) {
    // Asset 0 is primary and asset 2 is also selected; each ring is sampled at the card's left
    // edge, mid height.
    view.setSelection(assets[0].id, {assets[0].id, assets[2].id});
    showStrip();
    const QImage shot = view.grab().toImage();
    const QColor accent = SharedColors::accent();
    // 30 per channel allows for blending at the ring's edge.
    const auto isAccent = [&](const QColor& c) {
        return std::abs(c.red() - accent.red()) < 30 && std::abs(c.green() - accent.green()) < 30 &&
               std::abs(c.blue() - accent.blue()) < 30;
    };
    EXPECT_TRUE(isAccent(shot.pixelColor(frameOf(0).left(), frameOf(0).center().y())));
    EXPECT_TRUE(isAccent(shot.pixelColor(frameOf(2).left(), frameOf(2).center().y())));
    EXPECT_FALSE(isAccent(shot.pixelColor(frameOf(1).left(), frameOf(1).center().y())));
}

TEST_F(FilmstripTest, ThumbnailsComeFromMemoryAtOnceAndReloadOnlyForANewTokenOrFile) {
    const DecodedImage inMemory = makeDecoded(QSize(256, 171), QSize(), Qt::yellow);
    source.putInMemory(assets[0], ImageKind::thumbnail, inMemory);
    showStrip();
    // grab paints the strip, which is when the cards ask for their thumbnails.
    view.grab();
    // Asset 0 is already in memory, so it shows without a decode; the other cards start decodes.
    EXPECT_EQ(view.filmstripModel().thumbnail(0), inMemory);
    const int decodes = source.requestCount(ImageKind::thumbnail);
    EXPECT_GT(decodes, 0);

    // A new selection and the same asset list again ask for no new decodes.
    view.setSelection(assets[1].id, {assets[1].id}); // selection changes load nothing
    view.setAssets(assets);
    view.grab();
    EXPECT_EQ(source.requestCount(ImageKind::thumbnail), decodes);

    // After one decode lands, a new refresh token makes the cards ask again. Asset 0 keeps its
    // memory image because memory still holds it.
    source.complete(0, makeDecoded(QSize(256, 171)));
    view.setRefreshToken(QUuid::createUuid());
    view.grab();
    EXPECT_GT(source.requestCount(ImageKind::thumbnail), decodes);
    EXPECT_EQ(view.filmstripModel().thumbnail(0), inMemory);

    LibraryAsset noThumbnail = assets[0];
    noThumbnail.thumbnailPath.reset();
    // Without a thumbnail path, the key is the file path followed by a dash and the token.
    EXPECT_TRUE(view.filmstripModel().thumbnailKey(noThumbnail).startsWith(noThumbnail.filePath + QLatin1Char('-')));
}

} // namespace
} // namespace tavrin
