/*
 * Tests PreviewCacheService, which finds an asset's thumbnail, preview or full-definition file,
 * decodes it, keeps decoded images in per-kind memory caches with size limits, and deletes cache
 * files on disk. requestDecodedImage answers a memory hit, or an asset with no path, before it
 * returns, on the calling thread. Otherwise it decodes in the background and calls the completion
 * on the application's thread. loadDecodedImage decodes into the cache directly, and cachedImage
 * only looks. Outcome and recordInto capture what a completion received and on which thread. Later
 * tests check trimming order, eviction, removal of files and emptied folders, and that reset and
 * deletion never reach files outside the cache roots.
 */
#include "PreviewCacheTestSupport.h"

#include <QThread>

using namespace tavrin;
using tavrin::test::PreviewCacheTest;

namespace {

// Holds either an image or an ImageLoadError case; error stays empty when the failure is some
// other exception.
struct Outcome {
    bool called = false;
    QThread* thread = nullptr;
    std::optional<DecodedImage> image;
    std::optional<ImageLoadError::Case> error;
};

PreviewCacheService::Completion recordInto(Outcome& outcome) {
    // Captures outcome by reference, so the Outcome must outlive the completion; each test waits
    // for called before it leaves scope.
    return [&outcome](WorkResult<DecodedImage> result) {
        outcome.called = true;
        outcome.thread = QThread::currentThread();
        if (result.isSuccess()) {
            outcome.image = result.value();
            return;
        }
        try {
            // Rethrowing the stored exception_ptr is how its type is recovered; any other
            // exception type leaves error empty.
            std::rethrow_exception(result.error());
        } catch (const ImageLoadError& error) {
            outcome.error = error.errorCase();
        } catch (...) {
        }
    };
}

} // namespace

TEST_F(PreviewCacheTest, ThumbnailFallsBackToThePreviewFileUnderItsOwnKey) {
    LibraryAsset asset = withCacheFiles(makeAsset());
    asset.thumbnailPath.reset();
    // With no thumbnail path, the thumbnail request resolves to the preview file.
    ASSERT_EQ(*service.imageFilePath(asset, ImageKind::thumbnail), *asset.previewPath);
    Outcome outcome;
    EXPECT_FALSE(service.requestDecodedImage(asset, ImageKind::thumbnail, recordInto(outcome)).has_value());
    EXPECT_FALSE(outcome.called);  // a miss never completes within the request
    ASSERT_TRUE(test::waitUntil([&] { return outcome.called; }));
    EXPECT_EQ(outcome.thread, QCoreApplication::instance()->thread());
    ASSERT_TRUE(outcome.image.has_value());
    EXPECT_EQ(outcome.image->pixelWidth, 64);
    EXPECT_EQ(outcome.image->pixelHeight, 48);
    // The decoded image is stored under "thumbnail:" plus the preview path, so it is found as a
    // thumbnail but not as a preview.
    EXPECT_EQ(PreviewCacheService::cacheKey(ImageKind::thumbnail, *service.imageFilePath(asset, ImageKind::thumbnail)),
              QStringLiteral("thumbnail:") + *asset.previewPath);
    EXPECT_TRUE(service.cachedImage(asset, ImageKind::thumbnail).has_value());
    EXPECT_FALSE(service.cachedImage(asset, ImageKind::preview).has_value());
}

TEST_F(PreviewCacheTest, MemoryHitCompletesBeforeTheRequestReturnsOnTheSameThread) {
    const LibraryAsset asset = withCacheFiles(makeAsset());
    // Decoding into memory first turns the following request into a hit.
    ASSERT_TRUE(service.loadDecodedImage(asset, ImageKind::preview).has_value());
    Outcome outcome;
    const std::optional<DecodedImage> returned = service.requestDecodedImage(asset, ImageKind::preview, recordInto(outcome));
    ASSERT_TRUE(outcome.called);
    EXPECT_EQ(outcome.thread, QThread::currentThread());
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(*returned, *outcome.image);
}

