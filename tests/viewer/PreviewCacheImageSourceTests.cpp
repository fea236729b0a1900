/*
 * Checks that PreviewCacheImageSource takes a cached picture's pixel size from its file header as
 * stored, without applying its orientation tag. It also checks that the source gives no size when
 * the path is unset, the file is absent, or the file is not an image.
 */
#include "viewer/PreviewImageSource.h"

#include "fixtures/ImageFixtures.h"
#include "rendering/BackgroundWorker.h"

#include "TestSupport.h"
#include "ViewerTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(PreviewCacheImageSourceTest, FilePixelSizeComesFromTheHeaderAsStored) {
    test::TempDataHome home;
    // Both cache folders lie under the temporary home, so nothing is written anywhere else.
    PreviewCacheService cache(BackgroundWorker::shared(), [&] { return home.path() + QStringLiteral("/Previews"); },
                              [&] { return home.path() + QStringLiteral("/FullDefinition"); });
    PreviewCacheImageSource source(cache);
    LibraryAsset asset = test::makeAsset(QStringLiteral("a.jpg"));
    asset.previewPath = home.path() + QStringLiteral("/preview.jpg");
    // If the rotated tag were applied, the sides would swap; 120×80 shows the size is read as
    // stored.
    ASSERT_TRUE(fixtures::writeJPEG(*asset.previewPath, fixtures::makeTestPattern(120, 80), 6)); // rotated tag
    EXPECT_EQ(source.imageFilePixelSize(asset, ImageKind::preview), QSize(120, 80));

    // The asset's full-definition file was never written.
    EXPECT_FALSE(source.imageFilePixelSize(asset, ImageKind::fullDefinition)); // no file
    QFile garbage(home.path() + QStringLiteral("/garbage.jpg"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not an image");
    garbage.close();
    asset.previewPath = garbage.fileName();
    EXPECT_FALSE(source.imageFilePixelSize(asset, ImageKind::preview));
    // With no preview path at all, there is no file to read.
    asset.previewPath.reset();
    EXPECT_FALSE(source.imageFilePixelSize(asset, ImageKind::preview));
}

} // namespace
} // namespace tavrin
