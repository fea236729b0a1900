// The screens of the tour, in the order they are visited. A view adds its own with one line.
#include "DevelopScreens.h"
#include "ExtraScreens.h"
#include "ReviewPreviewScreens.h"
#include "ScreenTour.h"
#include "TourContext.h"

#include "app/AppComposition.h"
#include "app/SettingsWindow.h"
#include "app/StoreQuestion.h"
#include "app/UserGuideWindow.h"
#include "library/AccessStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/ReviewStore.h"
#include "settings/UserGuideSection.h"

namespace tavrin::tour {

namespace {

// The names come from sampleAccountStates, so the series registered with them expects the screens
// grabAccountStates produces, in that order.
QStringList accountStateScreens() {
    QStringList names;
    for (const NamedAccountState& sample : sampleAccountStates()) {
        names.append(sample.name);
    }
    return names;
}

// One name per guide section, "guide-" followed by the section's raw value, in
// kAllUserGuideSections order.
QStringList guideScreens() {
    QStringList names;
    for (const UserGuideSection section : kAllUserGuideSections) {
        names.append(QStringLiteral("guide-") + rawValue(section));
    }
    return names;
}

// Review over a search that matches nothing, in the given sub-mode: the empty states of the
// grid or the preview and of the inspector. The search, the sub-mode and the selection are put
// back after.
QImage emptyReviewIn(TourContext& t, ReviewMode mode) {
    t.mainWindowIn(AppMode::review);
    AssetsStore& assets = *t.composition().assetsStore();
    ReviewStore& review = *t.composition().reviewStore();
    // The current query and selection are kept so the Review state can be put back afterwards for
    // the later screens.
    const QString query = assets.searchQuery();
    const std::optional<QUuid> selected = review.selectedAssetID();
    // Sets the search, reloads the assets, then waits until the visible list is empty or
    // non-empty, as `empty` asks.
    const auto reloadWith = [&](const QString& text, bool empty) {
        assets.setSearchQuery(text);
        assets.reloadAssets(true);
        TourContext::waitUntil([&] { return assets.visibleAssets().isEmpty() == empty; }, QStringLiteral("the search"));
    };
    // A query that none of the sample photos is expected to match, so the empty states appear.
    reloadWith(QStringLiteral("nothing-is-called-this"), true);
    review.setReviewMode(mode, assets.visibleAssets());
    TourContext::settle();
    // mainWindowIn checks that Review is still the shown mode, then grabs the window.
    QImage picture = t.mainWindowIn(AppMode::review);
    // The grid mode and the old query come first; the selection comes last because it needs the
    // reloaded asset list.
    review.setReviewMode(ReviewMode::grid, assets.visibleAssets());
    reloadWith(query, false);
    review.selectAsset(selected, PreviewSelectionIntent::jump, assets.visibleAssets());
    return picture;
}

} // namespace

// Registration order is the visit order, and some screens rely on state left by earlier ones. For
// example, the Review preview pair expects fit before 1:1.
void registerScreens(ScreenTour& tour) {
    // The start-up screens come before any use of app(), because app() drops the failed start's
    // windows.
    tour.add("startup-loading", [](TourContext& t) { return t.startupLoading(); });
    tour.add("startup-error", [](TourContext& t) { return t.startupError(); });
    tour.add("main-review", [](TourContext& t) { return t.mainWindowIn(AppMode::review); });
    registerReviewPreviewScreens(tour);
    tour.add("review-empty-grid", [](TourContext& t) { return emptyReviewIn(t, ReviewMode::grid); });
    tour.add("review-empty-preview", [](TourContext& t) { return emptyReviewIn(t, ReviewMode::preview); });
    tour.add("main-develop", developWhenRendered);
    registerDevelopScreens(tour);
    tour.add("main-learn", [](TourContext& t) { return t.mainWindowIn(AppMode::learn); });
    // Reset is one of the root view's own named questions, raised through the import store; the
    // delete questions below are presented for the tour alone.
    tour.add("confirm-reset-catalog", [](TourContext& t) {
        t.mainWindowIn(AppMode::review);
        return t.mainWindowStoreQuestion("resetCatalogConfirmation", [&t] {
            t.composition().importStore()->setShowingResetCatalogConfirmation(true);
        });
    });
    tour.add("confirm-delete-asset", [](TourContext& t) { return t.mainWindowQuestion(rootquestions::deleteAssets(1)); });
    tour.add("confirm-delete-assets", [](TourContext& t) { return t.mainWindowQuestion(rootquestions::deleteAssets(3)); });
    // The series' names are fixed at registration, before the tour runs.
    tour.addSeries(accountStateScreens(), [](TourContext& t) {
        return grabAccountStates(&t.settingsWindow(), *t.composition().accessStore());
    });
    tour.addSeries(guideScreens(), [](TourContext& t) { return grabGuideSections(&t.userGuideWindow(), t.userGuideView()); });
    registerExtraScreens(tour);
}

} // namespace tavrin::tour
