/*
 * Tests check DevelopModeView as built over the develop store, render session, preview store and
 * review store, with the develop store reading its selection from the review store. They cover the
 * empty state without a selection, the reload of stored adjustments and the filmstrip scroll on
 * each showing, and the key and zoom behaviour while a crop is edited.
 */
#include "develop/ui/DevelopModeView.h"
#include "develop/ui/DevelopToolbarView.h"
#include "DevelopUiTestSupport.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewStore.h"
#include "viewer/ZoomToolbarButton.h"
#include "viewer/ZoomToolbarView.h"
#include "widgets/KeyCommandCatcher.h"
#include "widgets/TavrinSlider.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Develop mode over the develop store and the review selection of the visible window, as the
// composition root builds it.
class DevelopModeViewTest : public DevelopViewsTest {
protected:
    DevelopModeViewTest() {
        // The develop store follows the review store's primary selection.
        store.setSelectedAssetIDProvider([this] { return review.selectedAssetID(); });
    }

    // A default DevelopModeServices is passed, so the view gets no services beyond the stores and
    // sources named here.
    std::unique_ptr<DevelopModeView> makeView() {
        DevelopModeServices made;
        return std::make_unique<DevelopModeView>(store, session, previews, review, assetsStore, images,
                                                 std::move(made));
    }

    ManualRenders renders;
    // This is declared after renders because its initialiser takes services from renders.
    DevelopRenderSession session{store, renders.services(selection, statuses)};
};

TEST_F(DevelopModeViewTest, EmptyWithoutASelection) {
    const auto view = makeView();
    EXPECT_TRUE(view->isShowingEmptyState());
}

TEST_F(DevelopModeViewTest, EveryEntryReloadsTheStoredAdjustmentsAndScrollsTheFilmstrip) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    show({asset, addAsset(QStringLiteral("b.jpg"))}, asset);
    const auto shown = makeView();
    DevelopModeView& view = *shown;
    view.resize(1200, 800);
    EXPECT_FALSE(view.isShowingEmptyState());

    // The filmstrip scroll sink renews this token, so a change in the token shows that a scroll
    // was requested.
    const QUuid firstToken = previews.channelFilmstripScrollToken();
    view.show();
    ASSERT_TRUE(waitUntil([&] { return previews.channelFilmstripScrollToken() != firstToken; }));
    EXPECT_FALSE(store.isLoadingDevelopAdjustments());
    const int revision = store.developAdjustmentLoadRevision();

    // The adjustments were stored meanwhile by another way in (a style profile, another window).
    DevelopAdjustments stored;
    stored.exposureEV = 1.5;
    catalogStore->saveDevelopAdjustments(stored, asset.id);
    // Hiding and then showing counts as a new entry: the load revision has to rise past the value
    // taken after the first entry.
    view.hide();
    const QUuid secondToken = previews.channelFilmstripScrollToken();
    view.show();
    ASSERT_TRUE(waitUntil([&] { return previews.channelFilmstripScrollToken() != secondToken; }));
    EXPECT_GT(store.developAdjustmentLoadRevision(), revision);
    EXPECT_DOUBLE_EQ(store.developAdjustments().exposureEV, 1.5);
}

TEST_F(DevelopModeViewTest, WhileCroppingLeftAndRightDoNothingAndZoomIsDisabled) {
    const LibraryAsset first = addAsset(QStringLiteral("first.jpg"));
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    show({first, asset}, first);
    const auto shown = makeView();
    DevelopModeView& view = *shown;
    const KeyCommandCallbacks& keys = view.keyCatcher().callbacks();
    keys.onRight();
    EXPECT_EQ(review.selectedAssetID(), asset.id) << "the arrow steps to the next asset of the window";
    ZoomToolbarView& zoom = view.toolbar().zoomControl();
    zoom.oneToOneButton()->click();
    EXPECT_DOUBLE_EQ(store.developZoomRatio(), 1);
    EXPECT_DOUBLE_EQ(zoom.zoomValue(), 1);
    // Beginning a crop puts the zoom back to fit, from the 1:1 set just before. While the crop is
    // edited, left and right leave the selection on the second asset, and the zoom control, its
    // 1:1 button and its slider are all disabled.
    store.beginCropEditing(asset.id, 1.5);
    EXPECT_DOUBLE_EQ(zoom.zoomValue(), 0) << "cropping starts at fit";
    keys.onLeft();
    keys.onRight();
    EXPECT_EQ(review.selectedAssetID(), asset.id);
    EXPECT_FALSE(zoom.isEnabled());
    EXPECT_FALSE(zoom.oneToOneButton()->isEnabled());
    EXPECT_FALSE(zoom.slider()->isEnabled());
    // Return ends crop editing, and the zoom control becomes enabled again.
    keys.onReturn();
    EXPECT_FALSE(store.isEditingDevelopCrop());
    EXPECT_TRUE(zoom.isEnabled());

    // Once contrast is the selected field, the up arrow changes that adjustment, and the assertion
    // expects contrast to end at 1.
    store.setSelectedDevelopAdjustmentField(DevelopAdjustmentField::contrast);
    keys.onUp();
    EXPECT_DOUBLE_EQ(store.developAdjustments().contrast, 1);
}

} // namespace
} // namespace tavrin::test
