/*
 * Tests the view state kept by ReviewPreviewStore and DevelopPreviewStore: starting values, change
 * signals and renewable UUID tokens. It also covers the set of assets whose full-definition images
 * are being generated and the zoomed viewport stored per asset and carried from one asset to the
 * next. A manual clock drives the timed hand-off of a missing full-definition image. Signals are
 * counted through countSignals, and tokens are compared by value.
 */
#include "ManualClock.h"
#include "ReviewTestSupport.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewPreviewStore.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::countSignals;

// Two distinct regions, used only to tell stored viewports apart.
const QRectF kZoomed(0.25, 0.25, 0.5, 0.5);
const QRectF kPanned(0.5, 0.1, 0.4, 0.4);

// A ratio of 0 with a scale of 1 is the fitted start. The three tokens start distinct and
// non-null, so a renewal of any one can be observed on its own.
TEST(ReviewPreviewStore, StartsFittedOnThePreviewWithThreeIndependentTokens) {
    ReviewPreviewStore store;
    EXPECT_EQ(store.channelZoomRatio(), 0);
    EXPECT_EQ(store.channelZoomScale(), 1);
    EXPECT_EQ(store.channelPreviewState(), ChannelPreviewState::preview);
    EXPECT_EQ(store.thumbnailSize(), 180);
    EXPECT_TRUE(store.fullDefinitionGenerationInProgressAssetIDs().isEmpty());
    EXPECT_TRUE(store.fullDefinitionViewportsByAssetID().isEmpty());
    const QSet<QUuid> tokens{store.previewCacheRefreshToken(), store.channelFilmstripScrollToken(),
                             store.viewportUpdateToken()};
    EXPECT_EQ(tokens.size(), 3);
    EXPECT_FALSE(tokens.contains(QUuid()));
}

// Setters signal even when the value is unchanged: setting 0 twice gives two signals. The
// in-progress set signals once per call, including a removal naming an unknown id, so two inserts
// and one removal make 3.
TEST(ReviewPreviewStore, EveryAssignmentNotifiesAndEveryRenewalIsANewToken) {
    ReviewPreviewStore store;
    const auto zoom = countSignals(&store, &ReviewPreviewStore::channelZoomRatioChanged);
    store.setChannelZoomRatio(0);
    store.setChannelZoomRatio(0);
    EXPECT_EQ(*zoom, 2);

    const auto refresh = countSignals(&store, &ReviewPreviewStore::previewCacheRefreshTokenChanged);
    const QUuid before = store.previewCacheRefreshToken();
    store.renewPreviewCacheRefreshToken();
    EXPECT_EQ(*refresh, 1);
    EXPECT_NE(store.previewCacheRefreshToken(), before);

    const auto generating = countSignals(&store, &ReviewPreviewStore::fullDefinitionGenerationInProgressAssetIDsChanged);
    const QUuid a = makeUuid();
    const QUuid b = makeUuid();
    store.insertFullDefinitionGenerationInProgressAssetID(a);
    store.insertFullDefinitionGenerationInProgressAssetID(b);
    store.removeFullDefinitionGenerationInProgressAssetIDs({a, makeUuid()});
    EXPECT_EQ(store.fullDefinitionGenerationInProgressAssetIDs(), QSet<QUuid>{b});
    EXPECT_EQ(*generating, 3);
}

TEST(ReviewPreviewStore, CarriesTheZoomedRegionToTheNextAsset) {
    ReviewPreviewStore store;
    const QUuid first = makeUuid();
    const QUuid second = makeUuid();
    store.storeFullDefinitionViewport({first, kZoomed});
    const auto updates = countSignals(&store, &ReviewPreviewStore::viewportUpdateTokenChanged);

    // Carrying over copies the previous asset's region to the next id, keeps the previous asset's
    // entry and renews the viewport token once.
    store.carryOverViewport(first, second);
    EXPECT_EQ(store.fullDefinitionViewport(second), (FullDefinitionViewport{second, kZoomed}));
    EXPECT_EQ(store.fullDefinitionViewport(first), (FullDefinitionViewport{first, kZoomed}));
    EXPECT_EQ(*updates, 1);

    // Panning on the second and going back gives the first the second's region.
    store.storeFullDefinitionViewport({second, kPanned});
    // Storing the pan renews the token as well, then the carry renews it again: 1 + 1 + 1 = 3.
    store.carryOverViewport(second, first);
    EXPECT_EQ(store.fullDefinitionViewport(first), (FullDefinitionViewport{first, kPanned}));
    EXPECT_EQ(*updates, 3);
}

