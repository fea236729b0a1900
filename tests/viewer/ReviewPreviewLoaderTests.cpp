#include "viewer/ReviewPreviewLoader.h"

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

// A held arrow key arrives at photos whose thumbnails nothing has decoded yet: each step reads
// its thumbnail from its file at once rather than showing an empty pane, once per photo.
TEST_F(PreviewLoaderTest, AStepReadsTheThumbnailFromItsFileWhenMemoryHasNone) {
    const DecodedImage thumbnail = makeDecoded(QSize(256, 171), QSize(4, 4), Qt::yellow);
    source.putOnDisk(b, ImageKind::thumbnail, thumbnail);
    source.setFileSize(b, ImageKind::preview, QSize(2048, 1365));
    loader.setAsset(b, b.id);
    ASSERT_TRUE(loader.previewIsStandIn());
    EXPECT_EQ(loader.previewImage()->image.cacheKey(), thumbnail.image.cacheKey());
    EXPECT_EQ(source.decodedNow, 1);
    EXPECT_EQ(source.pending.size(), 0); // nothing waits on the worker for it

    // Back on the photo later: memory has it now.
    loader.setAsset(a, a.id);
    loader.setAsset(b, b.id);
    EXPECT_TRUE(loader.previewIsStandIn());
    EXPECT_EQ(source.decodedNow, 1);
}

// The preview's decode waits its turn behind other work (an import's): the thumbnail, which the
// filmstrip decodes meanwhile, stands in as soon as the load starts, and the preview replaces it
// when it comes.
TEST_F(PreviewLoaderTest, APreviewWaitingBehindOtherWorkShowsItsThumbnailMeanwhile) {
    source.setFileSize(b, ImageKind::preview, QSize(2048, 1365));
    loader.setAsset(b, b.id);
    EXPECT_FALSE(loader.previewImage());

    const DecodedImage thumbnail = makeDecoded(QSize(256, 171), QSize(4, 4), Qt::yellow);
    source.putInMemory(b, ImageKind::thumbnail, thumbnail);
    QSignalSpy changed(&loader, &ReviewPreviewLoader::imagesChanged);
    clock.advance(30ms);
    ASSERT_EQ(requests(ImageKind::preview), 1);
    ASSERT_TRUE(loader.previewImage());
    EXPECT_TRUE(loader.previewIsStandIn());
    EXPECT_EQ(loader.previewImage()->image.cacheKey(), thumbnail.image.cacheKey());
    EXPECT_GE(changed.size(), 1);

    // Still waiting a moment later; then the preview arrives and takes its place.
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    EXPECT_TRUE(loader.previewIsStandIn());
    const DecodedImage bPreview = makeDecoded(QSize(2048, 1365), QSize(8, 8), Qt::green);
    source.complete(0, bPreview);
    EXPECT_EQ(loader.previewImage(), bPreview);
    EXPECT_FALSE(loader.previewIsStandIn());
}

// A photo opened while its import runs: first it has no pictures, then the import writes its
// thumbnail and preview (the asset comes back with their paths), later its full-definition file.
// Nothing of that is an error: the best picture there is shows, and a better one replaces it.
TEST_F(PreviewLoaderTest, APhotoOpenedWhileItsImportRunsShowsEachBetterPictureAsItIsWrittenAndNoError) {
    LibraryAsset importing = makeAsset(QStringLiteral("importing.jpg"));
    const LibraryAsset written = importing;
    importing.thumbnailPath.reset();
    importing.previewPath.reset();
    QList<LibraryAsset> unavailable;
    QObject::connect(&loader, &ReviewPreviewLoader::fullDefinitionImageUnavailable,
                     [&](const LibraryAsset& asset) { unavailable.append(asset); });
    loader.setPicturesBeingWritten(true);

    loader.setAsset(importing, importing.id);
    EXPECT_FALSE(loader.previewImage());
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    // Nothing is written yet: both loads fail, and neither is an error on screen.
    while (!source.pending.isEmpty()) {
        const bool preview = source.pending[0].kind == ImageKind::preview;
        source.fail(0, preview ? ImageLoadError::missingFilePath() : ImageLoadError::missingFile(QStringLiteral("/c/X-fd.jpg")));
    }
    EXPECT_FALSE(loader.loadError());
    EXPECT_EQ(unavailable.size(), 1); // whoever writes the full-definition file may write it sooner

    // The thumbnail and the preview are written: the same asset comes with their paths, and the
    // thumbnail, read from its file at once, stands in until the preview is decoded.
    const DecodedImage thumbnail = makeDecoded(QSize(256, 171), QSize(4, 4), Qt::yellow);
    source.putOnDisk(written, ImageKind::thumbnail, thumbnail);
    source.setFileSize(written, ImageKind::preview, QSize(2048, 1365));
    loader.setAsset(written, written.id);
    ASSERT_TRUE(loader.previewIsStandIn());
    EXPECT_EQ(loader.previewImage()->image.cacheKey(), thumbnail.image.cacheKey());
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    const DecodedImage writtenPreview = makeDecoded(QSize(2048, 1365), QSize(8, 8), Qt::green);
    for (int i = int(source.pending.size()) - 1; i >= 0; --i) {
        if (source.pending[i].kind == ImageKind::preview) {
            source.complete(i, writtenPreview);
        } else {
            source.fail(i, ImageLoadError::missingFile(QStringLiteral("/c/X-fd.jpg")));
        }
    }
    EXPECT_EQ(loader.previewImage(), writtenPreview);
    EXPECT_FALSE(loader.previewIsStandIn());
    EXPECT_FALSE(loader.loadError());

    // The full-definition file is written later: a refresh brings it.
    loader.refresh();
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    for (int i = int(source.pending.size()) - 1; i >= 0; --i) {
        source.complete(i, source.pending[i].kind == ImageKind::fullDefinition ? std::optional<DecodedImage>(full)
                                                                                : std::optional<DecodedImage>(writtenPreview));
    }
    EXPECT_EQ(loader.fullDefinitionImage(), full);
    EXPECT_EQ(loader.previewImage(), writtenPreview);
    EXPECT_FALSE(loader.loadError());
}

