#include "library/AppStore.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(AppStore, StartsReadyInTheStartUpModeAndAnnouncesEveryAssignment) {
    AppSettings settings = AppSettings::defaults();
    settings.general.defaultAppMode = AppMode::develop;
    AppStore store(settings);
    EXPECT_EQ(store.statusMessage(), "Ready");
    EXPECT_EQ(store.appMode(), AppMode::develop);
    EXPECT_EQ(store.settings(), settings);

    QSignalSpy status(&store, &AppStore::statusMessageChanged);
    QSignalSpy mode(&store, &AppStore::appModeChanged);
    QSignalSpy changed(&store, &AppStore::settingsChanged);
    store.setStatusMessage("Imported 3 assets");
    store.setStatusMessage("Imported 3 assets");
    store.setAppMode(AppMode::develop);
    store.setSettings(settings);
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(mode.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.property("statusMessage").toString(), "Imported 3 assets");
}
