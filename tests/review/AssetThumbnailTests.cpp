/*
 * Tests the parts a grid card is drawn from: the byte-count text, the rating and AI badges, the
 * selection outline, the grid model's change signals and the cell delegate's painting. Most tests
 * call static helpers and compare the results with fixed values. The model test counts modelReset
 * and dataChanged with QSignalSpy. The delegate test paints one card into an image before a fake
 * image source completes its load, after the load and after the card is selected.
 */
#include "review/AssetGridModel.h"
#include "review/ByteCountText.h"
#include "review/GridCellDelegate.h"
#include "review/ThumbnailAIAnalysisBadge.h"
#include "viewer/CachedImageLoader.h"
#include "widgets/SharedColors.h"

#include "ViewerTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::makeAsset;
using test::makeDecoded;

TEST(ByteCountTextTest, ReadsLikeAFileManager) {
    // The C locale is set first, so the decimal separator in "3.4" and "1.25" does not depend on
    // the machine.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(byteCountFileText(0), "Zero KB");
    EXPECT_EQ(byteCountFileText(1), "1 byte");
    EXPECT_EQ(byteCountFileText(512), "512 bytes");
    // The expected values use units of 1000 bytes: 3'420'000 reads 3.4 MB and 1'250'000'000 reads
    // 1.25 GB, which 1024-byte units would not give.
    EXPECT_EQ(byteCountFileText(12'400), "12 KB");
    // 999'600 is 999.6 KB and would round to 1000 KB, so it reads as 1 MB.
    EXPECT_EQ(byteCountFileText(999'600), "1 MB");
    EXPECT_EQ(byteCountFileText(3'420'000), "3.4 MB");
    EXPECT_EQ(byteCountFileText(1'000'000), "1 MB");
    EXPECT_EQ(byteCountFileText(1'250'000'000), "1.25 GB");
    // For the largest qint64, only a non-empty text is required.
    EXPECT_FALSE(byteCountFileText(std::numeric_limits<qint64>::max()).isEmpty());
}

TEST(ThumbnailBadgesTest, RatingBadgeShowsUpToFiveStars) {
    // Ratings of zero or below give no text; ratings above five are capped at five copies of the
    // same star character.
    EXPECT_TRUE(GridCellDelegate::ratingBadgeText(0).isEmpty());
    EXPECT_TRUE(GridCellDelegate::ratingBadgeText(-2).isEmpty());
    EXPECT_EQ(GridCellDelegate::ratingBadgeText(3), QString(3, QChar(0x2605)));
    EXPECT_EQ(GridCellDelegate::ratingBadgeText(9), QString(5, QChar(0x2605)));
}

TEST(ThumbnailBadgesTest, OutlineIsAccentForEverySelectedCardAndFaintOtherwise) {
    EXPECT_EQ(GridCellDelegate::outline(true).color, SharedColors::accent());
    EXPECT_EQ(GridCellDelegate::outline(true).width, 2.0);
    EXPECT_EQ(GridCellDelegate::outline(false).color, SharedColors::white(0.06));
    EXPECT_EQ(GridCellDelegate::outline(false).width, 1.0);
}

// Display pairs a state with a flag, and forAsset takes the asset and a list of in-progress ids.
// An asset that is neither analyzed nor tagged gets no badge. An id in the list overrides the
// stored analyzed state with inProgress. In these cases the flag turns true when there are AI tags
// or user tags.
TEST(ThumbnailBadgesTest, AIBadgeFollowsAnalysisAndTags) {
    using Display = ThumbnailAIAnalysisBadge::Display;
    LibraryAsset asset = makeAsset(QStringLiteral("a.jpg"));
    EXPECT_FALSE(ThumbnailAIAnalysisBadge::forAsset(asset, {}));

    asset.aiAnalysisState = AIAnalysisState::analyzed;
    const auto running = ThumbnailAIAnalysisBadge::forAsset(asset, {asset.id});
    ASSERT_TRUE(running);
    EXPECT_EQ(*running, (Display{AIAnalysisState::inProgress, false}));
    EXPECT_EQ(ThumbnailAIAnalysisBadge::fillColor(*running), SharedColors::orange());

    asset.aiAnalysisTags = {AIAnalysisTag{QStringLiteral("dog"), 0.9}};
    const auto tagged = ThumbnailAIAnalysisBadge::forAsset(asset, {});
    ASSERT_TRUE(tagged);
    EXPECT_EQ(*tagged, (Display{AIAnalysisState::analyzed, true}));
    EXPECT_EQ(ThumbnailAIAnalysisBadge::fillColor(*tagged), SharedColors::blue());

    LibraryAsset userTagged = makeAsset(QStringLiteral("b.jpg"));
    userTagged.userTags = {QStringLiteral("family")};
    EXPECT_EQ(ThumbnailAIAnalysisBadge::forAsset(userTagged, {}), (Display{AIAnalysisState::notAnalyzed, true}));

    LibraryAsset storedRunning = makeAsset(QStringLiteral("c.jpg"));
    storedRunning.aiAnalysisState = AIAnalysisState::inProgress;
    EXPECT_EQ(ThumbnailAIAnalysisBadge::forAsset(storedRunning, {}), (Display{AIAnalysisState::inProgress, false}));

    // The widget spins only while it shows inProgress, and it stops when its display changes.
    ThumbnailAIAnalysisBadge widget(Display{AIAnalysisState::inProgress, false});
    widget.show();
    EXPECT_TRUE(widget.isSpinning());
    widget.setDisplay(Display{AIAnalysisState::analyzed, true});
    EXPECT_FALSE(widget.isSpinning());
}

TEST(AssetGridModelTest, ChangesAnnounceOnlyTheCardsTheyTouch) {
    AssetGridModel model;
    QList<LibraryAsset> assets;
    for (int i = 0; i < 5; ++i) {
        assets.append(makeAsset(QStringLiteral("IMG_%1.jpg").arg(i)));
    }
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The first setAssets resets the model once; rowOf then maps each id to its position.
    model.setAssets(assets);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowOf(assets.at(3).id), 3);

    assets[2].isPicked = true;
    // The same ids with one changed field send one dataChanged, for row 2 only, and no reset.
    model.setAssets(assets);
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);

    changed.clear();
    // Going from no selection to rows 1 and 4 touches two cards; narrowing to row 4 touches only
    // row 1, the card that leaves the selection.
    model.setSelection({assets.at(1).id, assets.at(4).id});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(model.isSelected(4));
    EXPECT_FALSE(model.isSelected(0));
    changed.clear();
    model.setSelection({assets.at(4).id});
    EXPECT_EQ(changed.count(), 1);

    assets.removeFirst();
    // Removing an asset changes the ids, so the model resets and the rows shift down by one.
    model.setAssets(assets);
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowOf(assets.at(0).id), 0);
}

TEST(GridCellDelegateTest, PaintsTheImageOnceLoadedAndRedrawsAKeptCardWhenItsLookChanges) {
    test::FakeImageSource source;
    CachedImageLoader loader(source);
    AssetGridModel model;
    LibraryAsset asset = makeAsset(QStringLiteral("IMG_1.jpg"));
    asset.rating = 4;
    model.setAssets({asset});
    GridCellDelegate delegate(model, loader);
    delegate.setLayout(GridLayout(400, 180, 1, GridCellDelegate::metadataRowHeight()));
    const QSize size = delegate.sizeHint({}, model.index(0));
    ASSERT_FALSE(size.isEmpty());

    const auto paintCard = [&] {
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), size);
        delegate.paint(&painter, option, model.index(0));
        return canvas;
    };
    const QPoint middle = delegate.layout().thumbnailRect().center();
    const QImage placeholder = paintCard();
    // Before the load completes, the middle of the thumbnail shows a dark placeholder.
    EXPECT_LT(qRed(placeholder.pixel(middle)), 100);
    // Completes request 0 with a red image, which the next paint must show.
    source.complete(0, makeDecoded(QSize(300, 200), QSize(30, 20), QColor(250, 10, 10)));
    const QImage painted = paintCard(); // the kept card shows the placeholder: drawn again
    // Across the paints, the delegate keeps one cached card, the one for the single asset.
    EXPECT_EQ(delegate.cachedCardCount(), 1);
    EXPECT_GT(qRed(painted.pixel(middle)), 200);
    model.setSelection({asset.id});
    const QImage selected = paintCard();
    // The top-middle pixel, on the outline, must change once the card is selected, because the
    // selected outline uses a different color and width.
    EXPECT_EQ(selected.pixel(QPoint(size.width() / 2, 0)) == painted.pixel(QPoint(size.width() / 2, 0)), false);
    // Rating 4 gets a badge area; rating 0 gets an empty rectangle, matching the empty badge text.
    EXPECT_FALSE(delegate.ratingBadgeRect(4).isEmpty());
    EXPECT_TRUE(delegate.ratingBadgeRect(0).isEmpty());
}

} // namespace
} // namespace tavrin
