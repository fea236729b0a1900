#include "PreviewCacheTestSupport.h"

#include <QThread>

#include <atomic>

using namespace tavrin;
using tavrin::test::PreviewCacheTest;

TEST(PreviewWarmupWindowTest, WindowsShiftTowardTheDirectionOfTravelAndStayInsideTheList) {
    using I = PreviewSelectionIntent;
    struct Case {
        int count, index;
        I intent;
        PreviewWarmupWindow previews, fullDefinitions;
    };
    const Case cases[] = {
        {100, 50, I::jump, {41, 20}, {49, 4}},    {100, 50, I::forward, {42, 20}, {50, 4}},
        {100, 50, I::backward, {40, 20}, {48, 4}}, {100, 5, I::jump, {0, 20}, {4, 4}},
        {5, 2, I::backward, {0, 5}, {0, 4}},       {5, 2, I::jump, {0, 5}, {1, 4}},
        {5, 2, I::forward, {0, 5}, {1, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previewWarmupWindow(c.count, c.index, c.intent, previewWindowSize), c.previews)
            << c.count << "/" << c.index << " " << rawValue(c.intent).toStdString();
        EXPECT_EQ(previewWarmupWindow(c.count, c.index, c.intent, fullDefinitionWindowSize), c.fullDefinitions)
            << c.count << "/" << c.index << " " << rawValue(c.intent).toStdString();
    }
    for (const I intent : {I::jump, I::forward, I::backward}) {
        EXPECT_EQ(previewWarmupWindow(100, 0, intent, previewWindowSize), (PreviewWarmupWindow{0, 20}));
        EXPECT_EQ(previewWarmupWindow(100, 0, intent, fullDefinitionWindowSize), (PreviewWarmupWindow{0, 4}));
        EXPECT_EQ(previewWarmupWindow(100, 99, intent, previewWindowSize), (PreviewWarmupWindow{80, 20}));
        EXPECT_EQ(previewWarmupWindow(100, 99, intent, fullDefinitionWindowSize), (PreviewWarmupWindow{96, 4}));
        EXPECT_EQ(previewWarmupWindow(1, 0, intent, previewWindowSize), (PreviewWarmupWindow{0, 1}));
        EXPECT_EQ(previewWarmupWindow(1, 0, intent, fullDefinitionWindowSize), (PreviewWarmupWindow{0, 1}));
    }
}

TEST_F(PreviewCacheTest, WarmupMakesEachCacheHoldExactlyItsWindow) {
    QList<LibraryAsset> assets;
    for (int i = 0; i < 30; ++i) {
        assets << withCacheFiles(makeAsset(1 + i % 28), {16, 12});
    }
    // A preview outside the coming window, as a view might just have asked for it.
    ASSERT_TRUE(service.loadDecodedImage(assets[0], ImageKind::preview).has_value());
    ASSERT_TRUE(service.loadDecodedImage(assets[0], ImageKind::thumbnail).has_value());

    service.warmUpPreviews(assets, assets[20].id, PreviewSelectionIntent::forward, 1);
    EXPECT_EQ(service.cachedImageCount(ImageKind::preview), 20);
    EXPECT_FALSE(service.cachedImage(assets[0], ImageKind::preview).has_value());
    for (int i = 10; i < 30; ++i) {  // 12…29 shifted back inside the list: 10…29
        EXPECT_TRUE(service.cachedImage(assets[i], ImageKind::preview).has_value()) << i;
    }
    EXPECT_EQ(service.cachedImageCount(ImageKind::fullDefinition), 4);
    for (int i = 20; i < 24; ++i) {
        EXPECT_TRUE(service.cachedImage(assets[i], ImageKind::fullDefinition).has_value()) << i;
    }
    EXPECT_TRUE(service.cachedImage(assets[0], ImageKind::thumbnail).has_value());  // never dropped

    // An unknown selection counts as position 0.
    service.warmUpPreviews(assets, QUuid::createUuid(), PreviewSelectionIntent::jump, 2);
    EXPECT_TRUE(service.cachedImage(assets[0], ImageKind::preview).has_value());
    EXPECT_TRUE(service.cachedImage(assets[3], ImageKind::fullDefinition).has_value());
}

// A held arrow key arrives at photos the screen has not shown: their thumbnails are read ahead
// in the direction of travel (either way for a jump), so each step finds one in memory.
TEST_F(PreviewCacheTest, WarmupReadsTheThumbnailsAheadInTheDirectionOfTravel) {
    QList<LibraryAsset> assets;
    for (int i = 0; i < 30; ++i) {
        assets << withCacheFiles(makeAsset(1 + i % 28), {16, 12});
    }
    const struct {
        PreviewSelectionIntent intent;
        int first;
        int last;
    } cases[] = {
        {PreviewSelectionIntent::forward, 11, 20},
        {PreviewSelectionIntent::backward, 0, 9},
        {PreviewSelectionIntent::jump, 5, 15},
    };
    qint64 revision = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.intent).toStdString());
        for (const LibraryAsset& asset : assets) {
            service.evictCachedImages(asset);
        }
        service.warmUpPreviews(assets, assets[10].id, c.intent, ++revision);
        for (int i = 0; i < assets.size(); ++i) {
            const bool ahead = i >= c.first && i <= c.last && i != 10;
            EXPECT_EQ(service.cachedImage(assets[i], ImageKind::thumbnail).has_value(), ahead) << i;
        }
    }
}

