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
