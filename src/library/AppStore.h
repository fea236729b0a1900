#pragma once

#include "catalog/AppSettings.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/LibraryFilters.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace tavrin {

// The application state: the settings being edited, the status line of the main window and the
// working mode. Main thread only. Every assignment of a field announces a change, also when the
// value is equal (a status posted twice is shown twice).
//
// `settings` is the in-memory copy the settings controls edit. The settings window's edits go
// through the updater the composition root sets, which applies each change to the stored settings
// and writes the file; saveSettings writes the whole value through the writer. Both keep the
// account session the settings store holds, so no settings change signs the user in or out.
// `settingsSaveFailure` says why the latest edit could not be written (empty once one was).
class AppStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavrin::AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(tavrin::AppMode appMode READ appMode WRITE setAppMode NOTIFY appModeChanged)
    Q_PROPERTY(QString settingsSaveFailure READ settingsSaveFailure NOTIFY settingsSaveFailureChanged)

public:
    static inline const QString kReadyStatus = QStringLiteral("Ready");
    static constexpr int kMinimumTags = 1;
    static constexpr int kMaximumTags = 30;
    static constexpr double kConfidenceStep = 0.05;

    // Writes the settings file; any failure is the writer's to report.
    using SettingsWriter = std::function<void(const AppSettings& settings)>;
    using SettingsChange = std::function<void(AppSettings&)>;
    // Applies a change to the stored settings and writes the file; answers the settings as they
    // are now and why the file could not be written.
    using SettingsUpdater = std::function<AppSettingsStore::UpdateOutcome(const SettingsChange& change)>;

    // Starts with "Ready" and the settings' start-up working mode.
    explicit AppStore(AppSettings settings, QObject* parent = nullptr);

    // Set by the composition root; without one, saving writes nothing.
    void setSettingsWriter(SettingsWriter writer);
    // Set by the composition root; without one, edits apply to the in-memory copy and are saved
    // through the writer.
    void setSettingsUpdater(SettingsUpdater updater);

    const AppSettings& settings() const { return settings_; }
    void setSettings(const AppSettings& settings);
    // Writes the current settings to the settings file before returning.
    void saveSettings();

    const QString& statusMessage() const { return statusMessage_; }
    void setStatusMessage(const QString& text);

    AppMode appMode() const { return appMode_; }
    void setAppMode(AppMode mode);

    // Why the latest settings edit could not be written; empty when it was.
    const QString& settingsSaveFailure() const { return settingsSaveFailure_; }

    // The settings window's edits, written at once: each changes the fields it owns of the stored
    // settings, publishes the result once and saves it. No apply step, no undo. A write that
    // fails stays the published failure until a later edit is written.
    void updateSettings(const SettingsChange& change);
    // The maximum-tags buttons: the value moved by `delta` and pulled into 1…30. A press that
    // leaves the value as it is writes nothing; returns whether it wrote.
    bool adjustMaximumTags(int delta);
    static int proposedMaximumTags(int current, int delta);
    // The buttons are offered while they can still move the value toward the range.
    static bool canDecreaseMaximumTags(int current) { return current >= 2; }
    static bool canIncreaseMaximumTags(int current) { return current <= 29; }
    // Every preference back to its default, saved file included; the stored session stays (the
    // writer keeps it), so a signed-in user stays signed in.
    void resetSettings();

    // Replaces the saved filters (one publication of the settings); nothing is written.
    void setSavedFilters(const QList<LibraryFilterPreset>& filters);
    // The working mode and the review sub-mode become the start-up modes: two publications of the
    // settings, then one save.
    void rememberStartupModes(AppMode appMode, ReviewMode reviewMode);

signals:
    void settingsChanged();
    void statusMessageChanged();
    void appModeChanged();
    void settingsSaveFailureChanged();

private:
    AppSettings settings_;
    QString statusMessage_ = kReadyStatus;
    AppMode appMode_;
    SettingsWriter settingsWriter_;
    SettingsUpdater settingsUpdater_;
    QString settingsSaveFailure_;
};

} // namespace tavrin
