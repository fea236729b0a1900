/*
 * Tests for DevelopModeView built over a DevelopModeServices whose pointers and callbacks all lead
 * back to this fixture's fields and the base fixture's store and selection. Each test sets
 * `assets` and `selection` before building the view, then checks the view's empty state, its
 * reloads on show, and how its key and zoom controls behave while a crop is edited. Requests to
 * move to a neighbouring asset are recorded in `steps` instead of being carried out.
 */
#include "DevelopUiTestSupport.h"
#include "develop/ui/DevelopModeView.h"
#include "develop/ui/DevelopToolbarView.h"
#include "library/DevelopPreviewStore.h"
#include "review/ZoomToolbarButton.h"
#include "review/ZoomToolbarView.h"
#include "widgets/KeyCommandCatcher.h"
#include "widgets/TavrinSlider.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

class DevelopModeViewTest : public DevelopStoreTest {
protected:
    // Every callback captures `this` and reads the fields each time it is called, so changes to
    // `selection` or `assets` made after the view is built are still seen.
    DevelopModeServices services() {
        DevelopModeServices made;
        made.developStore = &store;
        made.developPreviewStore = &previews;
        made.filmstripImages = &images;
        made.renderSession = &session;
        made.selectedAssetID = [this] { return selection; };
        // With no selection the set is empty, never a set holding a null id.
        made.selectedAssetIDs = [this] { return selection ? QSet<QUuid>{*selection} : QSet<QUuid>{}; };
        // Linear search of `assets`: yields nullopt both when nothing is selected and when the
        // selected id is not among the listed assets.
        made.selectedAsset = [this]() -> std::optional<LibraryAsset> {
            for (const LibraryAsset& asset : assets) {
                if (selection && asset.id == *selection) {
                    return asset;
                }
            }
            return std::nullopt;
        };
        made.visibleAssets = [this] { return assets; };
        // Only records the offset (+1 for right, -1 for left), so tests can check which moves were
        // asked for without a real selection change.
        made.selectAdjacentAsset = [this](int offset) { steps.append(offset); };
        return made;
    }

    NoImages images;
    DevelopPreviewStore previews;
    ManualRenders renders;
    // Members are built in declaration order, so `store`, `renders` and the rest already exist
    // when the session is constructed from them here.
    DevelopRenderSession session{store, renders.services(selection, statuses)};
    QList<LibraryAsset> assets;
    QList<int> steps;
};

TEST_F(DevelopModeViewTest, EmptyWithoutASelection) {
    DevelopModeView view(services());
    EXPECT_TRUE(view.isShowingEmptyState());
}

TEST_F(DevelopModeViewTest, EveryEntryReloadsTheStoredAdjustmentsAndScrollsTheFilmstrip) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    assets = {asset, addAsset(QStringLiteral("b.jpg"))};
    selection = asset.id;
    DevelopModeView view(services());
    view.resize(1200, 800);
    EXPECT_FALSE(view.isShowingEmptyState());

    // The token changes each time the filmstrip is asked to scroll, so a new value after show()
    // proves the entry ran.
    const QUuid firstToken = previews.channelFilmstripScrollToken();
    view.show();
    ASSERT_TRUE(waitUntil([&] { return previews.channelFilmstripScrollToken() != firstToken; }));
    EXPECT_FALSE(store.isLoadingDevelopAdjustments());
    const int revision = store.developAdjustmentLoadRevision();

    // The adjustments were stored meanwhile by another way in (a style profile, another window).
    DevelopAdjustments stored;
    stored.exposureEV = 1.5;
    // Written straight to the catalog past the develop store, so the new value can only reach the
    // store through the reload that the next show() starts.
    catalogStore->saveDevelopAdjustments(stored, asset.id);
    view.hide();
    const QUuid secondToken = previews.channelFilmstripScrollToken();
    view.show();
    ASSERT_TRUE(waitUntil([&] { return previews.channelFilmstripScrollToken() != secondToken; }));
    EXPECT_GT(store.developAdjustmentLoadRevision(), revision);
    EXPECT_DOUBLE_EQ(store.developAdjustments().exposureEV, 1.5);
}

TEST_F(DevelopModeViewTest, WhileCroppingLeftAndRightDoNothingAndZoomIsDisabled) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    assets = {asset};
    selection = asset.id;
    DevelopModeView view(services());
    const KeyCommandCallbacks& keys = view.keyCatcher().callbacks();
    // Outside a crop, right asks for the next asset, giving one recorded step of +1.
    keys.onRight();
    EXPECT_EQ(steps, QList<int>{1});
    ZoomToolbarView& zoom = view.toolbar().zoomControl();
    zoom.oneToOneButton()->click();
    EXPECT_DOUBLE_EQ(store.developZoomRatio(), 1);
    EXPECT_DOUBLE_EQ(zoom.zoomValue(), 1);
    // Starting a crop puts the zoom back to 0, the fit setting, even though it was just set to
    // 1:1.
    store.beginCropEditing(asset.id, 1.5);
    EXPECT_DOUBLE_EQ(zoom.zoomValue(), 0) << "cropping starts at fit";
    keys.onLeft();
    keys.onRight();
    EXPECT_EQ(steps, QList<int>{1});
    EXPECT_FALSE(zoom.isEnabled());
    EXPECT_FALSE(zoom.oneToOneButton()->isEnabled());
    EXPECT_FALSE(zoom.slider()->isEnabled());
    // Return ends the crop edit and turns the zoom controls back on.
    keys.onReturn();
    EXPECT_FALSE(store.isEditingDevelopCrop());
    EXPECT_TRUE(zoom.isEnabled());

    // Up raises the selected adjustment; with contrast selected, it moves from its stored value to
    // 1.
    store.setSelectedDevelopAdjustmentField(DevelopAdjustmentField::contrast);
    keys.onUp();
    EXPECT_DOUBLE_EQ(store.developAdjustments().contrast, 1);
}

} // namespace
} // namespace tavrin::test
