#pragma once

#include "catalog/AppSettings.h"

#include <functional>

namespace tavrin {

// What the settings window needs of the application: the current settings, and the one settings
// saver, which makes a value the application's settings (one publication) and then writes the
// settings file. The saver keeps the account session the settings store holds, whatever session
// the value carries, so no settings change signs the user in or out.
struct SettingsBinding {
    std::function<AppSettings()> currentSettings;
    std::function<void(const AppSettings&)> saveSettings;
};

// The settings window's edits, written at once: each reads the current settings, replaces the
// fields it owns and saves the whole value. No apply step, no undo. Main thread.
class SettingsEditor {
public:
    static constexpr int kMinimumTags = 1;
    static constexpr int kMaximumTags = 30;
    static constexpr double kConfidenceStep = 0.05;

    explicit SettingsEditor(SettingsBinding binding);

    AppSettings settings() const;

    // Reads the current settings, applies `change` and saves the result.
    void update(const std::function<void(AppSettings&)>& change);

    // The maximum-tags buttons: the value moved by `delta` and pulled into 1…30. A press that
    // leaves the value as it is writes nothing; returns whether it wrote.
    bool adjustMaximumTags(int delta);
    static int proposedMaximumTags(int current, int delta);
    // The buttons are offered while they can still move the value toward the range.
    static bool canDecreaseMaximumTags(int current) { return current >= 2; }
    static bool canIncreaseMaximumTags(int current) { return current <= 29; }

    // Every preference back to its default, saved file included; the stored session stays
    // (the saver keeps it), so a signed-in user stays signed in.
    void resetSettings();

private:
    SettingsBinding binding_;
};

} // namespace tavrin
