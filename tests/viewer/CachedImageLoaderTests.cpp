#include "viewer/CachedImageLoader.h"

#include "ViewerTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::makeAsset;
using test::makeDecoded;

class CachedImageLoaderTest : public ::testing::Test {
protected:
    test::FakeImageSource source;
    CachedImageLoader loader{source};
    LibraryAsset asset = makeAsset(QStringLiteral("IMG_1.jpg"));
};

TEST_F(CachedImageLoaderTest, LoadKeyIsThumbnailPathElseFilePathAndTheToken) {
    const QUuid token = QUuid::createUuid();
    const QString tokenText = token.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(CachedImageLoader::thumbnailKey(asset, token), *asset.thumbnailPath + "-" + tokenText);
    asset.thumbnailPath.reset();
    EXPECT_EQ(CachedImageLoader::thumbnailKey(asset, token), asset.filePath + "-" + tokenText);
}

TEST_F(CachedImageLoaderTest, MemoryHitIsShownAtOnceAndAMissDecodesOnce) {
    LibraryAsset cached = makeAsset(QStringLiteral("cached.jpg"));
    source.putInMemory(cached, ImageKind::thumbnail, makeDecoded(QSize(256, 170)));
    EXPECT_TRUE(loader.thumbnail(cached));
    EXPECT_EQ(source.requestCount(ImageKind::thumbnail), 0);

    EXPECT_FALSE(loader.thumbnail(asset));
    EXPECT_FALSE(loader.thumbnail(asset)); // no second decode for the same key
    EXPECT_EQ(source.requestCount(ImageKind::thumbnail), 1);
    EXPECT_TRUE(loader.isLoading(asset.id, ImageKind::thumbnail));

    QSignalSpy changed(&loader, &CachedImageLoader::imageChanged);
    source.complete(0, makeDecoded(QSize(256, 170)));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QUuid>(), asset.id);
    EXPECT_TRUE(loader.thumbnail(asset));
    EXPECT_FALSE(loader.isLoading(asset.id, ImageKind::thumbnail));
}

TEST_F(CachedImageLoaderTest, ALateDecodeOfAnOlderKeyIsDropped) {
    EXPECT_FALSE(loader.thumbnail(asset));
    // The card now shows another thumbnail file: its old decode must not land on it.
    LibraryAsset moved = asset;
    moved.thumbnailPath = QStringLiteral("/cache/thumbs/other.jpg");
    EXPECT_FALSE(loader.thumbnail(moved));
    QSignalSpy changed(&loader, &CachedImageLoader::imageChanged);
    source.complete(0, makeDecoded(QSize(256, 170), QSize(), Qt::red));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(loader.thumbnail(moved));
    source.complete(0, std::nullopt); // a failed decode keeps the placeholder
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(loader.thumbnail(moved));
}

// Stepping through 50 photos, each shown photo's preview asked for and the previous one let go
// (as the preview does), while the worker is busy: only the last photo's preview is decoded. The
// decodes handed out before the lane filled are dropped unstarted once their photo was left.
TEST_F(CachedImageLoaderTest, ABurstOfStepsDecodesOnlyTheLastPhotosPreview) {
    QList<LibraryAsset> photos;
    for (int i = 0; i < 50; ++i) {
        photos.append(makeAsset(QStringLiteral("IMG_%1.jpg").arg(i)));
    }
    for (int i = 0; i < photos.size(); ++i) {
        loader.retainOnly({photos[i].id});
        loader.request(photos[i], ImageKind::preview, QStringLiteral("step-%1").arg(i));
        EXPECT_LE(loader.decodesRunning(ImageKind::preview), CachedImageLoader::laneWidth);
    }
    EXPECT_LE(source.pending.size(), CachedImageLoader::laneWidth);
    EXPECT_TRUE(loader.isLoading(photos.last().id, ImageKind::preview));

    QSignalSpy changed(&loader, &CachedImageLoader::imageChanged);
    const DecodedImage image = makeDecoded(QSize(2048, 1365), QSize(8, 8));
    while (!source.pending.isEmpty()) {
        source.run(0, image);
    }
    EXPECT_EQ(source.decoded, 1);
    EXPECT_EQ(source.droppedUnstarted, CachedImageLoader::laneWidth);
    EXPECT_EQ(source.history.size(), CachedImageLoader::laneWidth + 1);
    EXPECT_EQ(source.history.last().asset.id, photos.last().id);
    EXPECT_EQ(loader.image(photos.last().id, ImageKind::preview), image);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(loader.decodesRunning(ImageKind::preview), 0);

    // Coming back to a photo whose request was replaced while it waited asks for it afresh.
    loader.retainOnly({photos[10].id});
    EXPECT_EQ(loader.request(photos[10], ImageKind::preview, QStringLiteral("step-10")),
              CachedImageLoader::Answer::decoding);
    ASSERT_EQ(source.pending.size(), 1);
    source.run(0, image);
    EXPECT_EQ(loader.image(photos[10].id, ImageKind::preview), image);
}

// A decode that already runs is not waited for: the next photo's decode starts beside it.
TEST_F(CachedImageLoaderTest, ARunningDecodeOfALeftPhotoDoesNotHoldUpTheNext) {
    const LibraryAsset first = makeAsset(QStringLiteral("first.jpg"));
    const LibraryAsset second = makeAsset(QStringLiteral("second.jpg"));
    loader.request(first, ImageKind::fullDefinition, QStringLiteral("a"));
    loader.retainOnly({second.id});
    loader.request(second, ImageKind::fullDefinition, QStringLiteral("b"));
    ASSERT_EQ(source.pending.size(), 2);
    source.complete(1, makeDecoded(QSize(6000, 4000), QSize(8, 8)));
    EXPECT_TRUE(loader.image(second.id, ImageKind::fullDefinition));
    source.complete(0, makeDecoded(QSize(6000, 4000), QSize(8, 8))); // the late one lands nowhere
    EXPECT_FALSE(loader.image(first.id, ImageKind::fullDefinition));
    EXPECT_EQ(loader.decodesRunning(ImageKind::fullDefinition), 0);
}

TEST_F(CachedImageLoaderTest, RefreshShowsThePlaceholderOnlyWhenMemoryLostTheImage) {
    source.putInMemory(asset, ImageKind::thumbnail, makeDecoded(QSize(256, 170)));
    EXPECT_TRUE(loader.thumbnail(asset));
    loader.setRefreshToken(QUuid::createUuid());
    EXPECT_TRUE(loader.thumbnail(asset)); // still in memory: the same image stays

    source.forgetMemory();
    loader.setRefreshToken(QUuid::createUuid());
    EXPECT_FALSE(loader.thumbnail(asset)); // placeholder until the decode arrives
    source.complete(0, makeDecoded(QSize(256, 170)));
    EXPECT_TRUE(loader.thumbnail(asset));
}

} // namespace
} // namespace tavrin