TEST_F(PreviewCacheTest, FailuresReachTheCompletionAndStoreNothing) {
    LibraryAsset noPaths = makeAsset();
    Outcome none;
    // An asset with no paths fails with missingFilePath before the request returns.
    EXPECT_FALSE(service.requestDecodedImage(noPaths, ImageKind::preview, recordInto(none)).has_value());
    ASSERT_TRUE(none.called);  // at once
    EXPECT_EQ(none.error, ImageLoadError::Case::missingFilePath);

    const QString empty = home.path() + QStringLiteral("/empty.jpg");
    const QString text = home.path() + QStringLiteral("/notes.jpg");
    QFile(empty).open(QIODevice::WriteOnly);
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an image");
    notes.close();
    // A path with no file gives missingFile; an empty file and a text file both exist but give
    // decodeFailed.
    const std::pair<QString, ImageLoadError::Case> cases[] = {
        {home.path() + QStringLiteral("/missing.jpg"), ImageLoadError::Case::missingFile},
        {empty, ImageLoadError::Case::decodeFailed},
        {text, ImageLoadError::Case::decodeFailed},
    };
    for (const auto& [path, expected] : cases) {
        LibraryAsset asset = makeAsset();
        asset.previewPath = path;
        Outcome outcome;
        service.requestDecodedImage(asset, ImageKind::preview, recordInto(outcome));
        ASSERT_TRUE(test::waitUntil([&] { return outcome.called; })) << path.toStdString();
        EXPECT_EQ(outcome.error, expected) << path.toStdString();
        // A failed decode leaves nothing in memory, so a direct load of the same asset fails as
        // well.
        EXPECT_FALSE(service.loadDecodedImage(asset, ImageKind::preview).has_value());
    }
    EXPECT_EQ(service.cachedImageCount(ImageKind::preview), 0);
}

TEST_F(PreviewCacheTest, CachesKeepTheirLimits) {
    const QString tiny = home.path() + QStringLiteral("/tiny.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(tiny, fixtures::makeTestPattern(8, 8)));
    // Thumbnails have a limit of 200: 201 distinct files leave 200 held.
    for (int i = 0; i < 201; ++i) {
        LibraryAsset asset = makeAsset();
        asset.thumbnailPath = home.path() + QStringLiteral("/t%1.jpg").arg(i);
        ASSERT_TRUE(QFile::copy(tiny, *asset.thumbnailPath));
        ASSERT_TRUE(service.loadDecodedImage(asset, ImageKind::thumbnail).has_value());
    }
    EXPECT_EQ(service.cachedImageCount(ImageKind::thumbnail), 200);

    for (int i = 0; i < 5; ++i) {
        // Full-definition images are limited to 4, so the fifth load pushes one out.
        ASSERT_TRUE(service.loadDecodedImage(withCacheFiles(makeAsset(1 + i)), ImageKind::fullDefinition).has_value());
    }
    EXPECT_EQ(service.cachedImageCount(ImageKind::fullDefinition), 4);
}

TEST_F(PreviewCacheTest, TrimmingDropsTheLeastRecentlyUsedAndNeverTheImageOnScreen) {
    // Full-definition images (a limit of 4). `store` decodes into the cache as a warm-up does,
    // `look` finds an image in memory, `ask` is a view's request (the image on screen).
    enum class Step { store, look, ask };
    struct Case {
        const char* name;
        QList<std::pair<Step, int>> steps;
        QList<int> held;
    };
    const auto stores = [](std::initializer_list<int> assets) {
        QList<std::pair<Step, int>> steps;
        for (const int asset : assets) {
            steps.append({Step::store, asset});
        }
        return steps;
    };
    // Traces with a limit of 4: storing 0 to 6 leaves 3 to 6. A look at 0 makes it the newest, so
    // storing 4 drops 1. Asking for 0 keeps it while stores push out 1, 2 and 3. Asking for 1
    // after 0 moves the screen to 1, so 0 and then 2 drop as 2 to 5 arrive.
    const Case cases[] = {
        {"the oldest goes, never the one just stored", stores({0, 1, 2, 3, 4, 5, 6}), {3, 4, 5, 6}},
        {"a lookup keeps an image", stores({0, 1, 2, 3}) + QList<std::pair<Step, int>>{{Step::look, 0}} + stores({4}),
         {0, 2, 3, 4}},
        {"the image on screen stays while newer ones come",
         QList<std::pair<Step, int>>{{Step::ask, 0}} + stores({1, 2, 3, 4, 5, 6}), {0, 4, 5, 6}},
        {"only the latest request is on screen",
         stores({0, 1}) + QList<std::pair<Step, int>>{{Step::ask, 0}, {Step::ask, 1}} + stores({2, 3, 4, 5}),
         {1, 3, 4, 5}},
    };
    QList<LibraryAsset> assets;
    for (int i = 0; i < 7; ++i) {
        assets.append(withCacheFiles(makeAsset(1 + i)));
    }
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts with none of the seven assets in memory.
        for (const LibraryAsset& asset : assets) {
            service.evictCachedImages(asset);
        }
        for (const auto& [step, index] : row.steps) {
            const LibraryAsset& asset = assets[index];
            switch (step) {
            case Step::store:
                ASSERT_TRUE(service.loadDecodedImage(asset, ImageKind::fullDefinition).has_value());
                break;
            case Step::look:
                ASSERT_TRUE(service.cachedImage(asset, ImageKind::fullDefinition).has_value());
                break;
            case Step::ask: {
                Outcome outcome;
                service.requestDecodedImage(asset, ImageKind::fullDefinition, recordInto(outcome));
                ASSERT_TRUE(test::waitUntil([&] { return outcome.called; }));
                ASSERT_TRUE(outcome.image.has_value());
                break;
            }
            }
        }
        // Indices are gathered in ascending order, so the comparison ignores the cache's own
        // recency order.
        QList<int> held;
        for (int i = 0; i < assets.size(); ++i) {
            if (service.cachedImage(assets[i], ImageKind::fullDefinition)) {
                held.append(i);
            }
        }
        EXPECT_EQ(held, row.held);
    }
}