TEST_F(PreviewCacheTest, OlderRevisionsAndEmptyListsChangeNothing) {
    const QList<LibraryAsset> assets{withCacheFiles(makeAsset())};
    service.warmUpPreviews({}, std::nullopt, PreviewSelectionIntent::jump, 9);
    EXPECT_EQ(service.latestPreviewWarmupRevision(), 0);

    service.warmUpPreviews(assets, assets[0].id, PreviewSelectionIntent::jump, 5);
    service.evictCachedImages(assets[0]);
    service.warmUpPreviews(assets, assets[0].id, PreviewSelectionIntent::jump, 4);
    EXPECT_EQ(service.latestPreviewWarmupRevision(), 5);
    EXPECT_EQ(service.cachedImageCount(ImageKind::preview), 0);
    service.warmUpPreviews(assets, assets[0].id, PreviewSelectionIntent::jump, 5);  // equal goes ahead
    EXPECT_EQ(service.cachedImageCount(ImageKind::preview), 1);
}

TEST_F(PreviewCacheTest, SupersededWarmupStopsBeforeItsNextImageAndWritesNothingBack) {
    // Twenty previews large enough that decoding them all takes a while.
    const LibraryAsset first = withCacheFiles(makeAsset(), {1600, 1200});
    QList<LibraryAsset> older{first};
    for (int i = 1; i < 20; ++i) {
        LibraryAsset asset = makeAsset();
        asset.previewPath = home.path() + QStringLiteral("/p%1.jpg").arg(i);
        ASSERT_TRUE(QFile::copy(*first.previewPath, *asset.previewPath));
        older << asset;
    }
    const LibraryAsset newer = withCacheFiles(makeAsset(2), {16, 12});

    std::atomic<bool> finished{false};
    QThread* thread = QThread::create([&] {
        service.warmUpPreviews(older, older[0].id, PreviewSelectionIntent::forward, 1);
        finished = true;
    });
    thread->start();
    ASSERT_TRUE(test::waitUntil([&] { return service.cachedImageCount(ImageKind::preview) >= 1 || finished; }));
    service.warmUpPreviews({newer}, newer.id, PreviewSelectionIntent::jump, 2);
    thread->wait();
    delete thread;

    // The newer window is in place; the older warm-up left at most the image it was decoding.
    EXPECT_TRUE(service.cachedImage(newer, ImageKind::preview).has_value());
    EXPECT_LE(service.cachedImageCount(ImageKind::preview), 2);
    EXPECT_EQ(service.latestPreviewWarmupRevision(), 2);
}