TEST(ReviewPreviewStore, CarriesNothingWithoutTwoDifferentAssetsAndAStoredRegion) {
    ReviewPreviewStore store;
    const QUuid zoomed = makeUuid();
    const QUuid other = makeUuid();
    const QUuid neverZoomed = makeUuid();
    store.storeFullDefinitionViewport({zoomed, kZoomed});
    store.storeFullDefinitionViewport({other, kPanned});
    const auto updates = countSignals(&store, &ReviewPreviewStore::viewportUpdateTokenChanged);
    const QUuid token = store.viewportUpdateToken();

    const std::optional<QUuid> none;
    struct Case {
        std::optional<QUuid> previous, next;
    };
    // Each case lacks something: a previous id, a next id, two different ids, or a stored region
    // for the previous id. None of them renews the token or overwrites the next asset's region.
    for (const Case& c : {Case{none, other}, Case{zoomed, none}, Case{zoomed, zoomed}, Case{neverZoomed, other}}) {
        store.carryOverViewport(c.previous, c.next);
    }
    EXPECT_EQ(*updates, 0);
    EXPECT_EQ(store.viewportUpdateToken(), token);
    EXPECT_EQ(store.fullDefinitionViewport(other), (FullDefinitionViewport{other, kPanned}));
    EXPECT_FALSE(store.fullDefinitionViewport(neverZoomed));
}

TEST(ReviewPreviewStore, RemovingViewportsRenewsTheTokenUnlessTheSetIsEmpty) {
    ReviewPreviewStore store;
    const QUuid zoomed = makeUuid();
    store.storeFullDefinitionViewport({zoomed, kZoomed});
    const QUuid token = store.viewportUpdateToken();

    store.removeViewports({});
    EXPECT_EQ(store.viewportUpdateToken(), token);

    // A non-empty set renews the token even when none of its ids had a viewport, and the stored
    // viewport is kept.
    store.removeViewports({makeUuid()});
    EXPECT_NE(store.viewportUpdateToken(), token);
    EXPECT_TRUE(store.fullDefinitionViewport(zoomed));

    store.removeViewports({zoomed});
    EXPECT_FALSE(store.fullDefinitionViewport(zoomed));
}

// Steps through photos whose full-definition files are still to be written hand none of them on;
// the photo the preview rests on goes to be written first, once.
TEST(ReviewPreviewStore, HandsOnOnlyThePhotoThePreviewRestsOnToBeWrittenFirst) {
    test::ManualClock clock;
    // The store's timer runs on the manual clock, so time passes only when the test advances it.
    ReviewPreviewStore store(clock.factory());
    QList<QString> handedOn;
    store.setFullDefinitionRequestSink([&](const LibraryAsset& asset) { handedOn.append(asset.fileName); });
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) {
        LibraryAsset asset;
        asset.id = QUuid::createUuid();
        asset.fileName = QString::fromLatin1(name);
        store.fullDefinitionImageUnavailable(asset);
        // Each unavailable image restarts the wait. Advancing 1 ms short of the rest before the
        // next one arrives means nothing fires for A or B.
        clock.advance(ReviewPreviewStore::fullDefinitionRequestRest - std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(handedOn.isEmpty());
    // The final millisecond completes the rest after C, so only C is handed on. A further full
    // rest brings no repeat.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(handedOn, QList<QString>{QStringLiteral("C.JPG")});
    clock.advance(ReviewPreviewStore::fullDefinitionRequestRest);
    EXPECT_EQ(handedOn.size(), 1);
}

// This store has only the refresh and scroll tokens, and renewing one leaves the other unchanged.
TEST(DevelopPreviewStore, StartsWithTwoTokensAndRenewsEachOnItsOwn) {
    DevelopPreviewStore store;
    const QUuid refresh = store.previewCacheRefreshToken();
    const QUuid scroll = store.channelFilmstripScrollToken();
    EXPECT_NE(refresh, scroll);
    EXPECT_FALSE(refresh.isNull());

    const auto refreshes = countSignals(&store, &DevelopPreviewStore::previewCacheRefreshTokenChanged);
    const auto scrolls = countSignals(&store, &DevelopPreviewStore::channelFilmstripScrollTokenChanged);
    store.renewPreviewCacheRefreshToken();
    EXPECT_NE(store.previewCacheRefreshToken(), refresh);
    EXPECT_EQ(store.channelFilmstripScrollToken(), scroll);
    // Assigning the current scroll token still signals, so the scroll count reaches 1 without the
    // value changing.
    store.setChannelFilmstripScrollToken(scroll);
    EXPECT_EQ(*refreshes, 1);
    EXPECT_EQ(*scrolls, 1);
}

} // namespace
} // namespace tavrin