// Full-size pictures are what fills memory: one the screen asks for is decoded into room made
// first, so that the cache and the decode together keep the cache's limit, and one the screen
// has left by the time it is decoded is let go rather than kept in another's place.
TEST_F(PreviewCacheTest, AFullSizePictureIsDecodedIntoRoomMadeFirstAndLetGoWhenNoLongerWanted) {
    QList<LibraryAsset> assets;
    for (int i = 0; i < 6; ++i) {
        assets.append(withCacheFiles(makeAsset(1 + i)));
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(service.loadDecodedImage(assets[i], ImageKind::fullDefinition).has_value());
    }
    Outcome wanted;
    // The fourth argument is asked whether the image is still wanted. Room is made before the
    // decode starts, so the count drops from 4 to 3 before the request's image arrives and is back
    // at 4 once it is stored.
    service.requestDecodedImage(assets[4], ImageKind::fullDefinition, recordInto(wanted), [] { return true; });
    EXPECT_EQ(service.cachedImageCount(ImageKind::fullDefinition), 3);
    ASSERT_TRUE(test::waitUntil([&] { return wanted.called; }));
    EXPECT_TRUE(service.cachedImage(assets[4], ImageKind::fullDefinition).has_value());
    EXPECT_EQ(service.cachedImageCount(ImageKind::fullDefinition), 4);

    // Wanted when its decode starts, left by the time it is done.
    int asked = 0;
    Outcome left;
    // This callback answers true only on its first call, when the decode starts. The completion
    // still receives the image, but it is not stored, and the slot freed for it stays empty,
    // leaving 3.
    service.requestDecodedImage(assets[5], ImageKind::fullDefinition, recordInto(left), [&asked] { return ++asked == 1; });
    ASSERT_TRUE(test::waitUntil([&] { return left.called; }));
    EXPECT_TRUE(left.image.has_value());
    EXPECT_FALSE(service.cachedImage(assets[5], ImageKind::fullDefinition).has_value());
    EXPECT_EQ(service.cachedImageCount(ImageKind::fullDefinition), 3);
}

TEST_F(PreviewCacheTest, FullDefinitionImagesOfSixtyOneMegapixelsDecode) {
    const LibraryAsset asset = makeAsset();
    // 9504 by 6336 is 60,217,344 pixels, about 180 MB at three bytes each in RGB888.
    QImage large(9504, 6336, QImage::Format_RGB888);
    large.fill(QColor(90, 120, 150));
    ASSERT_TRUE(fixtures::writeJPEG(fullDefinitionFilePath(asset), large, 0, 80));
    const std::optional<DecodedImage> image = service.loadDecodedImage(asset, ImageKind::fullDefinition);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelWidth, 9504);
    EXPECT_EQ(image->pixelHeight, 6336);
}

TEST_F(PreviewCacheTest, EvictionForgetsTheThreeEntries) {
    const LibraryAsset asset = withCacheFiles(makeAsset());
    // One asset fills all three kinds, so eviction has an entry in each to forget.
    for (const ImageKind kind : {ImageKind::thumbnail, ImageKind::preview, ImageKind::fullDefinition}) {
        ASSERT_TRUE(service.loadDecodedImage(asset, kind).has_value());
    }
    service.evictCachedImages(asset);
    for (const ImageKind kind : {ImageKind::thumbnail, ImageKind::preview, ImageKind::fullDefinition}) {
        EXPECT_FALSE(service.cachedImage(asset, kind).has_value());
    }
}

