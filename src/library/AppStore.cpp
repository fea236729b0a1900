/*
 * Holds the application settings, the main window's status line and the working mode. Settings
 * edits go either through the injected updater, or are applied to a copy in memory and saved
 * through the writer. Each setter replaces its field and emits without an equality check. With an
 * updater, updateSettings publishes the settings the updater returns and records its write
 * failure. Without one it edits a copy and saves it, recording no failure.
 */
#include "library/AppStore.h"

#include <algorithm>

namespace tavrin {

AppStore::AppStore(AppSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), appMode_(settings_.general.defaultAppMode) {}

void AppStore::setSettingsWriter(SettingsWriter writer) { settingsWriter_ = std::move(writer); }

void AppStore::setSettingsUpdater(SettingsUpdater updater) { settingsUpdater_ = std::move(updater); }

void AppStore::setSettings(const AppSettings& settings) {
    settings_ = settings;
    emit settingsChanged();
}

void AppStore::saveSettings() {
    if (settingsWriter_) {
        settingsWriter_(settings_);
    }
}

void AppStore::setStatusMessage(const QString& text) {
    statusMessage_ = text;
    emit statusMessageChanged();
}

void AppStore::setAppMode(AppMode mode) {
    appMode_ = mode;
    emit appModeChanged();
}

void AppStore::updateSettings(const SettingsChange& change) {
    // On this fallback path settingsSaveFailure_ is left as it was.
    if (!settingsUpdater_) {
        AppSettings value = settings_;
        change(value);
        setSettings(value);
        saveSettings();
        return;
    }
    // Applied to the stored value, so an edit never writes back an older copy of other settings.
    AppSettingsStore::UpdateOutcome outcome = settingsUpdater_(change);
    setSettings(outcome.settings);
    // Becomes empty when the write succeeded. The signal fires either way.
    settingsSaveFailure_ = outcome.failure.value_or(QString());
    emit settingsSaveFailureChanged();
}

int AppStore::proposedMaximumTags(int current, int delta) {
    // Widened so that a file value near INT_MAX cannot overflow.
    const long long proposed = static_cast<long long>(current) + delta;
    return static_cast<int>(std::clamp<long long>(proposed, kMinimumTags, kMaximumTags));
}

bool AppStore::adjustMaximumTags(int delta) {
    const int current = settings_.aiAnalysis.maximumTagsPerImage;
    const int proposed = proposedMaximumTags(current, delta);
    // A press at a limit, such as +1 at 30, changes nothing and skips the write.
    if (proposed == current) {
        return false;
    }
    updateSettings([proposed](AppSettings& s) { s.aiAnalysis.maximumTagsPerImage = proposed; });
    return true;
}

void AppStore::resetSettings() {
    updateSettings([](AppSettings& settings) { settings = AppSettings::defaults(); });
}

// Only the in-memory copy changes; neither the writer nor the updater is called.
void AppStore::setSavedFilters(const QList<LibraryFilterPreset>& filters) {
    AppSettings value = settings_;
    value.savedFilters = filters;
    setSettings(value);
}

void AppStore::rememberStartupModes(AppMode appMode, ReviewMode reviewMode) {
    // Each step starts from settings_ as it is then, so a change a listener made during the first
    // publication is kept in the second.
    AppSettings value = settings_;
    value.general.defaultAppMode = appMode;
    setSettings(value);
    value = settings_;
    value.general.defaultReviewMode = reviewMode;
    setSettings(value);
    saveSettings();
}

} // namespace tavrin

#include "moc_AppStore.cpp"
