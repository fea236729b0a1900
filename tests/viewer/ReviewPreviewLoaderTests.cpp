#include "review/ReviewPreviewLoader.h"

#include "ManualClock.h"
#include "ViewerTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using test::makeAsset;
using test::makeDecoded;

class PreviewLoaderTest : public ::testing::Test {
protected:
    PreviewLoaderTest() : loader(source, clock.factory()) {}

    // Shows `asset` as the primary selection and lets its first load start.
    void showAndLoad(const LibraryAsset& asset) {
        loader.setAsset(asset, asset.id);
        clock.advance(30ms);
    }

    int requests(ImageKind kind) const { return source.requestCount(kind); }

    test::FakeImageSource source;
    test::ManualClock clock;
    ReviewPreviewLoader loader;
    LibraryAsset a = makeAsset(QStringLiteral("a.jpg"));
    LibraryAsset b = makeAsset(QStringLiteral("b.jpg"));
    DecodedImage preview = makeDecoded(QSize(1024, 683), QSize(8, 8));
    DecodedImage full = makeDecoded(QSize(8192, 5464), QSize(16, 16));
};

TEST_F(PreviewLoaderTest, LoadsThePreviewThenTheFullDefinition30MsAfterTheLastTrigger) {
    loader.setAsset(a, a.id);
    clock.advance(29ms);
    EXPECT_EQ(source.history.size(), 0);
    clock.advance(1ms);
    ASSERT_EQ(source.pending.size(), 2);
    EXPECT_EQ(source.pending[0].kind, ImageKind::preview);
    EXPECT_EQ(source.pending[1].kind, ImageKind::fullDefinition);
    EXPECT_TRUE(loader.isLoading(ImageKind::fullDefinition));

    QSignalSpy changed(&loader, &ReviewPreviewLoader::imagesChanged);
    source.complete(0, preview);
    source.complete(0, full);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(loader.previewImage(), preview);
    EXPECT_EQ(loader.fullDefinitionImage(), full);
    EXPECT_FALSE(loader.isLoading(ImageKind::fullDefinition));
}

TEST_F(PreviewLoaderTest, ANewAssetShowsItsPreviewFromMemoryAtOnceAndMergesItsTriggersIntoOneLoad) {
    showAndLoad(a);
    source.complete(0, preview);
    source.complete(0, full);

    const DecodedImage bPreview = makeDecoded(QSize(1024, 683), QSize(4, 4), Qt::green);
    source.putInMemory(b, ImageKind::preview, bPreview);
    loader.setAsset(b, a.id);           // the asset changes first…
    loader.setSelectedAssetID(b.id);    // …then the primary selection
    EXPECT_EQ(loader.previewImage(), bPreview); // no wait for the memory hit
    EXPECT_FALSE(loader.fullDefinitionImage());
    EXPECT_EQ(loader.imageTaskKey(), b.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') +
                                         b.id.toString(QUuid::WithoutBraces).toUpper());

    const int before = requests(ImageKind::fullDefinition);
    clock.advance(30ms);
    EXPECT_EQ(requests(ImageKind::fullDefinition), before + 1);
    EXPECT_EQ(clock.pendingCount(), 0);
}

// A step to a photo whose preview is not in memory shows its thumbnail at once, drawn at the
// preview's size, and the decoded preview replaces it.
TEST_F(PreviewLoaderTest, WithoutItsPreviewInMemoryAStepShowsTheThumbnailThenThePreview) {
    showAndLoad(a);
    source.complete(0, preview);
    source.complete(0, full);

    const DecodedImage thumbnail = makeDecoded(QSize(256, 171), QSize(4, 4), Qt::yellow);
    source.putInMemory(b, ImageKind::thumbnail, thumbnail);
    source.setFileSize(b, ImageKind::preview, QSize(2048, 1365));
    loader.setAsset(b, b.id);
    ASSERT_TRUE(loader.previewImage());
    EXPECT_TRUE(loader.previewIsStandIn());
    EXPECT_EQ(loader.previewImage()->image.cacheKey(), thumbnail.image.cacheKey());
    EXPECT_EQ(loader.previewImage()->pixelWidth, 2048);
    EXPECT_EQ(loader.previewImage()->pixelHeight, 1365);

    clock.advance(30ms);
    ASSERT_EQ(requests(ImageKind::preview), 2); // the stand-in does not count as loaded
    const DecodedImage bPreview = makeDecoded(QSize(2048, 1365), QSize(8, 8), Qt::green);
    source.complete(0, bPreview);
    EXPECT_EQ(loader.previewImage(), bPreview);
    EXPECT_FALSE(loader.previewIsStandIn());

    // Without the preview file's size the thumbnail is not stretched over a guess: nothing shows.
    LibraryAsset c = makeAsset(QStringLiteral("c.jpg"));
    source.putInMemory(c, ImageKind::thumbnail, thumbnail);
    loader.setAsset(c, c.id);
    EXPECT_FALSE(loader.previewImage());
    EXPECT_FALSE(loader.previewIsStandIn());
}