TEST_F(PreviewCacheTest, DeletingTheOnlyAssetRemovesItsFilesAndEmptiedFolders) {
    const LibraryAsset kept = withCacheFiles(makeAsset(3, 11, 2025));
    const LibraryAsset asset = withCacheFiles(makeAsset(14, 12, 2026));
    const QString dayFolder = QFileInfo(*asset.previewPath).absolutePath();
    // A hidden file and a leftover temporary full-definition file sit beside the deleted asset's
    // files; both folder trees still disappear, so removal must clear these as well before it
    // drops the emptied folders.
    QFile hidden(dayFolder + QStringLiteral("/.directory"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    QFile temporary(fullDefinitionTemporaryFilePath(fullDefinitionFilePath(asset)));
    ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
    temporary.close();

    service.removeCachedFiles({asset});
    EXPECT_FALSE(QFileInfo::exists(previewsRoot() + QStringLiteral("/2026")));
    EXPECT_FALSE(QFileInfo::exists(fullDefinitionRoot() + QStringLiteral("/2026")));
    EXPECT_TRUE(QFileInfo::exists(*kept.previewPath));
    EXPECT_TRUE(QFileInfo::exists(fullDefinitionFilePath(kept, false)));

    // Removing files that are already gone is a no-op; removing the last asset then empties and
    // deletes both roots.
    service.removeCachedFiles({asset});  // already gone: no error
    service.removeCachedFiles({kept});
    EXPECT_FALSE(QFileInfo::exists(previewsRoot()));
    EXPECT_FALSE(QFileInfo::exists(fullDefinitionRoot()));
}

TEST_F(PreviewCacheTest, RowsNamingFilesOutsideTheCacheFoldersDeleteNothingThere) {
    const QString photos = home.path() + QStringLiteral("/Photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString original = photos + QStringLiteral("/IMG_0001.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(original, fixtures::makeTestPattern(8, 8)));
    // A symbolic link inside the cache that leads out of it.
    ASSERT_TRUE(QDir().mkpath(previewsRoot()));
    ASSERT_TRUE(QFile::link(photos, previewsRoot() + QStringLiteral("/linked")));

    // All three name the original photo: directly, through ".." components that climb out of the
    // previews root, and through the link inside it.
    const QString paths[] = {original, previewsRoot() + QStringLiteral("/../../../Photos/IMG_0001.jpg"),
                             previewsRoot() + QStringLiteral("/linked/IMG_0001.jpg")};
    for (const QString& path : paths) {
        LibraryAsset asset = makeAsset();
        asset.thumbnailPath = path;
        asset.previewPath = path;
        service.removeCachedFiles({asset});
        EXPECT_TRUE(QFileInfo::exists(original)) << path.toStdString();
    }
}

TEST_F(PreviewCacheTest, ResetEmptiesEverythingAndDeletesBothRoots) {
    const LibraryAsset asset = withCacheFiles(makeAsset());
    // The warm-up records revision 7 and leaves one preview in memory by the time it returns.
    service.warmUpPreviews({asset}, asset.id, PreviewSelectionIntent::jump, 7);
    ASSERT_TRUE(service.loadDecodedImage(asset, ImageKind::thumbnail).has_value());
    EXPECT_EQ(service.latestPreviewWarmupRevision(), 7);
    EXPECT_EQ(service.cachedImageCount(ImageKind::preview), 1);

    service.resetCaches();
    EXPECT_EQ(service.latestPreviewWarmupRevision(), 0);
    for (const ImageKind kind : {ImageKind::thumbnail, ImageKind::preview, ImageKind::fullDefinition}) {
        EXPECT_EQ(service.cachedImageCount(kind), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(previewsRoot()));
    EXPECT_FALSE(QFileInfo::exists(fullDefinitionRoot()));
}

TEST_F(PreviewCacheTest, ResetRemovesARootThatIsALinkButNotWhatItPointsTo) {
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/keep")));
    QFile keep(elsewhere + QStringLiteral("/keep/photo.jpg"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The app folder must exist before links can be made for the roots inside it.
    ASSERT_TRUE(QDir().mkpath(home.appDir()));
    for (const QString& root : {previewsRoot(), fullDefinitionRoot()}) {
        // Each root is replaced by a symbolic link to a folder outside the cache that holds a
        // file.
        QDir(root).removeRecursively();
        ASSERT_TRUE(QFile::link(elsewhere, root));
    }

    // Reset must delete the links themselves without descending into their targets, so photo.jpg
    // survives and neither root remains a link.
    service.resetCaches();
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));
    EXPECT_FALSE(QFileInfo(previewsRoot()).isSymLink());
    EXPECT_FALSE(QFileInfo(fullDefinitionRoot()).isSymLink());
}