// A real failure names the photo by its file name and says what is wrong; a preview still to be
// written while an import runs, or a load nobody wanted any more, is none.
TEST(PreviewFailureText, NamesThePhotoAndNeverACacheFile) {
    LibraryAsset asset = makeAsset(QStringLiteral("IMG_0042.JPG"));
    const struct {
        ImageLoadError error;
        bool writing;
        const char* expected; // empty: no text
    } cases[] = {
        {ImageLoadError::missingFilePath(), true, ""},
        {ImageLoadError::missingFile(QStringLiteral("/c/p/ABC-p.jpg")), true, ""},
        {ImageLoadError::cancelled(QStringLiteral("/c/p/ABC-p.jpg")), false, ""},
        {ImageLoadError::missingFilePath(), false, "The preview of IMG_0042.JPG is missing."},
        {ImageLoadError::missingFile(QStringLiteral("/c/p/ABC-p.jpg")), false, "The preview of IMG_0042.JPG is missing."},
        {ImageLoadError::decodeFailed(QStringLiteral("/c/p/ABC-p.jpg")), true, "The preview of IMG_0042.JPG cannot be read."},
    };
    for (const auto& c : cases) {
        const std::optional<QString> text =
            ReviewPreviewLoader::describePreviewFailure(asset, std::make_exception_ptr(c.error), c.writing);
        if (QString::fromUtf8(c.expected).isEmpty()) {
            EXPECT_FALSE(text) << text->toStdString();
            continue;
        }
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->startsWith(QString::fromUtf8(c.expected))) << text->toStdString();
        EXPECT_FALSE(text->contains(QStringLiteral("ABC"))) << text->toStdString();
    }
    // Something else gone wrong reads as an unreadable preview.
    EXPECT_TRUE(ReviewPreviewLoader::describePreviewFailure(asset, std::make_exception_ptr(std::bad_alloc()), false)
                    ->startsWith(QStringLiteral("The preview of IMG_0042.JPG cannot be read.")));
}

// Once the import has ended, a preview still not there is missing for good: asked for again, it
// shows its error; a missing full-definition file alone never does.
TEST_F(PreviewLoaderTest, WhenTheImportEndsAPreviewStillMissingIsReported) {
    loader.setPicturesBeingWritten(true);
    showAndLoad(a);
    source.fail(0, ImageLoadError::missingFile(QStringLiteral("/c/p/a.jpg")));
    source.fail(0, ImageLoadError::missingFile(QStringLiteral("/c/f/a-fd.jpg")));
    EXPECT_FALSE(loader.loadError());

    loader.setPicturesBeingWritten(false);
    clock.advance(30ms);
    ASSERT_EQ(requests(ImageKind::preview), 2);
    while (!source.pending.isEmpty()) {
        source.fail(0, ImageLoadError::missingFile(QStringLiteral("/c/x.jpg")));
    }
    ASSERT_TRUE(loader.loadError());
    EXPECT_TRUE(loader.loadError()->contains(QStringLiteral("a.jpg is missing")));
}

// The import writes a full-size file in its own turn without telling the screen: when the import
// ends the photo on screen asks for it again and shows it.
TEST_F(PreviewLoaderTest, WhenTheImportEndsAFullSizePictureMissingBeforeIsAskedForAgain) {
    loader.setPicturesBeingWritten(true);
    showAndLoad(a);
    source.complete(0, preview);
    source.fail(0, ImageLoadError::missingFile(QStringLiteral("/c/f/a-fd.jpg")));
    ASSERT_FALSE(loader.fullDefinitionImage());
    const int before = requests(ImageKind::fullDefinition);

    loader.setPicturesBeingWritten(false);
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    ASSERT_EQ(requests(ImageKind::fullDefinition), before + 1);
    EXPECT_EQ(requests(ImageKind::preview), 1); // the preview it has stays
    source.complete(0, full);
    EXPECT_EQ(loader.fullDefinitionImage(), full);
    EXPECT_EQ(loader.previewImage(), preview);
    EXPECT_FALSE(loader.loadError());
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
    // A full-definition file that cannot be loaded is no error on screen: the preview stays.
    source.complete(1, std::nullopt);
    EXPECT_FALSE(loader.loadError());
    source.complete(0, std::nullopt);
    ASSERT_TRUE(loader.loadError());
    EXPECT_FALSE(loader.loadError()->isEmpty());

    source.putInMemory(a, ImageKind::fullDefinition, full);
    loader.loadMissingImages();
    clock.advance(30ms);
    EXPECT_EQ(requests(ImageKind::preview), 2);
    EXPECT_EQ(loader.fullDefinitionImage(), full); // from memory, no decode
    source.complete(0, preview);
    EXPECT_EQ(loader.previewImage(), preview);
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
