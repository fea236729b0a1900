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
#include "library/ImportStore.h"
#include "settings/UserGuideSection.h"

namespace tavrin::tour {

namespace {

QStringList accountStateScreens() {
    QStringList names;
    for (const NamedAccountState& sample : sampleAccountStates()) {
        names.append(sample.name);
    }
    return names;
}

QStringList guideScreens() {
    QStringList names;
    for (const UserGuideSection section : kAllUserGuideSections) {
        names.append(QStringLiteral("guide-") + rawValue(section));
    }
    return names;
}

} // namespace

void registerScreens(ScreenTour& tour) {
    tour.add("startup-loading", [](TourContext& t) { return t.startupLoading(); });
    tour.add("startup-error", [](TourContext& t) { return t.startupError(); });
    tour.add("main-review", [](TourContext& t) { return t.mainWindowIn(AppMode::review); });
    registerReviewPreviewScreens(tour);
    tour.add("main-develop", developWhenRendered);
    registerDevelopScreens(tour);
    tour.add("main-learn", [](TourContext& t) { return t.mainWindowIn(AppMode::learn); });
    tour.add("confirm-reset-catalog", [](TourContext& t) {
        t.mainWindowIn(AppMode::review);
        return t.mainWindowStoreQuestion("resetCatalogConfirmation", [&t] {
            t.composition().importStore()->setShowingResetCatalogConfirmation(true);
        });
    });
    tour.add("confirm-delete-asset", [](TourContext& t) { return t.mainWindowQuestion(rootquestions::deleteAssets(1)); });
    tour.add("confirm-delete-assets", [](TourContext& t) { return t.mainWindowQuestion(rootquestions::deleteAssets(3)); });
    tour.addSeries(accountStateScreens(), [](TourContext& t) {
        return grabAccountStates(&t.settingsWindow(), *t.composition().accessStore());
    });
    tour.addSeries(guideScreens(), [](TourContext& t) { return grabGuideSections(&t.userGuideWindow(), t.userGuideView()); });
    registerExtraScreens(tour);
}

} // namespace tavrin::tour
