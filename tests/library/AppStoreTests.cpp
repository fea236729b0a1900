/*
 * Checks AppStore's start-up values, the signals it emits on assignments, and how settings edits
 * are published and passed on. Edits go either to a writer, which receives the new settings, or to
 * an updater, which applies the change to its own stored copy and may report a save failure. Also
 * covers how the maximum-tags buttons keep the value within 1 to 30.
 */
#include "library/AppStore.h"

#include <QSignalSpy>
#include <climits>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Every assignment emits, even when the value is unchanged: two equal status texts give two
// signals, and the unchanged mode and settings give one each.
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

// The table traces adjustMaximumTags: 10+1 writes 11; 30+1 and 1-1 are refused at the ends; 45-1
// is pulled down to 30; 0+1, -3-1 and 2-1 all give 1.
TEST(AppStore, EditsPublishOnceAndSaveOnceAndTheTagButtonsPullIntoTheRange) {
    AppStore store(AppSettings::defaults());
    QList<AppSettings> written;
    store.setSettingsWriter([&](const AppSettings& value) { written.append(value); });
    QSignalSpy changed(&store, &AppStore::settingsChanged);

    store.updateSettings([](AppSettings& s) { s.general.useSystemTheme = false; });
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(written.size(), 1);
    EXPECT_FALSE(written.last().general.useSystemTheme);

    struct Case {
        int stored;
        int delta;
        std::optional<int> written;
    };
    const Case cases[] = {{10, 1, 11}, {30, 1, std::nullopt}, {1, -1, std::nullopt}, {45, -1, 30},
                          {0, 1, 1},   {-3, -1, 1},          {2, -1, 1}};
    for (const Case& c : cases) {
        store.setSettings([&] {
            AppSettings s = store.settings();
            s.aiAnalysis.maximumTagsPerImage = c.stored;
            return s;
        }());
        const qsizetype before = written.size();
        // The return value is true exactly when a new value was written.
        EXPECT_EQ(store.adjustMaximumTags(c.delta), c.written.has_value()) << c.stored << " " << c.delta;
        EXPECT_EQ(written.size(), before + (c.written ? 1 : 0));
        EXPECT_EQ(store.settings().aiAnalysis.maximumTagsPerImage, c.written.value_or(c.stored));
    }
    // INT_MAX plus 1 does not overflow; the proposal is clamped to 30.
    EXPECT_EQ(AppStore::proposedMaximumTags(INT_MAX, 1), 30);

    // The start-up modes: two publications, one save; the saved filters: one publication, no save.
    changed.clear();
    written.clear();
    store.rememberStartupModes(AppMode::learn, ReviewMode::preview);
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.last().general.defaultAppMode, AppMode::learn);
    EXPECT_EQ(written.last().general.defaultReviewMode, ReviewMode::preview);
    store.setSavedFilters({LibraryFilterPreset{}});
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(written.size(), 1);

    // Resetting writes the defaults: a second write after the start-up modes.
    store.resetSettings();
    EXPECT_EQ(store.settings(), AppSettings::defaults());
    EXPECT_EQ(written.size(), 2);
}

TEST(AppStore, EditsApplyToTheStoredSettingsAndAFailedWriteStaysPublishedUntilOneWorks) {
    AppStore store(AppSettings::defaults());
    // The stored value differs from the in-memory copy (another program wrote the file).
    AppSettings stored = AppSettings::defaults();
    stored.general.useSystemTheme = false;
    std::optional<QString> nextFailure = QStringLiteral("disk full");
    // The updater applies each change to its own copy, whose theme flag differs, and returns that
    // copy with the failure text chosen for this call.
    store.setSettingsUpdater([&](const AppStore::SettingsChange& change) {
        change(stored);
        return AppSettingsStore::UpdateOutcome{stored, nextFailure};
    });
    QSignalSpy changed(&store, &AppStore::settingsChanged);
    QSignalSpy failure(&store, &AppStore::settingsSaveFailureChanged);

    store.updateSettings([](AppSettings& s) { s.aiAnalysis.maximumTagsPerImage = 7; });
    EXPECT_EQ(changed.count(), 1);
    // The published settings come from the updater's result, so the other program's theme value
    // shows up beside the new tag limit.
    EXPECT_FALSE(store.settings().general.useSystemTheme);
    EXPECT_EQ(store.settings().aiAnalysis.maximumTagsPerImage, 7);
    EXPECT_EQ(store.settingsSaveFailure(), "disk full");
    EXPECT_EQ(failure.count(), 1);

    // Once a later save succeeds, the failure text is cleared and the change is signalled again,
    // giving two signals in all.
    nextFailure.reset();
    store.resetSettings();
    EXPECT_EQ(store.settings(), AppSettings::defaults());
    EXPECT_TRUE(store.settingsSaveFailure().isEmpty());
    EXPECT_EQ(failure.count(), 2);
}

} // namespace
} // namespace tavrin