TEST_F(PreviewLoaderTest, TwoRefreshesWithin30MsLoadOnceAndKeepTheOldImagesMeanwhile) {
    showAndLoad(a);
    source.complete(0, preview);
    source.complete(0, full);
    source.forgetMemory(); // the files were regenerated

    loader.refresh();
    clock.advance(10ms);
    loader.refresh();
    clock.advance(29ms);
    EXPECT_EQ(requests(ImageKind::preview), 1);
    clock.advance(1ms);
    EXPECT_EQ(requests(ImageKind::preview), 2);
    EXPECT_EQ(requests(ImageKind::fullDefinition), 2);
    EXPECT_EQ(loader.previewImage(), preview); // still shown until the new one arrives
    EXPECT_EQ(loader.fullDefinitionImage(), full);

    const DecodedImage newer = makeDecoded(QSize(1024, 683), QSize(8, 8), Qt::yellow);
    source.complete(0, newer);
    EXPECT_EQ(loader.previewImage(), newer);
}

TEST_F(PreviewLoaderTest, ZoomAndViewportChangesReloadNothingTheLoaderHolds) {
    showAndLoad(a);
    source.complete(0, preview);
    loader.loadMissingImages(); // the full-definition image is on its way: no second decode
    clock.advance(30ms);
    EXPECT_EQ(requests(ImageKind::fullDefinition), 1);

    source.complete(0, full);
    loader.loadMissingImages();
    EXPECT_FALSE(loader.isLoadScheduled());
    clock.advance(30ms);
    EXPECT_EQ(source.history.size(), 2);
}

TEST_F(PreviewLoaderTest, AFailedLoadSetsTheErrorAndAZoomChangeTriesOnlyThatImageAgain) {
    showAndLoad(a);
    source.complete(0, preview);
    source.complete(0, std::nullopt);
    ASSERT_TRUE(loader.loadError());
    EXPECT_FALSE(loader.loadError()->isEmpty());

    loader.loadMissingImages();
    clock.advance(30ms);
    EXPECT_EQ(requests(ImageKind::preview), 1);
    EXPECT_EQ(requests(ImageKind::fullDefinition), 2);
    source.complete(0, full);
    EXPECT_EQ(loader.fullDefinitionImage(), full);
    EXPECT_TRUE(loader.loadError()); // a success does not clear it; a new asset does
    loader.setAsset(b, b.id);
    EXPECT_FALSE(loader.loadError());
}

TEST_F(PreviewLoaderTest, LateResultsAreDropped) {
    showAndLoad(a);
    loader.setAsset(b, b.id); // another asset while both decodes run
    source.complete(0, preview);
    source.complete(0, full);
    EXPECT_FALSE(loader.previewImage());
    EXPECT_FALSE(loader.fullDefinitionImage());
    EXPECT_FALSE(loader.loadError());

    // A result that a refresh overtook is dropped as well.
    clock.advance(30ms);
    ASSERT_EQ(source.pending.size(), 2);
    loader.refresh();
    source.complete(0, preview);
    EXPECT_FALSE(loader.previewImage());
}

TEST_F(PreviewLoaderTest, WhileTheShownAssetIsNotThePrimaryOnlyMemoryHitsShow) {
    source.putInMemory(a, ImageKind::preview, preview);
    loader.setAsset(a, std::nullopt); // the first visible asset, nothing selected
    EXPECT_EQ(loader.previewImage(), preview);
    clock.advance(30ms);
    ASSERT_EQ(source.pending.size(), 1);
    source.complete(0, full);
    EXPECT_FALSE(loader.fullDefinitionImage());
}

} // namespace
} // namespace tavrin
